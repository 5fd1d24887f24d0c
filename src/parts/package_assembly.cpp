#include "parts/package_assembly.h"

#include <utility>

#include "parts/presentation.h"
#include "xml/xml.h"

namespace pptx {

package::OpcPart* WriteSlideAndLayout(PresentationMLPresentation* presentation, package::OpcContainer& package,
                                      PresentationMLSlide& slide, package::OpcPart* source) {
    // The layout repeats the slide's text boxes: it lends their nodes from the slide's
    // document, so it is written between building the slide's document and storing it.
    package::OpcPart* slidePart = slide.DeclarePart(&package);
    PresentationMLPart::OwnedDocument slideDocument = slide.Build(presentation, &package, slidePart);
    slide.layout.slideNodes = slide.TextBoxNodes();
    slide.layoutPart = slide.layout.WritePart(presentation, &package, slidePart);
    slide.layout.slideNodes.clear();
    return slide.StorePart(presentation, &package, source, slidePart, std::move(slideDocument));
}

void CompleteModel(PresentationMLPresentation& presentation) {
    for (PresentationMLSlide& slide : presentation.slides) slide.Complete();
}

void WritePackageParts(PresentationMLPresentation& presentation, package::OpcContainer& package) {
    CompleteModel(presentation);

    xml::SharedNames names;  // one dictionary of names for every part's document
    PresentationMLPresentation* const p = &presentation;

    package::OpcPart* presentationPart = presentation.DeclarePart(&package);
    presentation.coreProperties.WritePart(p, &package, nullptr);
    presentation.presentationProperties.WritePart(p, &package, presentationPart);
    package::OpcPart* masterPart = presentation.master.WritePart(p, &package, presentationPart);
    package::OpcPart* themePart = presentation.theme.WritePart(p, &package, presentationPart);
    presentation.theme.AddRelationship(p, &package, masterPart, themePart);

    for (PresentationMLSlide& slide : presentation.slides) {
        WriteSlideAndLayout(p, package, slide, presentationPart);
        presentation.master.AddRelationship(p, &package, slide.layoutPart, masterPart);
        slide.layout.AddRelationship(p, &package, masterPart, slide.layoutPart);
    }

    presentation.WritePart(p, &package, nullptr);
}

}  // namespace pptx
