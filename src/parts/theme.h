// The one theme of every package ("/ppt/theme/theme.xml"): a fixed DrawingML theme with a
// twelve-colour scheme, a font scheme and a minimal format scheme. Nothing the caller sends
// changes it.
#pragma once

#include "parts/part.h"

namespace pptx {

class PresentationMLTheme : public PresentationMLPart {
public:
    PresentationMLTheme();

    // Root a:theme name="default layout" with one child a:themeElements (a:clrScheme,
    // a:fontScheme, a:fmtScheme). Uses none of its arguments.
    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;
};

}  // namespace pptx
