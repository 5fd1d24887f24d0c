// The building blocks of a drawing object's shape properties ("p:spPr"): transform with offset
// and extent, preset geometry, solid fill and outline. Table frames reuse the transform, table
// cells the fill and the outline, text runs and the slide background the fill.
#pragma once

#include <array>
#include <cstdint>

#include "elements/name_table.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "prst" of "a:prstGeom".
inline constexpr std::array<const char*, 6> PresetGeometryNames{"cube",    "diamond", "downArrow",
                                                                "ellipse", "line",    "rect"};
// Value of "cmpd" of a line.
inline constexpr std::array<const char*, 5> CompoundLineNames{"dbl", "sng", "thickThin", "thinThick", "tri"};
// Value of "val" of "a:prstDash".
inline constexpr std::array<const char*, 11> PresetDashNames{"dash",       "dashDot",       "dot",   "lgDash",
                                                             "lgDashDot",  "lgDashDotDot",  "solid", "sysDash",
                                                             "sysDashDot", "sysDashDotDot", "sysDot"};

// Stored preset indices.
inline constexpr std::int32_t kPresetLine = 4;
inline constexpr std::int32_t kPresetRect = 5;

// "a:ext" cx cy. Written only when both are set.
class Extent : public Element {
public:
    Extent() : Element("a:ext") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return cx != kUnset && cy != kUnset; }

    std::int32_t cx = kUnset;  // EMU
    std::int32_t cy = kUnset;  // EMU
};

// "a:off" [x] [y]. Written when either is set, with the attributes that are set.
class Offset : public Element {
public:
    Offset() : Element("a:off") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return x != kUnset || y != kUnset; }

    std::int32_t x = kUnset;  // EMU
    std::int32_t y = kUnset;  // EMU
};

// "a:xfrm" (or "p:xfrm" in a table frame) [flipH="1"]: "a:off", "a:ext".
// The flip alone does not make the transform worth writing.
class TwoDTransform : public Element {
public:
    explicit TwoDTransform(const char* tagName = "a:xfrm") : Element(tagName) {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return extent.IsSet() || offset.IsSet(); }

    bool flipH = false;
    Extent extent;
    Offset offset;
};

// "a:prstGeom" prst: "a:avLst".
class PresetGeometry : public Element {
public:
    PresetGeometry() : Element("a:prstGeom") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return preset != kUnset; }

    std::int32_t preset = kUnset;  // index into PresetGeometryNames
};

// "a:solidFill": "a:srgbClr" val="RRGGBB" (the top byte of the colour is ignored).
class SolidFill : public Element {
public:
    SolidFill() : Element("a:solidFill") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return color != kUnsetColor; }

    std::uint32_t color = kUnsetColor;  // 0xRRGGBB
};

// "a:ln" (or "a:lnL", "a:lnR", "a:lnT", "a:lnB" for cell borders) [w] [cmpd]:
// "a:noFill" or "a:solidFill", then "a:prstDash".
class Outline : public Element {
public:
    explicit Outline(const char* tagName = "a:ln") : Element(tagName) {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override {
        return width != kUnset || compound != kUnset || noFill == 1 || dash != kUnset || fill.IsSet();
    }

    std::int32_t width = kUnset;     // EMU, "w"
    SolidFill fill;                  // line colour
    std::int32_t compound = kUnset;  // index into CompoundLineNames
    std::int32_t dash = kUnset;      // index into PresetDashNames
    std::int32_t noFill = kUnset;    // 1: "a:noFill" instead of the colour
};

// "p:spPr": "a:xfrm", "a:prstGeom", "a:noFill" or "a:solidFill", "a:ln".
class ShapeProperties : public Element {
public:
    ShapeProperties() : Element("p:spPr") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override {
        return transform.IsSet() || geometry.IsSet() || outline.IsSet() || noFill == 1 || fill.IsSet();
    }

    TwoDTransform transform{"a:xfrm"};
    PresetGeometry geometry;
    Outline outline{"a:ln"};
    std::int32_t noFill = kUnset;  // 1: "a:noFill" instead of fill
    SolidFill fill;
};

}  // namespace pptx
