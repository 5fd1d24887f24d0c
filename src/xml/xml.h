// The thin layer over libxml2 that every element and part writer uses.
//
// libxml2 reports allocation failure by returning null; these helpers turn that into
// std::bad_alloc, so an out-of-memory condition while a part is built ends in the error
// convention instead of a silently incomplete part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace pptx::xml {

// The namespace names the parts use. The first five are declared on every part's root, in
// this order; the core properties' root adds dcterms and xsi; the table namespace is only the
// uri of a table's a:graphicData.
extern const char* const kNsPresentationML;  // p
extern const char* const kNsRelationships;   // r
extern const char* const kNsDrawingML;       // a
extern const char* const kNsDublinCore;      // dc
extern const char* const kNsCoreProperties;  // cp
extern const char* const kNsDcTerms;         // dcterms
extern const char* const kNsXsi;             // xsi
extern const char* const kNsDrawingMLTable;  // uri of a:graphicData for tables

// A new document (version "1.0") whose root element is named rootName. Element and attribute
// names are interned in a dictionary: a part repeats a few dozen names many thousands of times.
xmlDocPtr NewDocument(const char* rootName);

// While an object of this class lives, every new document shares one dictionary of names
// instead of creating its own (the names are the same few dozen in every part).
class SharedNames {
public:
    SharedNames();
    ~SharedNames();
    SharedNames(const SharedNames&) = delete;
    SharedNames& operator=(const SharedNames&) = delete;
};
// The document's root element.
xmlNodePtr Root(xmlDocPtr doc);

// Appends an empty element named name as the last child of parent.
xmlNodePtr AddChild(xmlNodePtr parent, const char* name);

// Appends an attribute (in call order).
void SetAttr(xmlNodePtr node, const char* name, const char* value);
void SetAttr(xmlNodePtr node, const char* name, const std::string& value);
void SetIntAttr(xmlNodePtr node, const char* name, std::int64_t value);

// Sets the element's text content to text (UTF-8), escaped exactly once when serialised.
void SetText(xmlNodePtr node, std::string_view text);

// Declares prefix on node (no-op when the prefix is already declared there).
void DeclareNamespace(xmlNodePtr node, const char* prefix, const char* uri);

// While it lives, libxml2 reports no error messages (to stderr or elsewhere); the previous
// handlers are restored afterwards, so the host's own use of libxml2 is unaffected.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlGenericErrorFunc genericFunc_;
    void* genericContext_;
    xmlStructuredErrorFunc structuredFunc_;
    void* structuredContext_;
};

// Owns a document and frees it.
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

}  // namespace pptx::xml
