// The one slide master of every package ("/ppt/slideMasters/slideMaster.xml"): a background of
// the scheme colour bg1, an empty shape tree, the identity colour map, the list of the slide
// layouts (one per slide) and empty text styles.
#pragma once

#include <string>

#include "parts/part.h"

namespace pptx {

class PresentationMLMasterSlide : public PresentationMLPart {
public:
    PresentationMLMasterSlide();

    // Root p:sldMaster with children p:cSld, p:clrMap, p:sldLayoutIdLst (one p:sldLayoutId per
    // slide of presentation, in slide order), p:txStyles. Streamed like the slides and layouts,
    // whose background and shape tree it shares.
    const char* MarkupRoot() const override { return "p:sldMaster"; }
    void WriteMarkup(PresentationMLPresentation* presentation, package::OpcContainer* package,
                     package::OpcPart* ownPart, xml::Node root) override;

    // The master's id in the presentation's p:sldMasterIdLst. Layout ids follow it in the same
    // number space (2147483648 + slide number).
    std::string masterId = "2147483648";
};

}  // namespace pptx
