// A rule line: a connection shape ("p:cxnSp") without connections whose shape properties give
// a straight line with its position, extent and outline.
#pragma once

#include <cstdint>

#include "elements/drawing_element.h"
#include "elements/shape_properties.h"
#include "xml/element.h"

namespace pptx {

// "p:cxnSp":
//   "p:nvCxnSpPr": "p:cNvPr" id name="", "p:cNvCxnSpPr", "p:nvPr"
//   "p:spPr"
class ConnectionShape : public DrawingElement {
public:
    ConnectionShape() : DrawingElement("p:cxnSp", Kind::RuleLine) {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return properties.IsSet(); }

    ShapeProperties properties;
};

}  // namespace pptx
