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

    // Gives the element what it must have before it is written and the caller did not send
    // (a text box its paragraph, a table its spacer paragraphs). Called once for every element
    // of the model, before any part is written (CompleteModel in package_assembly.h); calling it
    // again changes nothing. Default: nothing to complete.
    virtual void Complete() {}

    // Appends the non-visual wrapper named wrapperName ("p:nvSpPr", "p:nvPicPr", ...) to node
    // with its first child, this element's "p:cNvPr", and returns the wrapper; the caller adds
    // the kind's own properties and "p:nvPr".
    xml::Node WriteNonVisualWrapper(xml::Node node, const char* wrapperName) const;

    Kind kind;
    std::int32_t id = 0;  // "p:cNvPr" id
};

// "p:cNvPr" id name="": the non-visual properties every drawing object of a shape tree
// starts with (the group of the tree itself has id 1). Appended to parent and returned.
xml::Node WriteNonVisualDrawingProperties(xml::Node parent, std::int32_t id);

}  // namespace pptx
