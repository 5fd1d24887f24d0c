// A text box: a shape ("p:sp") with a body placeholder, shape properties and a text body.
//
// Its completion before writing (Complete): a box without paragraphs receives one empty
// paragraph (and records it in paragraphAdded, which keeps the box off the slide's layout and
// makes it a plain shape, no placeholder, so that no placeholder of the slide lacks its layout
// counterpart), and a box with exactly one paragraph gets a text run that is not empty. The
// completion only adds what is missing, so calling it again changes nothing.
#pragma once

#include <cstdint>

#include "elements/drawing_element.h"
#include "elements/shape_properties.h"
#include "elements/text_body.h"
#include "xml/element.h"

namespace pptx {

// "p:sp":
//   "p:nvSpPr": "p:cNvPr" id name="", "p:cNvSpPr", "p:nvPr" / ["p:ph" type="body" idx] (not for
//     a box that received no paragraph)
//   "p:spPr"
//   "p:txBody"
class Shape : public DrawingElement {
public:
    static constexpr std::uint32_t kFirstPlaceholderIndex = 10;

    Shape() : DrawingElement("p:sp", Kind::TextBox) {}
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    ~Shape() override = default;

    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return properties.IsSet(); }
    void Complete() override;

    ShapeProperties properties;
    TextBody textBody{"p:txBody"};
    // The placeholder's index. Each text box of a slide has its own (given by the slide's
    // completion), the same on the slide and on its layout copy, so that a client resolving what a placeholder inherits
    // by its index finds exactly this box's properties (its vertical text, its insets) and no other box's.
    std::uint32_t placeholderIndex = kFirstPlaceholderIndex;
    bool paragraphAdded = false;  // the completion gave the empty box its paragraph
};

}  // namespace pptx
