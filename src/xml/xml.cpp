#include "xml/xml.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include <libxml/dict.h>
#include <libxml/globals.h>
#include <libxml/xmlversion.h>

#include "platform/format.h"
#include "xml/text_node.h"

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
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// The dictionary shared by the documents created while a SharedNames object lives.
xmlDictPtr sharedNames = nullptr;
}  // namespace

SharedNames::SharedNames() {
    if (sharedNames == nullptr) sharedNames = xmlDictCreate();  // null: each document makes its own
}

SharedNames::~SharedNames() {
    // Documents still alive keep their own reference.
    if (sharedNames != nullptr) xmlDictFree(sharedNames);
    sharedNames = nullptr;
}

xmlDocPtr NewDocument(const char* rootName) {
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (doc == nullptr) throw std::bad_alloc();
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
    if (root == nullptr || root->name == nullptr) {
        if (root != nullptr) xmlFreeNode(root);
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(doc, root);
    return doc;
}

xmlNodePtr Root(xmlDocPtr doc) {
    return doc == nullptr ? nullptr : xmlDocGetRootElement(doc);
}

xmlNodePtr AddChild(xmlNodePtr parent, const char* name) {
    xmlNodePtr node = xmlNewChild(parent, nullptr, X(name), nullptr);
    if (node == nullptr || node->name == nullptr) throw std::bad_alloc();  // the name is interned
    return node;
}

void SetAttr(xmlNodePtr node, const char* name, const char* value) {
    // libxml2 copies the value with an int length; no value of a part comes near it (they are
    // names and numbers of bounded length), and one that did could not be split.
    if (std::strlen(value) > kTextNodeLimit) throw std::length_error("an attribute value beyond libxml2's lengths");
    // libxml2 returns the attribute even when its value could not be copied: check the value.
    xmlAttrPtr attr = xmlNewProp(node, X(name), X(value));
    if (attr == nullptr || attr->name == nullptr || attr->children == nullptr || attr->children->content == nullptr) {
        throw std::bad_alloc();
    }
}

void SetAttr(xmlNodePtr node, const char* name, const std::string& value) {
    SetAttr(node, name, value.c_str());
}

void SetIntAttr(xmlNodePtr node, const char* name, std::int64_t value) {
    SetAttr(node, name, platform::FormatInt(value));
}

void SetText(xmlNodePtr node, std::string_view text) {
    // The text becomes text nodes that the serialiser escapes exactly once, in pieces that
    // libxml2's int lengths hold (text_node.h). (Encoding the text and letting
    // xmlNodeSetContent decode it again gives the same nodes, but costs a second pass and leaks
    // inside libxml2 when memory runs out half way.)
    AppendTextNodes(node, text, false);
}

namespace {
void IgnoreGeneric(void*, const char*, ...) {}
#if LIBXML_VERSION >= 21200
void IgnoreStructured(void*, const xmlError*) {}
#else
void IgnoreStructured(void*, xmlErrorPtr) {}
#endif
}  // namespace

QuietErrors::QuietErrors()
    : genericFunc_(xmlGenericError),
      genericContext_(xmlGenericErrorContext),
      structuredFunc_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

QuietErrors::~QuietErrors() {
    xmlSetGenericErrorFunc(genericContext_, genericFunc_);
    xmlSetStructuredErrorFunc(structuredContext_, structuredFunc_);
}

void DeclareNamespace(xmlNodePtr node, const char* prefix, const char* uri) {
    for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, X(prefix))) return;
    }
    // libxml2 returns the declaration even when its strings could not be copied: check them.
    xmlNsPtr ns = xmlNewNs(node, X(uri), X(prefix));
    if (ns == nullptr || ns->href == nullptr || ns->prefix == nullptr) throw std::bad_alloc();
}

}  // namespace pptx::xml
