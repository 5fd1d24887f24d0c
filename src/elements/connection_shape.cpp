/*
 * Writes a rule line with its non-visual wrapper ahead of its shape properties, the child order
 * p:cxnSp requires, or nothing when those properties are unset.
 */
#include "elements/connection_shape.h"

#include "xml/markup_writer.h"

namespace pptx {

xml::Node ConnectionShape::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);

    xml::Node nvCxnSpPr = WriteNonVisualWrapper(node, "p:nvCxnSpPr");
    xml::AddChild(nvCxnSpPr, "p:cNvCxnSpPr");
    xml::AddChild(nvCxnSpPr, "p:nvPr");

    properties.WriteXml(node);
    return node;
}

}  // namespace pptx
