/*
 * Turns property values into DrawingML, each parent calling its children's writers in schema
 * order. A writer whose value is unset adds nothing and returns an empty node, so parents call
 * their children without checking them first.
 */
#include "elements/shape_properties.h"

#include "platform/format.h"
#include "xml/markup_writer.h"

namespace pptx {

xml::Node Extent::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    xml::SetIntAttr(node, "cx", cx);
    xml::SetIntAttr(node, "cy", cy);
    return node;
}

xml::Node Offset::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    if (x != kUnset) xml::SetIntAttr(node, "x", x);
    if (y != kUnset) xml::SetIntAttr(node, "y", y);
    return node;
}

xml::Node TwoDTransform::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    if (flipH) xml::SetAttr(node, "flipH", "1");
    // The schema puts the offset before the extent, the reverse of the order in which the members
    // are declared.
    offset.WriteXml(node);
    extent.WriteXml(node);
    return node;
}

xml::Node PresetGeometry::WriteXml(xml::Node parent) const {
    // "prst" is required: a preset outside the table writes no geometry at all.
    const char* name = NameAt(PresetGeometryNames, preset);
    if (!IsSet() || name == nullptr) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    xml::SetAttr(node, "prst", name);
    xml::AddChild(node, "a:avLst");
    return node;
}

xml::Node SolidFill::WriteXml(xml::Node parent) const {
    // The whole 32-bit value is compared with the unset marker here; the top byte is dropped only
    // below, so 0xFF336699 is written as 336699.
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, "a:solidFill");
    xml::Node rgb = xml::AddChild(node, "a:srgbClr");
    xml::SetAttr(rgb, "val", platform::FormatHex6(color & 0xFFFFFFu));
    return node;
}

xml::Node Outline::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    if (width != kUnset) xml::SetIntAttr(node, "w", width);
    if (const char* name = NameAt(CompoundLineNames, compound)) xml::SetAttr(node, "cmpd", name);
    // The flag wins over a colour that is also set, because the schema allows only one kind of
    // fill in a line.
    if (noFill) {
        xml::AddChild(node, "a:noFill");
    } else {
        fill.WriteXml(node);
    }
    // A dash outside the table still gets its element, only without val, which the schema makes
    // optional.
    if (dash) {
        xml::Node prstDash = xml::AddChild(node, "a:prstDash");
        if (const char* name = NameAt(PresetDashNames, dash)) xml::SetAttr(prstDash, "val", name);
    }
    return node;
}

xml::Node ShapeProperties::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);
    // A preset outside its name table counts as set but writes nothing, so p:spPr can appear
    // without a geometry.
    transform.WriteXml(node);
    geometry.WriteXml(node);
    if (noFill) {
        xml::AddChild(node, "a:noFill");
    } else {
        fill.WriteXml(node);
    }
    outline.WriteXml(node);
    return node;
}

}  // namespace pptx
