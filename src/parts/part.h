// The base of every package part, and the one procedure that stores a part: WritePart writes
// the part's XML as UTF-8 straight into a deflated part stream of the package, and relates the
// part to its source. A slide, its layout and the master are streamed as markup while they are
// written (MarkupRoot, WriteMarkup: xml/markup_writer.h); the other parts, small and of a fixed
// shape, build a libxml2 document that is then serialised into the stream (BuildDocument).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "package/opc_container.h"
#include "xml/markup_writer.h"
#include "xml/relationship_ids.h"

namespace pptx {

class PresentationMLPresentation;

class PresentationMLPart {
public:
    PresentationMLPart() = default;
    PresentationMLPart(const PresentationMLPart&) = default;
    PresentationMLPart& operator=(const PresentationMLPart&) = default;
    virtual ~PresentationMLPart() = default;

    // Builds and returns the part's own document (the caller frees it through
    // ReleaseDocument). Writes no other part. Default (a streamed part): none.
    virtual xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                    package::OpcPart* ownPart);

    // The name of the root element of a part streamed as markup; null (the default) for a part
    // built as a document.
    virtual const char* MarkupRoot() const { return nullptr; }
    // Writes a streamed part's content under its root, whose start tag is written with the
    // namespace declarations of every part. Writes no other part. Default: nothing.
    virtual void WriteMarkup(PresentationMLPresentation* presentation, package::OpcContainer* package,
                             package::OpcPart* ownPart, xml::Node root);
    // Streams the part's markup into a deflated stream of own (declared), without relating it.
    // A failed write is the container's to report, as StorePart says; out of memory is raised.
    void StreamPart(PresentationMLPresentation* presentation, package::OpcContainer* package,
                    package::OpcPart* own);

    // Creates the part (named partName, with contentType) in the package, or finds it when it
    // exists, without writing it. Returns null when the container failed.
    package::OpcPart* DeclarePart(package::OpcContainer* package);

    // A document that BuildDocument returned, freed through ReleaseDocument.
    struct DocumentRelease {
        PresentationMLPart* part;
        void operator()(xmlDocPtr doc) const noexcept;
    };
    using OwnedDocument = std::unique_ptr<xmlDoc, DocumentRelease>;

    // The two halves of WritePart for a part built as a document: Build calls BuildDocument for
    // the declared part own; StorePart serialises doc as UTF-8 into a deflated stream of own,
    // frees it and relates own from source. StorePart returns own.
    OwnedDocument Build(PresentationMLPresentation* presentation, package::OpcContainer* package,
                        package::OpcPart* own);
    package::OpcPart* StorePart(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                package::OpcPart* source, package::OpcPart* own, OwnedDocument doc);

    // Declares the part, streams it (MarkupRoot) or builds its document and stores it, and
    // relates it from source (null: the package). Returns the part.
    virtual package::OpcPart* WritePart(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                        package::OpcPart* source);

    // Frees a document that BuildDocument returned, once it is stored (or when storing it
    // failed). Default: xmlFreeDoc.
    virtual void ReleaseDocument(xmlDocPtr doc) noexcept;

    // One relationship from source (null: the package) to target with this part's
    // relationshipId and relationshipType.
    virtual void AddRelationship(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                 package::OpcPart* source, package::OpcPart* target);

    const char* contentType = nullptr;       // not owned
    const char* relationshipType = nullptr;  // not owned
    std::string partName;                    // absolute, with leading '/'
    std::string relationshipId;
};

// Relationship types (full URIs).
namespace reltype {
extern const char* const kOfficeDocument;
extern const char* const kCoreProperties;
extern const char* const kPresProps;
extern const char* const kSlideMaster;
extern const char* const kSlideLayout;
extern const char* const kSlide;
extern const char* const kTheme;
extern const char* const kImage;
}  // namespace reltype


}  // namespace pptx
