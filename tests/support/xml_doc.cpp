/*
 * Parses XML bytes with libxml2 into an owned tree and answers XPath queries about it, turning
 * parse and query errors into C++ exceptions. Each XPath query goes through Evaluate, which builds
 * a fresh context with the shared prefix table; NodeSetOf then rejects other result types where
 * nodes are required. An XmlDoc owns its tree through one raw pointer, so the constructor, the
 * moves and the destructor together see to it that the tree is freed once. Node pointers handed
 * out point into that tree and must not outlive it.
 */
#include "support/xml_doc.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <memory>

#include "check/xml_errors.h"

namespace pptx::test {

namespace {

// libxml2 reads up to a NUL, which a string_view does not promise, so s must view a literal or a
// whole std::string.
const xmlChar* X(std::string_view s) {
    return reinterpret_cast<const xmlChar*>(s.data());
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

// Takes ownership of a string allocated by libxml2: it is copied, then released with xmlFree. Null
// becomes an empty string.
std::string StringOf(xmlChar* owned) {
    std::string s = owned != nullptr ? reinterpret_cast<const char*>(owned) : "";
    xmlFree(owned);
    return s;
}

struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr p) const { xmlXPathFreeObject(p); }
};
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectDeleter>;

XPathObject Evaluate(xmlDocPtr doc, std::string_view xpath) {
    // The copy supplies the terminating NUL that the caller's view may lack.
    const std::string expr(xpath);
    check::XmlErrorList errors;
    check::ScopedXmlErrors scope(errors);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (context == nullptr) throw std::bad_alloc();
    for (const auto& [prefix, uri] : XPathNamespaces()) {
        xmlXPathRegisterNs(context, X(prefix), X(uri));
    }
    XPathObject result(xmlXPathEvalExpression(X(expr), context));
    xmlXPathFreeContext(context);
    if (!result) {
        throw std::invalid_argument("XPath \"" + expr +
                                    "\" does not evaluate: " + (errors.errors.empty() ? "error" : Join(errors.errors)));
    }
    return result;
}

// The returned set belongs to result, so result must stay alive while the set is read.
const xmlNodeSet* NodeSetOf(const XPathObject& result, std::string_view xpath) {
    if (result->type != XPATH_NODESET) {
        throw std::invalid_argument("XPath \"" + std::string(xpath) + "\" does not select nodes");
    }
    return result->nodesetval;  // may be null when empty
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& XPathNamespaces() {
    static const std::vector<std::pair<std::string_view, std::string_view>> kNamespaces = {
        {"p", ns::kP},     {"a", ns::kA},   {"r", ns::kR},
        {"dc", ns::kDc},   {"cp", ns::kCp}, {"dcterms", ns::kDcterms},
        {"xsi", ns::kXsi}, {"ct", ns::kCt}, {"rel", ns::kRel}};
    return kNamespaces;
}

XmlDoc::XmlDoc(ByteView bytes, std::string_view name) : name_(name) {
    const std::string label = name_.empty() ? "" : name_ + ": ";
    // xmlReadMemory takes the length as an int, so a larger size must be refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw XmlError(label + "too large");
    check::XmlErrorList errors;
    {
        check::ScopedXmlErrors scope(errors);
        // XML_PARSE_NONET and no XML_PARSE_NOENT / XML_PARSE_DTDLOAD: entities are not
        // substituted and nothing outside the bytes is read.
        doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name_.empty() ? nullptr : name_.c_str(),
                             nullptr, XML_PARSE_NONET);
    }
    // libxml2 can return a tree and still have reported an error, for example for an undeclared
    // prefix, so a non-null document alone is not accepted. The root check lets RootName and
    // RootNamespace do without a null test.
    if (doc_ == nullptr || !errors.errors.empty() || xmlDocGetRootElement(doc_) == nullptr) {
        // The destructor does not run when a constructor throws, so the tree has to be freed here.
        if (doc_ != nullptr) xmlFreeDoc(doc_);
        doc_ = nullptr;
        throw XmlError(label + "not well-formed: " +
                       (errors.errors.empty() ? std::string("no root element") : Join(errors.errors)));
    }
}

// Leaves other with a null document, which its destructor skips.
XmlDoc::XmlDoc(XmlDoc&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)), name_(std::move(other.name_)) {}

