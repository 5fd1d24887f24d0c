#include "support/schema.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <stdexcept>

#include "support/libxml_errors.h"
#include "support/xml_doc.h"

namespace pptx::test {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// "folder/<name>.xml" with no further '/' in <name>; both arguments lower-case.
bool IsXmlDirectlyIn(std::string_view name, std::string_view folder) {
    if (name.size() <= folder.size() + 4 || name.substr(0, folder.size()) != folder) return false;
    const std::string_view rest = name.substr(folder.size());
    return EndsWith(rest, ".xml") && rest.find('/') == std::string_view::npos;
}

constexpr std::string_view kExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr std::string_view kCustomProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";

// The compiled schema set, shared by the whole process.
class SchemaSet {
public:
    // Never destroyed: the code under test may clean up libxml2 when it is unloaded at exit.
    static const SchemaSet& Instance() {
        static const SchemaSet* instance = new SchemaSet();
        return *instance;
    }
    xmlSchemaPtr schema() const { return schema_; }

private:
    SchemaSet() {
        xmlInitParser();
        const std::filesystem::path dir = SchemaDir();
        // The catalog maps the Dublin Core and xml.xsd addresses to the copies beside it;
        // the no-network loader refuses anything the catalog does not resolve.
        if (xmlLoadCatalog((dir / "catalog.xml").c_str()) != 0) {
            throw std::runtime_error((dir / "catalog.xml").string() + ": cannot load the XML catalog");
        }
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        const std::string file = (dir / "pptx.xsd").string();
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.c_str());
        if (parser == nullptr) throw std::runtime_error(file + ": cannot create a schema parser");
        // Warnings (the harmless "Skipping import of schema ... already imported") are dropped.
        detail::XmlErrorList errors;
        xmlSchemaSetParserStructuredErrors(parser, &detail::XmlErrorList::Collect, &errors);
        schema_ = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        if (schema_ == nullptr || !errors.errors.empty()) {
            std::string message = file + " does not compile:";
            for (const std::string& e : errors.errors) message += "\n  " + e;
            throw std::runtime_error(message);
        }
    }
    xmlSchemaPtr schema_ = nullptr;
};

}  // namespace

std::filesystem::path SchemaDir() {
    return PPTX_TEST_SCHEMA_DIR;
}

std::optional<RootElement> ExpectedRoot(std::string_view partName) {
    if (!partName.empty() && partName.front() == '/') partName.remove_prefix(1);
    const std::string name = Lower(partName);
    struct Exact {
        std::string_view name;
        RootElement root;
    };
    static const Exact kExact[] = {
        {"[content_types].xml", {ns::kCt, "Types", "Types"}},
        {"docprops/core.xml", {ns::kCp, "coreProperties", "cp:coreProperties"}},
        {"docprops/app.xml", {kExtendedProperties, "Properties", "Properties (extended properties)"}},
        {"docprops/custom.xml", {kCustomProperties, "Properties", "Properties (custom properties)"}},
        {"ppt/presentation.xml", {ns::kP, "presentation", "p:presentation"}},
        {"ppt/presprops.xml", {ns::kP, "presentationPr", "p:presentationPr"}},
        {"ppt/viewprops.xml", {ns::kP, "viewPr", "p:viewPr"}},
        {"ppt/tablestyles.xml", {ns::kA, "tblStyleLst", "a:tblStyleLst"}},
    };
    struct InFolder {
        std::string_view folder;
        RootElement root;
    };
    static const InFolder kInFolder[] = {
        {"ppt/slides/", {ns::kP, "sld", "p:sld"}},
        {"ppt/slidelayouts/", {ns::kP, "sldLayout", "p:sldLayout"}},
        {"ppt/slidemasters/", {ns::kP, "sldMaster", "p:sldMaster"}},
        {"ppt/notesmasters/", {ns::kP, "notesMaster", "p:notesMaster"}},
        {"ppt/notesslides/", {ns::kP, "notes", "p:notes"}},
        {"ppt/handoutmasters/", {ns::kP, "handoutMaster", "p:handoutMaster"}},
        {"ppt/theme/", {ns::kA, "theme", "a:theme"}},
    };
    if (EndsWith(name, ".rels")) return RootElement{ns::kRel, "Relationships", "Relationships"};
    for (const Exact& e : kExact) {
        if (name == e.name) return e.root;
    }
    for (const InFolder& f : kInFolder) {
        if (IsXmlDirectlyIn(name, f.folder)) return f.root;
    }
    return std::nullopt;
}

std::vector<std::string> ValidatePart(std::string_view partName, ByteView bytes) {
    const std::optional<RootElement> root = ExpectedRoot(partName);
    if (!root) return {"no schema is mapped to the part name \"" + std::string(partName) + "\""};

    std::optional<XmlDoc> doc;
    try {
        doc.emplace(bytes, "");  // callers put the part name in front of the messages
    } catch (const XmlError& e) {
        return {e.what()};
    }

    std::vector<std::string> errors;
    if (doc->get()->intSubset != nullptr) errors.push_back("has a document type declaration");

    detail::XmlErrorList found;
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(SchemaSet::Instance().schema());
    if (validator == nullptr) throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(validator, &detail::XmlErrorList::Collect, &found);
    const int rc = xmlSchemaValidateDoc(validator, doc->get());
    xmlSchemaFreeValidCtxt(validator);
    errors.insert(errors.end(), found.errors.begin(), found.errors.end());
    if (rc != 0 && found.errors.empty())
        errors.push_back("does not validate (libxml2 code " + std::to_string(rc) + ")");

    if (doc->RootNamespace() != root->namespaceUri || doc->RootName() != root->localName) {
        errors.push_back("root element is {" + doc->RootNamespace() + "}" + doc->RootName() + ", expected " +
                         std::string(root->display) + " {" + std::string(root->namespaceUri) + "}" +
                         std::string(root->localName));
    }
    return errors;
}

testing::AssertionResult PartIsValid(std::string_view partName, ByteView bytes) {
    const std::vector<std::string> errors = ValidatePart(partName, bytes);
    if (errors.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << partName << " is not valid:";
    for (const std::string& e : errors) failure << "\n  " << e;
    return failure;
}

}  // namespace pptx::test
