// The building blocks of a drawing object's shape properties ("p:spPr"): transform with offset
// and extent, preset geometry, solid fill and outline. Table frames reuse the transform, table
// cells the fill and the outline, text runs and the slide background the fill.
#pragma once

#include <cstdint>
#include <optional>

#include "elements/name_table.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "prst" of "a:prstGeom".
enum class GeometryPreset : std::int8_t {
    kCube = 0,
    kDiamond = 1,
    kDownArrow = 2,
    kEllipse = 3,
    kLine = 4,
    kRect = 5,
};
inline constexpr auto PresetGeometryNames = MakeNameTable<GeometryPreset>({
    {GeometryPreset::kCube, "cube"},
    {GeometryPreset::kDiamond, "diamond"},
    {GeometryPreset::kDownArrow, "downArrow"},
    {GeometryPreset::kEllipse, "ellipse"},
    {GeometryPreset::kLine, "line"},
    {GeometryPreset::kRect, "rect"},
});

// Value of "cmpd" of a line.
enum class CompoundLine : std::int8_t {
    kDouble = 0,
    kSingle = 1,
    kThickThin = 2,
    kThinThick = 3,
    kTriple = 4,
};
inline constexpr auto CompoundLineNames = MakeNameTable<CompoundLine>({
    {CompoundLine::kDouble, "dbl"},
    {CompoundLine::kSingle, "sng"},
    {CompoundLine::kThickThin, "thickThin"},
    {CompoundLine::kThinThick, "thinThick"},
    {CompoundLine::kTriple, "tri"},
});

// Value of "val" of "a:prstDash".
enum class PresetDash : std::int8_t {
    kDash = 0,
    kDashDot = 1,
    kDot = 2,
    kLargeDash = 3,
    kLargeDashDot = 4,
    kLargeDashDotDot = 5,
    kSolid = 6,
    kSystemDash = 7,
    kSystemDashDot = 8,
    kSystemDashDotDot = 9,
    kSystemDot = 10,
};
inline constexpr auto PresetDashNames = MakeNameTable<PresetDash>({
    {PresetDash::kDash, "dash"},
    {PresetDash::kDashDot, "dashDot"},
    {PresetDash::kDot, "dot"},
    {PresetDash::kLargeDash, "lgDash"},
    {PresetDash::kLargeDashDot, "lgDashDot"},
    {PresetDash::kLargeDashDotDot, "lgDashDotDot"},
    {PresetDash::kSolid, "solid"},
    {PresetDash::kSystemDash, "sysDash"},
    {PresetDash::kSystemDashDot, "sysDashDot"},
    {PresetDash::kSystemDashDotDot, "sysDashDotDot"},
    {PresetDash::kSystemDot, "sysDot"},
});

// "a:ext" cx cy. Written only when both are set.
class Extent : public Element {
public:
    Extent() : Element("a:ext") {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return cx != kUnset && cy != kUnset; }

    std::int32_t cx = kUnset;  // EMU
    std::int32_t cy = kUnset;  // EMU
};

// "a:off" [x] [y]. Written when either is set, with the attributes that are set.
class Offset : public Element {
public:
    Offset() : Element("a:off") {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return x != kUnset || y != kUnset; }

    std::int32_t x = kUnset;  // EMU
    std::int32_t y = kUnset;  // EMU
};

// "a:xfrm" (or "p:xfrm" in a table frame) [flipH="1"]: "a:off", "a:ext".
// The flip alone does not make the transform worth writing.
class TwoDTransform : public Element {
public:
    explicit TwoDTransform(const char* tagName = "a:xfrm") : Element(tagName) {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return extent.IsSet() || offset.IsSet(); }

    bool flipH = false;
    Extent extent;
    Offset offset;
};

// "a:prstGeom" prst: "a:avLst".
class PresetGeometry : public Element {
public:
    PresetGeometry() : Element("a:prstGeom") {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return preset.has_value(); }

    std::optional<GeometryPreset> preset;
};

// "a:solidFill": "a:srgbClr" val="RRGGBB" (the top byte of the colour is ignored). Runs, cell
// borders and shapes each hold one: it is four bytes, without an element's own fields.
class SolidFill {
public:
    xml::Node WriteXml(xml::Node parent) const;
    bool IsSet() const { return color != kUnsetColor; }

    std::uint32_t color = kUnsetColor;  // 0xRRGGBB
};
static_assert(sizeof(SolidFill) == 4, "a run holds its colour as four bytes");

// "a:ln" (or "a:lnL", "a:lnR", "a:lnT", "a:lnB" for cell borders) [w] [cmpd]:
// "a:noFill" or "a:solidFill", then "a:prstDash".
class Outline : public Element {
public:
    explicit Outline(const char* tagName = "a:ln") : Element(tagName) {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override {
        return width != kUnset || compound.has_value() || noFill || dash.has_value() || fill.IsSet();
    }

    std::int32_t width = kUnset;  // EMU, "w"
    SolidFill fill;               // line colour
    std::optional<CompoundLine> compound;
    std::optional<PresetDash> dash;
    bool noFill = false;  // "a:noFill" instead of the colour
};

// "p:spPr": "a:xfrm", "a:prstGeom", "a:noFill" or "a:solidFill", "a:ln".
class ShapeProperties : public Element {
public:
    ShapeProperties() : Element("p:spPr") {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override {
        return transform.IsSet() || geometry.IsSet() || outline.IsSet() || noFill || fill.IsSet();
    }

    TwoDTransform transform{"a:xfrm"};
    PresetGeometry geometry;
    Outline outline{"a:ln"};
    bool noFill = false;  // "a:noFill" instead of fill
    SolidFill fill;
};

}  // namespace pptx
