/*
 * Builds transforms, fills, outlines, geometries and whole shape properties, and compares the XML
 * they write with the expected text. Most tests are tables of cases: a lambda sets the fields and
 * returns the written element, and one shared loop runs the table. Together they pin which fields
 * must be set before an element appears, which of two conflicting fields wins, and the order of
 * the children. The later tests cover codes outside the name tables and writing the same object
 * twice.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "element_xml.h"
#include "elements/shape_properties.h"

namespace pptx {
namespace {

using test::SameXml;
using test::WriteElement;

// One row of a table: how to make the XML and what it should be. An empty expected text means that
// nothing may be written.
struct Case {
    const char* name;
    // A function and not a finished string, so the element is built and written inside the loop,
    // under the trace that names its case.
    std::function<std::string()> write;
    const char* expected;
};

// Uses EXPECT, so a case that fails does not keep the later ones from running.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SameXml instead of string equality, because the expected texts are indented for reading.
        EXPECT_TRUE(SameXml(c.expected, c.write()));
    }
}

TEST(TwoDTransform, WritesOnlyCompleteExtentsAndSetOffsetValues) {
    RunCases({
        {"extent with cx only",
         [] {
             // An extent needs both values: with cy unset, even the cx that is set is left out.
             Extent e;
             e.cx = 10;
             return WriteElement(e);
         },
         ""},
        {"extent with both",
         [] {
             Extent e;
             e.cx = 10;
             // Zero is a set value, so this extent is complete.
             e.cy = 0;
             return WriteElement(e);
         },
         R"(<a:ext cx="10" cy="0"/>)"},
        {"offset with x only",
         [] {
             // Unlike the extent, an offset writes each coordinate on its own.
             Offset o;
             o.x = 7;
             return WriteElement(o);
         },
         R"(<a:off x="7"/>)"},
        {"offset with y only",
         [] {
             Offset o;
             o.y = 0;
             return WriteElement(o);
         },
         R"(<a:off y="0"/>)"},
        {"offset at -1 -1 is unset",
         [] {
             // For an offset, -1 is the mark for unset. Other negative values are positions: -635
             // is written in a later case.
             Offset o;
             o.x = -1;
             o.y = -1;
             return WriteElement(o);
         },
         ""},
        {"flip alone",
         [] {
             // A flip is only an attribute of the transform and does not bring the element into
             // being.
             TwoDTransform t;
             t.flipH = true;
             return WriteElement(t);
         },
         ""},
        {"flip with incomplete extent",
         [] {
             TwoDTransform t;
             t.flipH = true;
             // The extent lacks cx and writes nothing, so the transform still has no child to be
             // written for.
             t.extent.cy = 5;
             return WriteElement(t);
         },
         ""},
        {"offset before extent, flip first",
         [] {
             TwoDTransform t;
             t.flipH = true;
             // Extent is assigned before offset, yet a:off comes first in the XML: the writer
             // fixes the order, not the assignments.
             t.extent.cx = 914400;
             t.extent.cy = 457200;
             t.offset.x = -635;
             t.offset.y = 12700;
             return WriteElement(t);
         },
         R"(
            <a:xfrm flipH="1">
              <a:off x="-635" y="12700"/>
              <a:ext cx="914400" cy="457200"/>
            </a:xfrm>)"},
        {"frame tag, no flip attribute",
         [] {
             // The constructor's argument replaces the default tag a:xfrm; the children keep their
             // own names.
             TwoDTransform t("p:xfrm");
             t.extent.cx = 1;
             t.extent.cy = 2;
             return WriteElement(t);
         },
         R"(<p:xfrm><a:ext cx="1" cy="2"/></p:xfrm>)"},
    });
}

TEST(SolidFill, WritesTheLow24BitsAsSixUpperCaseHexDigits) {
    struct ColorCase {
        std::uint32_t color;
        const char* expected;
    };
    // The top byte never reaches the digits: 0x7FAB12CD is written AB12CD. The value 0x00000A
    // shows the padding with leading zeros. Only kUnsetColor suppresses the element.
    const ColorCase cases[] = {
        {0xFFFFFF, R"(<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>)"},
        {0x00000A, R"(<a:solidFill><a:srgbClr val="00000A"/></a:solidFill>)"},
        {0xAB12CDu | 0x7F000000u, R"(<a:solidFill><a:srgbClr val="AB12CD"/></a:solidFill>)"},
        {0xFEFFFFFFu, R"(<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>)"},
        {kUnsetColor, ""},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.color);
        SolidFill fill;
        fill.color = c.color;
        EXPECT_TRUE(SameXml(c.expected, WriteElement(fill)));
    }
}

TEST(Outline, WritesAttributesThenFillThenDash) {
    RunCases({
        {"nothing set",
         [] {
             Outline o;
             return WriteElement(o);
         },
         ""},
        {"colour only",
         [] {
             Outline o;
             o.fill.color = 0x102030;
             return WriteElement(o);
         },
         R"(<a:ln><a:solidFill><a:srgbClr val="102030"/></a:solidFill></a:ln>)"},
        {"colour and dash 7",
         [] {
             // Among the dash codes kSystemDash is 7, which the case name refers to.
             Outline o;
             o.fill.color = 0x102030;
             o.dash = PresetDash::kSystemDash;
             return WriteElement(o);
         },
         R"(
            <a:ln>
              <a:solidFill><a:srgbClr val="102030"/></a:solidFill>
              <a:prstDash val="sysDash"/>
            </a:ln>)"},
        {"no fill wins over a colour",
         [] {
             // DrawingML allows a line one fill, so with both set a:noFill is written and the
             // colour is dropped. The width and compound attributes do not depend on that choice.
             Outline o("a:lnB");
             o.width = 12700;
             o.compound = CompoundLine::kDouble;
             o.noFill = true;
             o.fill.color = 0x102030;
             return WriteElement(o);
         },
         R"(<a:lnB w="12700" cmpd="dbl"><a:noFill/></a:lnB>)"},
        {"without noFill the colour is used",
         [] {
             // Setting noFill to false does not count as a fill, so the colour decides; 0 is
             // black, not unset.
             Outline o;
             o.noFill = false;
             o.fill.color = 0;
             return WriteElement(o);
         },
         R"(<a:ln><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln>)"},
        {"each dash name",
         [] {
             std::string all;
             // Goes by number and not by enumerator, so the expected list pins the code of each
             // dash as well as its text. A reordered enum would fail here: code 0 must give "dash"
             // and code 10 "sysDot".
             for (std::int32_t d = 0; d < 11; ++d) {
                 Outline o;
                 o.dash = static_cast<PresetDash>(d);
                 all += WriteElement(o);
             }
             return all;
         },
         R"(
            <a:ln><a:prstDash val="dash"/></a:ln>
            <a:ln><a:prstDash val="dashDot"/></a:ln>
            <a:ln><a:prstDash val="dot"/></a:ln>
            <a:ln><a:prstDash val="lgDash"/></a:ln>
            <a:ln><a:prstDash val="lgDashDot"/></a:ln>
            <a:ln><a:prstDash val="lgDashDotDot"/></a:ln>
            <a:ln><a:prstDash val="solid"/></a:ln>
            <a:ln><a:prstDash val="sysDash"/></a:ln>
            <a:ln><a:prstDash val="sysDashDot"/></a:ln>
            <a:ln><a:prstDash val="sysDashDotDot"/></a:ln>
            <a:ln><a:prstDash val="sysDot"/></a:ln>)"},
        {"compound names",
         [] {
             std::string all;
             // The same check by number for the compound codes, 0 for "dbl" to 4 for "tri".
             for (std::int32_t c = 0; c < 5; ++c) {
                 Outline o;
                 o.compound = static_cast<CompoundLine>(c);
                 all += WriteElement(o);
             }
             return all;
         },
         R"(
            <a:ln cmpd="dbl"/>
            <a:ln cmpd="sng"/>
            <a:ln cmpd="thickThin"/>
            <a:ln cmpd="thinThick"/>
            <a:ln cmpd="tri"/>)"},
    });
}

TEST(ShapeProperties, WritesTransformGeometryFillOutlineInOrder) {
    RunCases({
        {"nothing set",
         [] {
             ShapeProperties p;
             return WriteElement(p);
         },
         ""},
        {"everything",
         [] {
             // The fields are set in the reverse of the order in which they are written. The
             // schema has these children as a sequence, so the writer must order them itself.
             ShapeProperties p;
             p.outline.width = 9525;
             p.fill.color = 0xFF0000;
             p.geometry.preset = GeometryPreset::kRect;
             p.transform.offset.x = 0;
             p.transform.offset.y = 0;
             p.transform.extent.cx = 100;
             p.transform.extent.cy = 200;
             return WriteElement(p);
         },
         R"(
            <p:spPr>
              <a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="200"/></a:xfrm>
              <a:prstGeom prst="rect"><a:avLst/></a:prstGeom>
              <a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>
              <a:ln w="9525"/>
            </p:spPr>)"},
        {"no fill wins over a colour",
         [] {
             // The rule of the outline holds for the shape's own fill too: noFill beats a colour.
             ShapeProperties p;
             p.noFill = true;
             p.fill.color = 0xFF0000;
             return WriteElement(p);
         },
         R"(<p:spPr><a:noFill/></p:spPr>)"},
        {"each preset name",
         [] {
             std::string all;
             // Codes 0 to 5 in turn, which ties each number to its preset name.
             for (std::int32_t i = 0; i < 6; ++i) {
                 PresetGeometry g;
                 g.preset = static_cast<GeometryPreset>(i);
                 all += WriteElement(g);
             }
             return all;
         },
         R"(
            <a:prstGeom prst="cube"><a:avLst/></a:prstGeom>
            <a:prstGeom prst="diamond"><a:avLst/></a:prstGeom>
            <a:prstGeom prst="downArrow"><a:avLst/></a:prstGeom>
            <a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>
            <a:prstGeom prst="line"><a:avLst/></a:prstGeom>
            <a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)"},
    });
}

// Values outside the tables can only be made by a cast; the writers still never read past a
// table.
TEST(ShapeProperties, CodesOutsideTheirTablesWriteNoName) {
    // What a missing name leads to depends on the element: a geometry is dropped whole, a compound
    // attribute is left out, and a dash keeps its element without val.
    RunCases({
        // The preset name is required: no geometry at all.
        {"preset 6",
         [] {
             PresetGeometry g;
             // The presets end at 5, so this is the first code past the table.
             g.preset = static_cast<GeometryPreset>(6);
             return WriteElement(g);
         },
         ""},
        {"preset -2",
         [] {
             PresetGeometry g;
             g.preset = static_cast<GeometryPreset>(-2);
             return WriteElement(g);
         },
         ""},
        {"compound 5",
         [] {
             Outline o;
             o.compound = static_cast<CompoundLine>(5);
             // With a width set the a:ln has something to show, and its attributes prove that only
             // cmpd is missing.
             o.width = 1;
             return WriteElement(o);
         },
         R"(<a:ln w="1"/>)"},
        {"dash 11",
         [] {
             Outline o;
             // The dash is set, though to a code without a name, so a:prstDash is still expected.
             o.dash = static_cast<PresetDash>(11);
             return WriteElement(o);
         },
         "<a:ln><a:prstDash/></a:ln>"},
        {"dash -7",
         [] {
             Outline o;
             o.dash = static_cast<PresetDash>(-7);
             return WriteElement(o);
         },
         "<a:ln><a:prstDash/></a:ln>"},
    });
}

// Checks the lookup itself, without a writer around it.
TEST(NameAt, StaysInsideTheTable) {
    // The last entry, code 10; the next line takes the first, code 0. The two lines after that
    // step just past each end.
    EXPECT_STREQ(NameAt(PresetDashNames, PresetDash::kSystemDot), "sysDot");
    EXPECT_STREQ(NameAt(PresetDashNames, PresetDash::kDash), "dash");
    EXPECT_EQ(NameAt(PresetDashNames, static_cast<PresetDash>(11)), nullptr);
    EXPECT_EQ(NameAt(PresetDashNames, static_cast<PresetDash>(-1)), nullptr);
    // The extremes an enumerator can hold.
    using DashValue = std::underlying_type_t<PresetDash>;
    // The minimum would slip past a check of the upper bound alone, and the maximum past one of
    // the lower bound alone.
    EXPECT_EQ(NameAt(PresetDashNames, static_cast<PresetDash>(std::numeric_limits<DashValue>::min())), nullptr);
    EXPECT_EQ(NameAt(PresetDashNames, static_cast<PresetDash>(std::numeric_limits<DashValue>::max())), nullptr);
    // No value to look up gives null too, the same answer as a code outside the table.
    EXPECT_EQ(NameAt(PresetDashNames, std::optional<PresetDash>()), nullptr);
}

// Writing must leave the object as it was: a writer that used up or altered a field would give
// other XML the second time.
TEST(ShapeProperties, SecondWriteGivesTheSameXml) {
    ShapeProperties p;
    p.transform.offset.x = 1;
    p.geometry.preset = GeometryPreset::kLine;
    p.outline.dash = PresetDash::kDot;
    p.outline.fill.color = 0x123456;
    const std::string first = WriteElement(p);
    // Plain string equality here, since both texts come from the same writer and should match byte
    // for byte.
    EXPECT_EQ(WriteElement(p), first);
}

}  // namespace
}  // namespace pptx
