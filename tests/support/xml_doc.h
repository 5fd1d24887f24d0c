// A part parsed back with libxml2, and XPath queries over it for tests that check only
// some of a part. Parsing is strict: any error (not well-formed, undeclared prefix, bad
// encoding) throws XmlError; no network access, no entity substitution, no DTD loading.
//
// XPath prefixes registered on every query (see namespaces below):
//   p a r dc cp dcterms xsi ct (content types) rel (relationships)
// e.g. Count("/p:sld/p:cSld/p:spTree/p:sp"), String("//a:t"), Attr("//p:sldId", "r:id"),
// Strings("/ct:Types/ct:Override/@PartName").
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace pptx::test {

namespace ns {
inline constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kCp = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view kDcterms = "http://purl.org/dc/terms/";
inline constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kCt = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kRel = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace ns

// Prefix -> namespace URI pairs registered for XPath and understood by Attr().
const std::vector<std::pair<std::string_view, std::string_view>>& XPathNamespaces();

class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XmlDoc {
public:
    // name only labels messages ("ppt/slides/slide1.xml: not well-formed: line 1: ..."); an
    // empty name gives messages without the label.
    explicit XmlDoc(ByteView bytes, std::string_view name = "XML");
    XmlDoc(XmlDoc&& other) noexcept;
    XmlDoc& operator=(XmlDoc&& other) noexcept;
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
    ~XmlDoc();

    // Each query throws std::invalid_argument when the expression does not compile
    // (an unknown prefix, a typo) and names it.

    // Number of nodes the expression selects (it must select a node-set).
    int Count(std::string_view xpath) const;
    bool Has(std::string_view xpath) const { return Count(xpath) > 0; }
    // XPath string(): the string value of the first selected node, "" when none; also works
    // for expressions such as "name(/*)" or "count(//a:r)".
    std::string String(std::string_view xpath) const;
    // String value of every selected node, in document order.
    std::vector<std::string> Strings(std::string_view xpath) const;
    double Number(std::string_view xpath) const;
    // Attribute of the one element the expression selects (throws std::runtime_error unless
    // it selects exactly one element). attribute is "name" (no namespace) or "prefix:name"
    // with one of the registered prefixes ("r:id"). nullopt when the element lacks it.
    std::optional<std::string> Attr(std::string_view elementXPath, std::string_view attribute) const;
    // Selected nodes, for whatever the helpers above do not cover. Owned by the document.
    std::vector<xmlNodePtr> Nodes(std::string_view xpath) const;

    // Root element's namespace URI and local name.
    std::string RootNamespace() const;
    std::string RootName() const;

    xmlDocPtr get() const { return doc_; }

private:
    xmlDocPtr doc_ = nullptr;
    std::string name_;
};

// Serialises one element (and its subtree) as libxml2 writes it, without indentation.
std::string SerializeNode(xmlNodePtr node);

}  // namespace pptx::test
