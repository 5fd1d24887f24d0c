#include "elements/drawing_element.h"

#include "xml/xml.h"

namespace pptx {

xmlNodePtr WriteNonVisualDrawingProperties(xmlNodePtr parent, std::int32_t id) {
    xmlNodePtr cNvPr = xml::AddChild(parent, "p:cNvPr");
    xml::SetIntAttr(cNvPr, "id", id);
    xml::SetAttr(cNvPr, "name", "");
    return cNvPr;
}

xmlNodePtr DrawingElement::WriteNonVisualWrapper(xmlNodePtr node, const char* wrapperName) const {
    xmlNodePtr wrapper = xml::AddChild(node, wrapperName);
    WriteNonVisualDrawingProperties(wrapper, id);
    return wrapper;
}

}  // namespace pptx
