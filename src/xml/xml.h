// The thin layer over libxml2 for the parts that are built as libxml2 trees (the presentation,
// the theme, the core and presentation properties: small parts of a fixed shape). The slides,
// their layouts and the master are streamed as markup instead (markup_writer.h).
//
// libxml2 reports allocation failure by returning null; these helpers turn that into
// std::bad_alloc, so an out-of-memory condition while a part is built ends in the error
// convention instead of a silently incomplete part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "xml/markup_writer.h"  // DocumentSink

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

// Appends markup as the last children of parent: nodes whose text the serialiser writes as it
// is, unescaped (the caller escapes it, platform/xml_escape.h), as many as libxml2's int
// lengths need (text_node.h). Returns the first of them; nothing happens for empty markup
// (null).
xmlNodePtr AddRawMarkup(xmlNodePtr parent, std::string_view markup);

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

// Serialises doc as UTF-8 (the declaration, then the root) into sink and closes the sink, once,
// whatever happens. The text is UTF-8 already: the document declares the encoding and the
// save gets none, so libxml2 writes the bytes through without a UTF-8 to UTF-8 conversion
// (whose failures it does not report). Raises what the sink raised; std::bad_alloc when memory
// for the declaration or the save runs out. Returns true when libxml2 reported no failure and
// the document's end reached the sink: libxml2 drops what it is given after an allocation
// fails while it grows its output buffer, without an error from the save, and the end of the
// document is then missing. libxml2 reports no messages meanwhile (QuietErrors).
bool SaveDocument(xmlDocPtr doc, DocumentSink& sink);

// Frees a document (nothing happens for null).
void FreeDocument(xmlDocPtr doc) noexcept;

// Owns a document and frees it.
struct DocDeleter {
    void operator()(xmlDocPtr doc) const noexcept { FreeDocument(doc); }
};

// libxml2's own set-up, once when the library is loaded, and its release when it is unloaded;
// both report no messages.
void InitLibrary();
void CleanupLibrary();

}  // namespace pptx::xml