XmlDoc& XmlDoc::operator=(XmlDoc&& other) noexcept {
    // Without this test a self-move would free the tree and then keep the pointer to it.
    if (this != &other) {
        if (doc_ != nullptr) xmlFreeDoc(doc_);
        doc_ = std::exchange(other.doc_, nullptr);
        name_ = std::move(other.name_);
    }
    return *this;
}

XmlDoc::~XmlDoc() {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
}

int XmlDoc::Count(std::string_view xpath) const {
    XPathObject result = Evaluate(doc_, xpath);
    const xmlNodeSet* nodes = NodeSetOf(result, xpath);
    return nodes != nullptr ? nodes->nodeNr : 0;
}

std::string XmlDoc::String(std::string_view xpath) const {
    XPathObject result = Evaluate(doc_, xpath);
    return StringOf(xmlXPathCastToString(result.get()));
}

std::vector<std::string> XmlDoc::Strings(std::string_view xpath) const {
    XPathObject result = Evaluate(doc_, xpath);
    const xmlNodeSet* nodes = NodeSetOf(result, xpath);
    std::vector<std::string> values;
    if (nodes == nullptr) return values;
    values.reserve(static_cast<std::size_t>(nodes->nodeNr));
    for (int i = 0; i < nodes->nodeNr; ++i) values.push_back(StringOf(xmlXPathCastNodeToString(nodes->nodeTab[i])));
    return values;
}

// Follows the XPath number() rules: text that is not a number, or an empty selection, gives NaN,
// which compares unequal even to itself.
double XmlDoc::Number(std::string_view xpath) const {
    XPathObject result = Evaluate(doc_, xpath);
    return xmlXPathCastToNumber(result.get());
}

std::optional<std::string> XmlDoc::Attr(std::string_view elementXPath, std::string_view attribute) const {
    std::vector<xmlNodePtr> nodes = Nodes(elementXPath);
    if (nodes.size() != 1 || nodes[0]->type != XML_ELEMENT_NODE) {
        throw std::runtime_error((name_.empty() ? "" : name_ + ": ") + "XPath \"" + std::string(elementXPath) +
                                 "\" selects " + std::to_string(nodes.size()) +
                                 " nodes, Attr needs exactly one element");
    }
    // Without a colon the whole name is local and uri stays empty. For "r:id" the colon is at 1,
    // which gives prefix "r", local "id" and the URI paired with r in XPathNamespaces().
    std::string local(attribute);
    std::string uri;
    if (const std::size_t colon = attribute.find(':'); colon != std::string_view::npos) {
        const std::string_view prefix = attribute.substr(0, colon);
        local = std::string(attribute.substr(colon + 1));
        for (const auto& [p, u] : XPathNamespaces()) {
            if (p == prefix) uri = std::string(u);
        }
        if (uri.empty()) throw std::invalid_argument("Attr: unknown prefix in \"" + std::string(attribute) + "\"");
    }
    xmlAttrPtr attr = xmlHasNsProp(nodes[0], X(local), uri.empty() ? nullptr : X(uri));
    if (attr == nullptr) return std::nullopt;
    // An attribute that is present but empty gives "" here, not nullopt.
    return StringOf(xmlNodeListGetString(doc_, attr->children, 1));
}

std::vector<xmlNodePtr> XmlDoc::Nodes(std::string_view xpath) const {
    XPathObject result = Evaluate(doc_, xpath);
    const xmlNodeSet* nodes = NodeSetOf(result, xpath);
    if (nodes == nullptr) return {};
    return std::vector<xmlNodePtr>(nodes->nodeTab, nodes->nodeTab + nodes->nodeNr);
}

std::string XmlDoc::RootNamespace() const {
    xmlNodePtr root = xmlDocGetRootElement(doc_);
    return root->ns != nullptr && root->ns->href != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
}

std::string XmlDoc::RootName() const {
    return reinterpret_cast<const char*>(xmlDocGetRootElement(doc_)->name);
}

// Namespace declarations made on an ancestor are not repeated in the output, so a subtree can show
// a prefix it does not declare.
std::string SerializeNode(xmlNodePtr node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) throw std::bad_alloc();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

}  // namespace pptx::test
