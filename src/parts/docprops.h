// The core properties part "/docProps/core.xml": title, subject, author, keywords, description
// and category as the caller gave them, and the time of writing as creation and modification
// time. It is related from the package itself.
#pragma once

#include <string>

#include "parts/part.h"

namespace pptx {

class PresentationMLDocProps : public PresentationMLPart {
public:
    PresentationMLDocProps();

    // Root cp:coreProperties (declaring dcterms and xsi) with, in this order, dc:title,
    // dc:subject, dc:creator, cp:keywords, dc:description, cp:category (each only when its
    // field is not empty), then dcterms:created and dcterms:modified, both the time of writing.
    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;

    // UTF-8 texts; empty: not written.
    std::string title;
    std::string subject;
    std::string creator;
    std::string keywords;
    std::string description;
    std::string category;
};

}  // namespace pptx
