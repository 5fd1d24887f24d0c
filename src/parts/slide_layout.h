// The slide layout of one slide ("/ppt/slideLayouts/slideLayout<n>.xml"). Every slide has its
// own layout, which repeats the slide's text boxes that carry text (same places, same ids, same
// placeholder indices) under the scheme background bg1; it has no placeholders and no type.
#pragma once

#include <cstdint>
#include <vector>

#include "elements/shape_properties.h"
#include "parts/part.h"
#include "xml/xml.h"

namespace pptx {

class Shape;

class PresentationMLSlideLayout : public PresentationMLPart {
public:
    PresentationMLSlideLayout();
    PresentationMLSlideLayout(const PresentationMLSlideLayout&) = delete;
    PresentationMLSlideLayout& operator=(const PresentationMLSlideLayout&) = delete;
    ~PresentationMLSlideLayout() override = default;

    // "p:sldLayout":
    //   "p:cSld" name="layout <n>": "p:bg" (scheme colour bg1), "p:spTree" (group properties,
    //     then the text boxes of slideShapes that have paragraphs of their own)
    //   "p:clrMapOvr" / "a:masterClrMapping"
    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;

    // Relates source to target with the layout's id and type; without a source it adds nothing
    // (a layout is never related from the package itself).
    void AddRelationship(PresentationMLPresentation* presentation, package::OpcContainer* package,
                         package::OpcPart* source, package::OpcPart* target) override;

    // Gives the slide's nodes back to the slide's document, then frees the layout's.
    void ReleaseDocument(xmlDocPtr doc) noexcept override;

    std::vector<Shape*> slideShapes;  // the slide's text boxes; not owning
    std::uint32_t layoutNumber = 0;
    // The nodes the slide wrote for its text boxes with text (those of slideShapes that have
    // paragraphs of their own, PresentationMLSlide::TextBoxNodes), in order, set by the
    // assembly while the layout is written. The layout shows exactly these text boxes with the
    // same XML, so it lends the slide's nodes for as long as its own document is written
    // instead of building them a second time.
    std::vector<xmlNodePtr> slideNodes;

private:
    xml::NodeLoans loans_;
};

namespace detail {
// Appends the background under cSld: "p:bg" / "p:bgPr" with the fill, then an empty
// "a:effectLst" (office software writes the effect list in every background and repairs a file
// whose background lacks it). The fill is the page colour when one is given, otherwise
// "a:solidFill" / "a:schemeClr" val="bg1" / "a:alpha" val="100000", the background of every
// layout, of the master and of a slide without a page colour.
void WriteBackground(xmlNodePtr cSld, const SolidFill* pageColor = nullptr);
// Appends "p:spTree" with the fixed group properties (id 1) under cSld and returns it.
xmlNodePtr WriteShapeTree(xmlNodePtr cSld);
}  // namespace detail

}  // namespace pptx
