// The assembly of a package: the model's completion, then which parts are written, in which
// order, and how they are related. This is the one place that lists it; every part writes only
// its own XML, and writing it changes nothing of the model.
#pragma once

#include <string>

#include "package/opc_container.h"

namespace pptx {

class PresentationMLPresentation;
class PresentationMLSlide;

// Completes the model: everything that the caller did not send but the package must hold
// (PresentationMLSlide::Complete for each slide: the text boxes' missing paragraphs and text,
// the tables' merged blocks and spacer paragraphs, the placeholder indices, each layout's name,
// number, id and text boxes). Calling it again changes nothing.
void CompleteModel(PresentationMLPresentation& presentation);

// Completes the model (CompleteModel), then writes every part of the document into the open
// package, in this order:
//   1. "/ppt/presentation.xml" is declared (its part exists from the start, so that the other
//      parts can be related from it; its document is written last, step 7)
//   2. "/docProps/core.xml", related from the package
//   3. "/ppt/presProps.xml", related from the presentation
//   4. "/ppt/slideMasters/slideMaster.xml", related from the presentation
//   5. "/ppt/theme/theme.xml", related from the presentation and from the master
//   6. for each slide n: the slide's part is declared and relates the media parts its pictures
//      show, each once; its own layout "/ppt/slideLayouts/slideLayout<n>.xml" is streamed,
//      showing the slide's text boxes and keeping their markup, and related from the slide;
//      then "/ppt/slides/slide<n>.xml" is streamed (the layout's markup of those text boxes
//      written as it is) and related from the presentation; then the layout relates the master
//      and the master the layout
//   7. the presentation's own document
// The media parts were written earlier, as each distinct image's bytes arrived. Relationship
// parts and content types are kept by the container, which writes them when it is closed.
void WritePackageParts(PresentationMLPresentation& presentation, package::OpcContainer& package);

// Step 6 for one completed slide: its part and media relationships, its layout, then the slide
// itself streamed, related from source. Returns the slide's part; the layout's is slide.layoutPart.
// markupBuffer (if given) lends the layout the buffer for the markup it keeps, and takes it back
// afterwards, so that one buffer serves every slide.
package::OpcPart* WriteSlideAndLayout(PresentationMLPresentation* presentation, package::OpcContainer& package,
                                      PresentationMLSlide& slide, package::OpcPart* source,
                                      std::string* markupBuffer = nullptr);

}  // namespace pptx
