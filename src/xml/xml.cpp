#include "xml/xml.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include <libxml/dict.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>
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

xmlNodePtr AddRawMarkup(xmlNodePtr parent, std::string_view markup) {
    xmlNodePtr before = parent->last;
    AppendTextNodes(parent, markup, true);
    return before != parent->last ? (before != nullptr ? before->next : parent->children) : nullptr;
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

namespace {

// The serialiser calls back through C code: no exception may cross it. A failure is kept
// and raised again once libxml2 has returned.
struct SaveContext {
    DocumentSink* sink;
    bool open = true;
    std::exception_ptr failure{};
    std::string tail{};  // the last bytes written, to check that the document was written whole
};

constexpr std::size_t kTailBytes = 64;

void KeepTail(std::string& tail, const char* buffer, std::size_t len) {
    if (len >= kTailBytes) {
        tail.assign(buffer + len - kTailBytes, kTailBytes);
        return;
    }
    tail.append(buffer, len);
    if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
}

// True when tail ends with the end of root: its end tag (or "/>" without children) and the
// line feed after it.
bool EndsWithRoot(const std::string& tail, xmlNodePtr root) {
    std::string end = root->children == nullptr ? std::string("/>")
                                                : "</" + std::string(reinterpret_cast<const char*>(root->name)) + ">";
    end += '\n';
    return tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0;
}

int WriteCallback(void* context, const char* buffer, int len) {
    auto* c = static_cast<SaveContext*>(context);
    if (len <= 0) return 0;
    try {
        const std::size_t taken = c->sink->Write(buffer, static_cast<std::size_t>(len));
        KeepTail(c->tail, buffer, taken);
        // A short count makes libxml2 stop writing.
        return taken == static_cast<std::size_t>(len) ? len : -1;
    } catch (...) {
        if (!c->failure) c->failure = std::current_exception();
        return -1;
    }
}

int CloseCallback(void* context) {
    auto* c = static_cast<SaveContext*>(context);
    if (!c->open) return 0;
    c->open = false;
    try {
        c->sink->Close();
        return 0;
    } catch (...) {
        if (!c->failure) c->failure = std::current_exception();
        return -1;
    }
}

}  // namespace

bool SaveDocument(xmlDocPtr doc, DocumentSink& sink) {
    SaveContext context{&sink};
    if (doc->encoding == nullptr) {
        doc->encoding = xmlStrdup(X("UTF-8"));
        if (doc->encoding == nullptr) {
            CloseCallback(&context);
            throw std::bad_alloc();
        }
    }
    QuietErrors quiet;  // the library keeps no log: libxml2 reports through results here
    xmlSaveCtxtPtr save = xmlSaveToIO(WriteCallback, CloseCallback, &context, nullptr, 0);
    if (save == nullptr) {
        CloseCallback(&context);
        throw std::bad_alloc();
    }
    const long saved = xmlSaveDoc(save, doc);
    const int flushed = xmlSaveClose(save);  // flushes, then calls CloseCallback
    CloseCallback(&context);
    if (context.failure) std::rethrow_exception(context.failure);
    if (saved < 0 || flushed < 0) return false;
    xmlNodePtr root = Root(doc);
    return root == nullptr || EndsWithRoot(context.tail, root);
}

void FreeDocument(xmlDocPtr doc) noexcept {
    if (doc != nullptr) xmlFreeDoc(doc);
}

void InitLibrary() {
    const QuietErrors quiet;
    xmlInitParser();
}

void CleanupLibrary() {
    const QuietErrors quiet;
    xmlCleanupParser();
}

}  // namespace pptx::xml
