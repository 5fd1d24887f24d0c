/*
 * Fills in pictures and connection shapes field by field, writes them and compares the XML with
 * what is expected. Each type has a case where the part it depends on is unset and nothing at all
 * is written. The other cases set a few properties and expect the whole element, its non-visual
 * block before p:spPr. Every test builds its own object, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "element_xml.h"
#include "elements/connection_shape.h"
#include "elements/picture.h"

namespace pptx {
namespace {

using test::WriteElement;

// Geometry and a complete transform are set on purpose, so only the missing media number can
// explain the empty result.
TEST(Picture, WithoutMediaWritesNothing) {
    Picture picture;
    picture.id = 5;
    picture.properties.geometry.preset = GeometryPreset::kRect;
    picture.properties.transform.offset.x = 10;
    picture.properties.transform.extent.cx = 20;
    picture.properties.transform.extent.cy = 30;
    EXPECT_EQ(WriteElement(picture), "");
}

TEST(Picture, WithMediaAndOnlyThePresetWritesBlipAndGeometry) {
    Picture picture;
    picture.id = 3;
    picture.properties.geometry.preset = GeometryPreset::kRect;
    // The number becomes the relationship id: 1 is written as r:embed="prId1".
    picture.media.number = 1;
    EXPECT_WRITES(picture, R"(
        <p:pic>
          <p:nvPicPr>
            <p:cNvPr id="3" name=""/>
            <p:cNvPicPr/>
            <p:nvPr/>
          </p:nvPicPr>
          <p:blipFill>
            <a:blip r:embed="prId1"/>
            <a:stretch><a:fillRect/></a:stretch>
          </p:blipFill>
          <p:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>
        </p:pic>)");
}

// An id alone does not make a shape worth writing.
TEST(ConnectionShape, WithoutPropertiesWritesNothing) {
    ConnectionShape line;
    line.id = 4;
    EXPECT_EQ(WriteElement(line), "");
}

// The unset transform and outline leave no empty a:xfrm or a:ln behind.
TEST(ConnectionShape, WithOnlyTheLinePresetHoldsExactlyItsTwoChildren) {
    ConnectionShape line;
    line.id = 9;
    line.properties.geometry.preset = GeometryPreset::kLine;
    EXPECT_WRITES(line, R"(
        <p:cxnSp>
          <p:nvCxnSpPr>
            <p:cNvPr id="9" name=""/>
            <p:cNvCxnSpPr/>
            <p:nvPr/>
          </p:nvCxnSpPr>
          <p:spPr><a:prstGeom prst="line"><a:avLst/></a:prstGeom></p:spPr>
        </p:cxnSp>)");
}

TEST(ConnectionShape, RuleLineWithTransformAndOutline) {
    ConnectionShape line;
    line.id = 2;
    line.properties.geometry.preset = GeometryPreset::kLine;
    // Zero counts as a set value. If it were taken as unset, x would vanish, and so would the
    // whole a:ext, which needs both cx and cy.
    line.properties.transform.offset.x = 0;
    line.properties.transform.offset.y = 635;
    line.properties.transform.extent.cx = 6350;
    line.properties.transform.extent.cy = 0;
    line.properties.outline.width = 12700;
    line.properties.outline.compound = CompoundLine::kSingle;
    // Black is 0 and still a set colour, written with all six digits.
    line.properties.outline.fill.color = 0x000000;
    line.properties.outline.dash = PresetDash::kSolid;
    EXPECT_WRITES(line, R"(
        <p:cxnSp>
          <p:nvCxnSpPr><p:cNvPr id="2" name=""/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>
          <p:spPr>
            <a:xfrm><a:off x="0" y="635"/><a:ext cx="6350" cy="0"/></a:xfrm>
            <a:prstGeom prst="line"><a:avLst/></a:prstGeom>
            <a:ln w="12700" cmpd="sng">
              <a:solidFill><a:srgbClr val="000000"/></a:solidFill>
              <a:prstDash val="solid"/>
            </a:ln>
          </p:spPr>
        </p:cxnSp>)");
}

}  // namespace
}  // namespace pptx
