/*
 * Wraps the libxml2 calls that build a document, so that a failed allocation surfaces as
 * std::bad_alloc and not as a null pointer. NewDocument makes the document with its root; the
 * other functions add to its nodes. While a SharedNames object lives, new documents share one
 * reference-counted name dictionary.
 */
#include "parts/xml.h"

#include <new>

#include <libxml/dict.h>
#include <libxml/entities.h>

#include "platform/format.h"

namespace pptx::xml {

const char* const kNsPresentationML = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char* const kNsRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kNsDrawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* const kNsDublinCore = "http://purl.org/dc/elements/1.1/";
const char* const kNsCoreProperties = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
const char* const kNsDcTerms = "http://purl.org/dc/terms/";
const char* const kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
const char* const kNsDrawingMLTable = "http://schemas.openxmlformats.org/drawingml/2006/table";

namespace {
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The dictionary shared by the documents created while a SharedNames object lives.
xmlDictPtr sharedNames = nullptr;
}  // namespace

SharedNames::SharedNames() {
    if (sharedNames == nullptr) sharedNames = xmlDictCreate();  // null: each document makes its own
}

SharedNames::~SharedNames() {
    // Documents still alive keep their own reference.
    if (sharedNames != nullptr) xmlDictFree(sharedNames);
    // Later documents then make their own dictionary, and another destructor finds nothing to free
    // a second time.
    sharedNames = nullptr;
}

xmlDocPtr NewDocument(const char* rootName) {
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (doc == nullptr) throw std::bad_alloc();
    // Takes a reference for the document, which xmlFreeDoc gives back. The dictionary is set
    // before the root is made, so that the root's name already comes from it.
    if (sharedNames != nullptr && xmlDictReference(sharedNames) == 0) {
        doc->dict = sharedNames;
    } else {
        doc->dict = xmlDictCreate();
    }
    if (doc->dict == nullptr) {
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(rootName), nullptr);
    if (root == nullptr) {
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(doc, root);
    return doc;
}

xmlNodePtr Root(xmlDocPtr doc) { return doc == nullptr ? nullptr : xmlDocGetRootElement(doc); }

// A prefix in name, as in a:latin, is simply part of the node's name; no namespace is bound here.
xmlNodePtr AddChild(xmlNodePtr parent, const char* name) {
    xmlNodePtr node = xmlNewChild(parent, nullptr, X(name), nullptr);
    if (node == nullptr) throw std::bad_alloc();
    return node;
}

void SetAttr(xmlNodePtr node, const char* name, const char* value) {
    // xmlNewProp appends without looking for an attribute of the same name, so a name should be
    // set once per node.
    if (xmlNewProp(node, X(name), X(value)) == nullptr) throw std::bad_alloc();
}

void SetAttr(xmlNodePtr node, const char* name, const std::string& value) { SetAttr(node, name, value.c_str()); }

void SetIntAttr(xmlNodePtr node, const char* name, std::int64_t value) {
    SetAttr(node, name, platform::FormatInt(value));
}

void SetText(xmlNodePtr node, const std::string& text) {
    // Empty text leaves the node as it is; going on would give no child and trip the check at the
    // end.
    if (text.empty()) return;
    // Encode once, then let xmlNodeSetContent turn the entity references back into characters:
    // the serialiser escapes what XML requires, exactly once.
    xmlChar* encoded = xmlEncodeSpecialChars(node->doc, X(text.c_str()));
    if (encoded == nullptr) throw std::bad_alloc();
    xmlNodeSetContent(node, encoded);
    xmlFree(encoded);
    // A missing child after non-empty text is how a failed xmlNodeSetContent is noticed.
    if (node->children == nullptr) throw std::bad_alloc();
}

void DeclareNamespace(xmlNodePtr node, const char* prefix, const char* uri) {
    // Looks at this node only, not at its ancestors. A prefix already declared here keeps its
    // first URI; xmlNewNs would return null for it, which would pass for a lack of memory.
    for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, X(prefix))) return;
    }
    if (xmlNewNs(node, X(uri), X(prefix)) == nullptr) throw std::bad_alloc();
}

}  // namespace pptx::xml
