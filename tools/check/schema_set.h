// The ECMA-376 schema set (pptx.xsd and the files it imports, resolved offline through
// catalog.xml beside it), the root element each part requires, and the validation of one part.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::check {

// The root element a part requires.
struct RootElement {
    std::string_view namespaceUri;
    std::string_view localName;
    std::string_view display;  // "p:sld"
};

// By part name, as this library names its parts. Names are matched case-insensitively, a
// leading '/' is allowed; "ppt/slides/*.xml" means a part directly in ppt/slides. Nothing for
// names no schema is mapped to (media, unknown XML parts).
std::optional<RootElement> RootForPartName(std::string_view partName);

// By content type; nothing for content types without a known root element.
std::optional<RootElement> RootForContentType(std::string_view contentType);

// "...+xml", application/xml and text/xml.
bool IsXmlContentType(std::string_view contentType);

class SchemaSet {
public:
    // Compiles dir/pptx.xsd with dir/catalog.xml loaded and network access refused. Nothing when
    // either file is missing or the set does not compile; `error` then says why.
    static std::unique_ptr<SchemaSet> Load(const std::filesystem::path& dir, std::string& error);

    ~SchemaSet();
    SchemaSet(const SchemaSet&) = delete;
    SchemaSet& operator=(const SchemaSet&) = delete;

    // Validates a parsed document: one message per error ("line 12: Element '...': ..."), empty
    // when it is valid.
    std::vector<std::string> Validate(xmlDoc* doc) const;

private:
    explicit SchemaSet(xmlSchemaPtr schema) : schema_(schema) {}
    xmlSchemaPtr schema_;
};

// Parses XML strictly (well-formed, namespaces well-formed, no network, no entity substitution,
// no DTD loading). Null when it does not parse; `error` then holds the first message.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;
XmlDocPtr ParseXml(std::string_view bytes, const std::string& name, std::string& error);

// "{namespace}name" of the root element.
std::string RootText(xmlNode* root);

// Error messages for one part, without the part's name in front: not well-formed, a document
// type declaration, a schema error, or a root element other than its name requires. A part name
// no schema is mapped to gives one message.
std::vector<std::string> ValidatePart(std::string_view partName, std::string_view bytes, const SchemaSet& schemas);

}  // namespace pptx::check
