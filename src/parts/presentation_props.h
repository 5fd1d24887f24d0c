// The presentation properties part "/ppt/presProps.xml", always the bare p:presentationPr.
#pragma once

#include "parts/part.h"

namespace pptx {

class PresentationMLPresentationProps : public PresentationMLPart {
public:
    PresentationMLPresentationProps();

    // Root p:presentationPr without attributes or children. Uses none of its arguments.
    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;
};

}  // namespace pptx
