/*
 * Builds the identifying start that drawing objects share: a p:cNvPr placed first in its wrapper,
 * to which callers append the remaining children.
 */
#include "elements/drawing_element.h"

#include "xml/markup_writer.h"

namespace pptx {

xml::Node WriteNonVisualDrawingProperties(xml::Node parent, std::int32_t id) {
    xml::Node cNvPr = xml::AddChild(parent, "p:cNvPr");
    xml::SetIntAttr(cNvPr, "id", id);
    // The schema requires name, so it is written even when empty.
    xml::SetAttr(cNvPr, "name", "");
    return cNvPr;
}

xml::Node DrawingElement::WriteNonVisualWrapper(xml::Node node, const char* wrapperName) const {
    xml::Node wrapper = xml::AddChild(node, wrapperName);
    WriteNonVisualDrawingProperties(wrapper, id);
    return wrapper;
}

}  // namespace pptx
