#include "elements/connection_shape.h"

#include "xml/xml.h"

namespace pptx {

xmlNodePtr ConnectionShape::WriteXml(xmlNodePtr parent) const {
    if (!IsSet()) return nullptr;
    xmlNodePtr node = xml::AddChild(parent, tagName);

    xmlNodePtr nvCxnSpPr = WriteNonVisualWrapper(node, "p:nvCxnSpPr");
    xml::AddChild(nvCxnSpPr, "p:cNvCxnSpPr");
    xml::AddChild(nvCxnSpPr, "p:nvPr");

    properties.WriteXml(node);
    return node;
}

}  // namespace pptx
