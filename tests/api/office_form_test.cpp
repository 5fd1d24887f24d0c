// Structures that office software reads more strictly than the schemas: backgrounds, media
// types and placeholders, as whole packages written through the exported calls.
#include <string>
#include <vector>

#include "api_test_util.h"
#include "support/package_check.h"

namespace pptx::test {
namespace {

using OfficeFormTest = ApiTest;

// The slide, layout and master parts of a package, in directory order.
std::vector<std::string> SlideLikeParts(const PackageReader& package) {
    std::vector<std::string> names;
    for (const std::string& name : package.NamesInDirectoryOrder()) {
        const bool slideLike = name.rfind("ppt/slides/slide", 0) == 0 || name.rfind("ppt/slideLayouts/slide", 0) == 0 ||
                               name.rfind("ppt/slideMasters/slide", 0) == 0;
        if (slideLike && name.find("/_rels/") == std::string::npos) names.push_back(name);
    }
    return names;
}

// Every background (slides with and without a page colour, their layouts, the master) holds its
// fill and then an empty effect list, and nothing else.
TEST_F(OfficeFormTest, EveryBackgroundHasItsFillThenAnEmptyEffectList) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);  // scheme background
    ExitSection();
    AddSection(&page);
    SetPageColor(0x00336699u);  // a page colour
    ExitSection();
    const PackageReader package = Generate();
    EXPECT_TRUE(PackageIsValid(package.Bytes()));

    const std::vector<std::string> parts = SlideLikeParts(package);
    ASSERT_EQ(parts.size(), 5u);  // two slides, two layouts, the master
    for (const std::string& name : parts) {
        SCOPED_TRACE(name);
        const XmlDoc doc = Part(package, name);
        EXPECT_EQ(doc.Count("/*/p:cSld/p:bg/p:bgPr/*"), 2);
        EXPECT_EQ(doc.String("name(/*/p:cSld/p:bg/p:bgPr/*[1])"), "a:solidFill");
        EXPECT_EQ(doc.String("name(/*/p:cSld/p:bg/p:bgPr/*[2])"), "a:effectLst");
        EXPECT_EQ(doc.Count("/*/p:cSld/p:bg/p:bgPr/a:effectLst/node() | /*/p:cSld/p:bg/p:bgPr/a:effectLst/@*"), 0);
    }
    EXPECT_EQ(Part(package, "ppt/slides/slide2.xml").String("//p:bgPr/a:solidFill/a:srgbClr/@val"), "996633");
}

// Every placeholder of a slide has one of the same type and index on the slide's layout, so that
// nothing loses what it inherits when office software applies the layout again: boxes with
// text, a box that received no text (a coloured background), a box announcing a table, one
// announcing a picture.
TEST_F(OfficeFormTest, EverySlidePlaceholderHasItsCounterpartOnTheLayout) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    _BOX background = Box(0, 0, 12240, 600);
    background.fillColor = 0x00E0E0E0u;
    AddTextBox(&background);
    AddTextBoxFinished();
    AddTextBoxWithText(Box(720, 720, 5000, 1000), {u"with text"});
    _BOX empty = Box(720, 2000, 5000, 1000);
    AddTextBox(&empty);
    AddTextBoxFinished();
    _BOX tableBox = Box(720, 4000, 5000, 1000);
    AddTextBox(&tableBox);
    std::int32_t widths[] = {2000};
    _TABLEFORMAT table{};
    table.columnCount = 1;
    table.columnWidths = widths;
    AddTable(&table);
    ExitTable();
    AddTextBoxFinished();
    AddTextBoxWithText(Box(720, 6000, 5000, 1000), {u"more", u"text"});
    ExitSection();
    const PackageReader package = Generate();
    EXPECT_TRUE(PackageIsValid(package.Bytes()));

    const XmlDoc slide = Part(package, "ppt/slides/slide1.xml");
    const XmlDoc layout = Part(package, "ppt/slideLayouts/slideLayout1.xml");
    EXPECT_EQ(slide.Count("//p:sp"), 4);
    const std::vector<std::string> indices = slide.Strings("//p:ph/@idx");
    EXPECT_EQ(indices.size(), 2u);  // the boxes with text
    for (const std::string& idx : indices) {
        SCOPED_TRACE("idx " + idx);
        const std::string type = slide.String("//p:ph[@idx='" + idx + "']/@type");
        EXPECT_EQ(layout.Count("//p:ph[@idx='" + idx + "' and @type='" + type + "']"), 1);
    }
    // The boxes without text are plain shapes, with their fill.
    EXPECT_EQ(slide.Count("//p:sp[not(p:nvSpPr/p:nvPr/p:ph)]"), 2);
    EXPECT_EQ(slide.String("//p:sp[not(p:nvSpPr/p:nvPr/p:ph)]/p:spPr/a:solidFill/a:srgbClr/@val"), "E0E0E0");
}

}  // namespace
}  // namespace pptx::test
