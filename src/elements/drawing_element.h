// The base of the elements that a slide's shape tree holds: text boxes, pictures, table frames
// and rule lines. Each carries its id on the slide (given when the slide takes it) and says
// what kind it is, so the slide orders its drawing without asking for run-time types.
#pragma once

#include <cstdint>

#include "xml/element.h"

namespace pptx {

class DrawingElement : public Element {
public:
    enum class Kind : std::uint8_t { TextBox, Picture, TableFrame, RuleLine };

    DrawingElement(const char* tagName, Kind kind) : Element(tagName), kind(kind) {}

    Kind kind;
    std::int32_t id = 0;  // "p:cNvPr" id
};

}  // namespace pptx
