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

}  // namespace
}  // namespace pptx::test
