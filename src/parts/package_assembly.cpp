#include "parts/package_assembly.h"

#include <string>
#include <utility>

#include "parts/presentation.h"
#include "xml/markup_writer.h"
#include "xml/xml.h"

namespace pptx {

package::OpcPart* WriteSlideAndLayout(PresentationMLPresentation* presentation, package::OpcContainer& package,
                                      PresentationMLSlide& slide, package::OpcPart* source,
                                      std::string* markupBuffer) {
    // The layout repeats the slide's text boxes: it is written first and keeps their markup,
    // which the slide then writes as it is. The calls on the container are those of writing
    // the slide's part before its layout's: the slide's part and its media relationships, the
    // layout's part, related from the slide, then the slide's stream, related from source.
    if (markupBuffer != nullptr) slide.layout.ReuseMarkupBuffer(std::move(*markupBuffer));
    package::OpcPart* slidePart = slide.DeclarePart(&package);
    slide.RelateMedia(presentation, &package, slidePart);
    try {
        slide.layoutPart = slide.layout.WritePart(presentation, &package, slidePart);
        slide.StreamPart(presentation, &package, slidePart);
    } catch (...) {
        slide.layout.ReleaseShownMarkup();
        throw;
    }
    std::string buffer = slide.layout.ReleaseShownMarkup();
    if (markupBuffer != nullptr) *markupBuffer = std::move(buffer);
    slide.AddRelationship(presentation, &package, source, slidePart);
    return slidePart;
}

void CompleteModel(PresentationMLPresentation& presentation) {
    for (PresentationMLSlide& slide : presentation.slides) slide.Complete();
}

void WritePackageParts(PresentationMLPresentation& presentation, package::OpcContainer& package) {
    CompleteModel(presentation);

    // libxml2 reports nothing to the host while the parts that are still its trees are built and
    // serialised: the library keeps no log, and its results already say what failed; the host's
    // own handlers (per thread) are back afterwards. No other call of the library reaches libxml2.
    const xml::QuietErrors quiet;
    xml::SharedNames names;           // one dictionary of names for every part's document
    xml::SharedMarkupBuffer buffer;  // one buffer for every streamed part
    std::string layoutMarkup;        // one buffer for the text boxes every layout keeps
    PresentationMLPresentation* const p = &presentation;

    package::OpcPart* presentationPart = presentation.DeclarePart(&package);
    presentation.coreProperties.WritePart(p, &package, nullptr);
    presentation.presentationProperties.WritePart(p, &package, presentationPart);
    package::OpcPart* masterPart = presentation.master.WritePart(p, &package, presentationPart);
    package::OpcPart* themePart = presentation.theme.WritePart(p, &package, presentationPart);
    presentation.theme.AddRelationship(p, &package, masterPart, themePart);

    for (PresentationMLSlide& slide : presentation.slides) {
        WriteSlideAndLayout(p, package, slide, presentationPart, &layoutMarkup);
        presentation.master.AddRelationship(p, &package, slide.layoutPart, masterPart);
        slide.layout.AddRelationship(p, &package, masterPart, slide.layoutPart);
    }

    presentation.WritePart(p, &package, nullptr);
}

}  // namespace pptx
