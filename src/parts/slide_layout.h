// The slide layout of one slide ("/ppt/slideLayouts/slideLayout<n>.xml"). Every slide has its
// own layout, which repeats the slide's text boxes that carry text (same places, same ids, same
// placeholder indices) under the scheme background bg1; it has no placeholders and no type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "elements/shape_properties.h"
#include "parts/part.h"
#include "xml/markup_writer.h"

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
    // The markup of those text boxes is kept as it is written (ShownMarkup), for the slide to
    // write the same bytes without writing the boxes a second time.
    const char* MarkupRoot() const override { return "p:sldLayout"; }
    void WriteMarkup(PresentationMLPresentation* presentation, package::OpcContainer* package,
                     package::OpcPart* ownPart, xml::Node root) override;

    // Relates source to target with the layout's id and type; without a source it adds nothing
    // (a layout is never related from the package itself).
    void AddRelationship(PresentationMLPresentation* presentation, package::OpcContainer* package,
                         package::OpcPart* source, package::OpcPart* target) override;

    // The markup the last write of the layout wrote for shape, the index-th of the text boxes
    // it showed (in the order of slideShapes; a box that writes nothing has empty markup); null
    // when that write showed another box there, or none, or did not keep the box's markup (more
    // than kShownLimit bytes).
    static constexpr std::size_t kShownLimit = std::size_t{1} << 20;
    const std::string_view* ShownMarkup(std::size_t index, const Shape* shape) const;
    // Forgets the markup kept by the last write and returns its buffer, emptied, for the next
    // layout to keep its markup in (ReuseMarkupBuffer): a buffer of a page's text boxes, made
    // afresh for each layout, would be taken from the system and given back every time.
    std::string ReleaseShownMarkup() noexcept;
    void ReuseMarkupBuffer(std::string buffer) noexcept;

    std::vector<Shape*> slideShapes;  // the slide's text boxes; not owning
    std::uint32_t layoutNumber = 0;

private:
    struct Shown {
        const Shape* shape;
        std::string_view markup;  // into shownMarkup_
        bool kept;
    };
    std::string shownMarkup_;   // the shown text boxes' markup, one after another
    std::vector<Shown> shown_;  // in order
};

namespace detail {
// Appends the background under cSld: "p:bg" / "p:bgPr" with the fill, then an empty
// "a:effectLst" (office software writes the effect list in every background and repairs a file
// whose background lacks it). The fill is the page colour when one is given, otherwise
// "a:solidFill" / "a:schemeClr" val="bg1" / "a:alpha" val="100000", the background of every
// layout, of the master and of a slide without a page colour.
void WriteBackground(xml::Node cSld, const SolidFill* pageColor = nullptr);
// Appends "p:spTree" with the fixed group properties (id 1) under cSld and returns it.
xml::Node WriteShapeTree(xml::Node cSld);
}  // namespace detail

}  // namespace pptx
