// Pictures and rule lines through the exported calls.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api_test_util.h"
#include "support/package_check.h"
#include "support/xml_compare.h"

namespace pptx::test {
namespace {

// Byte i is seed + 7 * i modulo 256, so Bytes(n, 1) starts 1, 8, 15. Different seeds differ from
// the first byte on, while the same seed with a larger n only appends: Bytes(301, 1) begins with
// all of Bytes(300, 1).
std::vector<unsigned char> Bytes(std::size_t n, unsigned char seed) {
    std::vector<unsigned char> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
    return b;
}

// The numbers are in the unit of the calls, 635 EMU each in the written XML: a width of 1440 comes
// out as 914400 and one of 720 as 457200.
_PICTUREFORMAT Placement(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    _PICTUREFORMAT p{};
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    return p;
}

// The engine's protocol for one picture.
void Picture(_PICTUREFORMAT where, std::vector<unsigned char> bytes, IMF_FORMAT format) {
    // The box gets the picture's own rectangle and is opened first, because the picture takes the
    // place of the innermost open entry. AddPicture must come before the stream, which is ignored
    // while a text box or a slide is innermost.
    _BOX box = Box(where.left, where.top, where.width, where.height);
    AddTextBox(&box);
    AddPicture(&where);
    // An empty vector may return any pointer from data(), so the case without bytes passes a
    // definite null with length 0.
    AddPictureStream(bytes.empty() ? nullptr : bytes.data(), bytes.size(), format);
    AddTextBoxFinished();
}

// Position and length are fixed, so every expected shape starts at x 457200 and y 914400 and is
// 914400 long. The horizontal flag decides whether that length ends up in cx or in cy; the other
// extent is 0.
_RuleLine Rule(std::int32_t style, std::int32_t thickness, std::uint32_t color, std::int32_t horizontal) {
    _RuleLine r{};
    r.lineStyle = style;
    r.thickness = thickness;
    r.lineColor = color;
    r.horizontal = horizontal;
    r.left = 720;
    r.top = 1440;
    r.length = 1440;
    return r;
}

using PictureTest = ApiTest;

// Pictures are numbered through the whole document, not per slide: slide 1 uses prId1, and slide 2
// goes on with prId2 and prId3. The picture without bytes takes no number, or the BMP would be
// image3.
TEST_F(PictureTest, MediaPartsContentTypesAndRelationshipsAcrossSlides) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    Picture(Placement(0, 0, 1440, 1440), Bytes(100, 1), IMF_FORMAT_PNG);
    Picture(Placement(0, 0, 1440, 1440), {}, IMF_FORMAT_PNG);  // no bytes: no number, no trace
    ExitSection();
    AddSection(&page);
    Picture(Placement(0, 0, 1440, 1440), Bytes(200, 2), IMF_FORMAT_BMP);
    // The number 7 is cast to the enum to see which type such a value gets: the part is expected
    // as image3.jpg with the type image/jpeg.
    Picture(Placement(0, 0, 1440, 1440), Bytes(300, 3), static_cast<IMF_FORMAT>(7));
    ExitSection();
    PackageReader package = Generate();
    EXPECT_TRUE(PackageIsValid(package.Bytes()));

    // The length is passed because the data holds a zero byte: at index 73, 1 + 7 * 73 is 512,
    // which is 0 modulo 256. A string built from the pointer alone would end there.
    EXPECT_EQ(package.Read("ppt/media/image1.png"),
              std::string(reinterpret_cast<const char*>(Bytes(100, 1).data()), 100));
    EXPECT_EQ(package.Read("ppt/media/image2.bmp").size(), 200u);
    EXPECT_EQ(package.Read("ppt/media/image3.jpg").size(), 300u);
    EXPECT_FALSE(package.Has("ppt/media/image4.png"));
    XmlDoc types = Part(package, "[Content_Types].xml");
    for (auto [part, type] :
         {std::pair{"/ppt/media/image1.png", "image/png"}, std::pair{"/ppt/media/image2.bmp", "image/bmp"},
          std::pair{"/ppt/media/image3.jpg", "image/jpeg"}}) {
        EXPECT_EQ(types.String(std::string("/ct:Types/ct:Override[@PartName='") + part + "']/@ContentType"), type);
    }
    XmlDoc slide1 = Part(package, "ppt/slides/slide1.xml");
    EXPECT_EQ(slide1.Strings("//p:pic/p:blipFill/a:blip/@r:embed"), std::vector<std::string>{"prId1"});
    XmlDoc slide2 = Part(package, "ppt/slides/slide2.xml");
    EXPECT_EQ(slide2.Strings("//p:pic/p:blipFill/a:blip/@r:embed"), (std::vector<std::string>{"prId2", "prId3"}));
    XmlDoc rels = Part(package, "ppt/slides/_rels/slide2.xml.rels");
    EXPECT_EQ(rels.String("//rel:Relationship[@Id='prId3']/@Target"), "../media/image3.jpg");
    // The picture replaced its text box: ids 2 (box) and 3 (picture without bytes) are gone.
    EXPECT_EQ(slide1.Strings("//p:cNvPr/@id"), (std::vector<std::string>{"1", "3"}));
}

// What each picture of a slide shows: the bytes of the media part its blip names through the
// slide's relationships, in drawing order; and the slide's image relationship ids.
struct SlideImages {
    // One entry for each p:pic in drawing order, repeats included, so it can be compared directly
    // with the list of pictures sent.
    std::vector<std::string> shown;
    // Kept in the order of the relationship part. A picture repeated on the slide adds no second
    // id while media are shared, so this list can be shorter than the one above.
    std::vector<std::string> relationshipIds;
};

// Follows the same path as a reader of the package: r:embed of the blip, the relationship with
// that id, its target, the media part. Comparing the bytes at the end of that path finds a picture
// linked to the wrong part, which comparing names would miss.
SlideImages ImagesOf(const PackageReader& package, int slideNumber) {
    const std::string slide = "ppt/slides/slide" + std::to_string(slideNumber) + ".xml";
    const std::string relsName = "ppt/slides/_rels/slide" + std::to_string(slideNumber) + ".xml.rels";
    SlideImages images;
    XmlDoc rels = Part(package, relsName);
    // XPath 1.0 has no function that tests the end of a string. Starting at length - 5 takes the
    // last six characters, which is the length of "/image", so layout and other relationships are
    // left out.
    images.relationshipIds =
        rels.Strings("//rel:Relationship[substring(@Type, string-length(@Type) - 5) = '/image']/@Id");
    for (const std::string& id : Part(package, slide).Strings("//p:pic/p:blipFill/a:blip/@r:embed")) {
        const std::string target = rels.String("//rel:Relationship[@Id='" + id + "']/@Target");
        // Targets are relative to the slide part: "../media/image3.jpg" seen from
        // ppt/slides/slide2.xml means ppt/media/image3.jpg.
        const std::optional<std::string> media = ResolveTarget(slide, target);
        // A broken link leaves a marker instead of being skipped. The later pictures keep their
        // positions, and the comparison with the expected bytes fails.
        images.shown.push_back(media && package.Has(*media) ? package.Read(*media) : "unresolved " + id);
    }
    return images;
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The same three slides are written under each setting. With sharing, a media part belongs to one
// pair of bytes and format: the ten pictures with bytes make five parts, as a occurs both as PNG
// and as JPEG. Without sharing, each of the ten gets its own part and relationship.
TEST_F(PictureTest, IdenticalImagesShareOneMediaPartAndEverySlideShowsItsOwn) {
    // d is a plus one more byte, so a comparison that stopped at the shorter length would take the
    // two for the same image.
    const std::vector<unsigned char> a = Bytes(300, 1), b = Bytes(300, 2), c = Bytes(5000, 3), d = Bytes(301, 1);
    struct Placed {
        // Null stands for a picture sent without bytes, which must leave neither a media part nor
        // an entry among the shown pictures.
        const std::vector<unsigned char>* bytes;
        IMF_FORMAT format;
    };
    // Repeats within a slide and across slides; the same bytes as another format; a prefix of
    // another image's bytes; a deflated BMP; no bytes at all.
    const std::vector<std::vector<Placed>> slides = {
        {{&a, IMF_FORMAT_PNG}, {&b, IMF_FORMAT_PNG}, {&a, IMF_FORMAT_PNG}, {&a, IMF_FORMAT_JPEG}, {&c, IMF_FORMAT_BMP}},
        {{&b, IMF_FORMAT_PNG}, {&c, IMF_FORMAT_BMP}, {&d, IMF_FORMAT_PNG}, {nullptr, IMF_FORMAT_PNG}},
        {{&a, IMF_FORMAT_PNG}, {&a, IMF_FORMAT_PNG}},
    };
    // The settings may change how the package stores the images, never what a slide shows, so the
    // expected bytes come from the slides and are not part of a case.
    struct Case {
        std::string settings;
        std::vector<std::string> mediaParts;  // in the order of arrival
        // One list for each slide. With sharing, slide 1 has five pictures but four ids, as its
        // third picture reuses prId1, and slide 3 needs just prId1 for both of its pictures.
        std::vector<std::vector<std::string>> relationshipIds;
    };
    // Recording the calls, the recorder finds each picture's digest and hands it to the call
    // (the bytes are copied anew for every call: the same address may come back with other
    // bytes).
    const std::string record = "Global.OOXMLRecordCalls=" + testing::TempDir() + "picture-test-calls\n";
    // Empty settings and OOXMLShareMedia=1 expect the same result, so sharing is the default.
    // Recording the calls must not change the outcome either, with sharing on or off.
    const Case cases[] = {
        {"",
         {"image1.png", "image2.png", "image3.jpg", "image4.bmp", "image5.png"},
         {{"prId1", "prId2", "prId3", "prId4"}, {"prId2", "prId4", "prId5"}, {"prId1"}}},
        {record,
         {"image1.png", "image2.png", "image3.jpg", "image4.bmp", "image5.png"},
         {{"prId1", "prId2", "prId3", "prId4"}, {"prId2", "prId4", "prId5"}, {"prId1"}}},
        {record + "Global.OOXMLShareMedia=0\n",
         {"image1.png", "image2.png", "image3.png", "image4.jpg", "image5.bmp", "image6.png", "image7.bmp",
          "image8.png", "image9.png", "image10.png"},
         {{"prId1", "prId2", "prId3", "prId4", "prId5"}, {"prId6", "prId7", "prId8"}, {"prId9", "prId10"}}},
        {"Global.OOXMLShareMedia=1\n",
         {"image1.png", "image2.png", "image3.jpg", "image4.bmp", "image5.png"},
         {{"prId1", "prId2", "prId3", "prId4"}, {"prId2", "prId4", "prId5"}, {"prId1"}}},
        {"Global.OOXMLShareMedia=0\n",
         {"image1.png", "image2.png", "image3.png", "image4.jpg", "image5.bmp", "image6.png", "image7.bmp",
          "image8.png", "image9.png", "image10.png"},
         {{"prId1", "prId2", "prId3", "prId4", "prId5"}, {"prId6", "prId7", "prId8"}, {"prId9", "prId10"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.settings);
        // Set before Create, so that the whole document is written under this case's settings, and
        // scoped to one pass of the loop, so that the next case starts without them.
        ScopedSettings settings(k.settings);
        Create();
        _SECTIONFORMAT page = Page();
        for (const std::vector<Placed>& slide : slides) {
            AddSection(&page);
            std::int32_t left = 0;
            for (const Placed& placed : slide) {
                Picture(Placement(left, 720, 1440, 1440), placed.bytes ? *placed.bytes : std::vector<unsigned char>{},
                        placed.format);
                left += 1440;
            }
            ExitSection();
        }
        PackageReader package = Generate();
        EXPECT_TRUE(PackageIsValid(package.Bytes()));

        std::vector<std::string> media;
        for (const std::string& name : package.NamesInDirectoryOrder())
            if (name.rfind("ppt/media/", 0) == 0) media.push_back(name.substr(10));
        // Both lists are sorted as text, where image10.png comes before image2.png. The order is
        // odd but the same on both sides, so the check is about which parts exist and not about
        // their place in the package.
        std::sort(media.begin(), media.end());
        std::vector<std::string> expected = k.mediaParts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(media, expected);

        for (std::size_t n = 0; n < slides.size(); ++n) {
            SCOPED_TRACE("slide " + std::to_string(n + 1));
            std::vector<std::string> want;
            for (const Placed& placed : slides[n])
                if (placed.bytes != nullptr) want.push_back(Text(*placed.bytes));
            const SlideImages got = ImagesOf(package, static_cast<int>(n + 1));
            // Compared inside EXPECT_TRUE, which prints no operands, so that a failure does not
            // put thousands of raw bytes in the log.
            EXPECT_TRUE(got.shown == want) << "a picture shows other bytes than it was given";
            EXPECT_EQ(got.relationshipIds, k.relationshipIds[n]);
        }
    }
}

// The first two children of p:spTree are the group's own properties, so the first drawn object is
// child 3. The picture is sent after the text but stands before it in the tree, and therefore
// behind it on the slide.
TEST_F(PictureTest, PictureGeometryAndDrawingOrder) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    AddTextBoxWithText(Box(720, 720, 4000, 800), {u"text before the picture"});
    Picture(Placement(1440, 2880, 1440, 720), Bytes(64, 9), IMF_FORMAT_PNG);
    ExitSection();
    XmlDoc slide = Part(Generate(), "ppt/slides/slide1.xml");
    EXPECT_EQ(slide.String("name(/p:sld/p:cSld/p:spTree/*[3])"), "p:pic");
    EXPECT_EQ(slide.String("name(/p:sld/p:cSld/p:spTree/*[4])"), "p:sp");
    // The id 4 follows from the count: 1 for the tree, 2 for the text box, 3 for the box that the
    // picture replaced. The offset is 1440 * 635 = 914400 and 2880 * 635 = 1828800.
    EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("//p:pic")[0]),
                          R"(<p:pic>
                               <p:nvPicPr><p:cNvPr id="4" name=""/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>
                               <p:blipFill><a:blip r:embed="prId1"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>
                               <p:spPr>
                                 <a:xfrm><a:off x="914400" y="1828800"/><a:ext cx="914400" cy="457200"/></a:xfrm>
                                 <a:prstGeom prst="rect"><a:avLst/></a:prstGeom>
                               </p:spPr>
                             </p:pic>)"));
}

// Sends the bytes in three states, none of which has a picture waiting for them. The calls must
// neither fail nor leave a media part, and the document must still be generated.
TEST_F(PictureTest, StreamWithoutAnOpenPictureIsIgnored) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    auto bytes = Bytes(10, 0);
    AddPictureStream(bytes.data(), bytes.size(), IMF_FORMAT_PNG);  // the slide is innermost
    _BOX box = Box(0, 0, 100, 100);
    AddTextBox(&box);
    AddPictureStream(bytes.data(), bytes.size(), IMF_FORMAT_PNG);  // a text box is innermost
    AddTextBoxFinished();
    ExitSection();
    AddPictureStream(bytes.data(), bytes.size(), IMF_FORMAT_PNG);  // nothing open
    PackageReader package = Generate();
    for (const auto& name : package.NamesInDirectoryOrder())
        EXPECT_EQ(name.find("ppt/media/"), std::string::npos) << name;
}

// Without a text box around it, the picture replaces the innermost entry all the same, and here
// that is the section itself. The next box then has no slide to go to and raises the error.
TEST_F(PictureTest, PictureOnTheSlideReplacesTheSlideEntry) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    _PICTUREFORMAT where = Placement(0, 0, 1440, 1440);
    AddPicture(&where);  // sent straight into the section
    auto bytes = Bytes(10, 0);
    AddPictureStream(bytes.data(), bytes.size(), IMF_FORMAT_PNG);
    _BOX box = Box(0, 0, 100, 100);
    EXPECT_ZATERR(AddTextBox(&box));  // the section's entry became a placeholder
}

// A thickness is multiplied by 635 as well: 20 gives w="12700" and 15 gives 9525. Colours carry
// red in the lowest byte, so 0x000000FF becomes FF0000. Style 4 is written as a double line, 5 as
// dashes, 6 as dots, and 2 without a compound or dash setting.
TEST_F(PictureTest, RuleLines) {
    struct Case {
        _RuleLine line;
        std::string xml;
    } cases[] = {
        {Rule(3, 20, PPTXEXPORT_LINE_BLACK, 1),
         R"(<p:spPr><a:xfrm><a:off x="457200" y="914400"/><a:ext cx="914400" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>
              <a:ln w="12700" cmpd="sng"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr>)"},
        {Rule(4, 0, 0xFF000002u, 0),
         R"(<p:spPr><a:xfrm><a:off x="457200" y="914400"/><a:ext cx="0" cy="914400"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>
              <a:ln w="0" cmpd="dbl"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:ln></p:spPr>)"},
        {Rule(5, 15, 0x000000FFu, 1),
         R"(<p:spPr><a:xfrm><a:off x="457200" y="914400"/><a:ext cx="914400" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>
              <a:ln w="9525"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:prstDash val="sysDash"/></a:ln></p:spPr>)"},
        {Rule(6, 15, 0x00FF0000u, 1),
         R"(<p:spPr><a:xfrm><a:off x="457200" y="914400"/><a:ext cx="914400" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>
              <a:ln w="9525"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill><a:prstDash val="sysDot"/></a:ln></p:spPr>)"},
        {Rule(2, 15, 0, 1),
         R"(<p:spPr><a:xfrm><a:off x="457200" y="914400"/><a:ext cx="914400" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom>
              <a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr>)"},
    };
    for (Case& c : cases) {
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        AddRuleLine(&c.line);
        ExitSection();
        PackageReader package = Generate();
        EXPECT_TRUE(PackageIsValid(package.Bytes()));
        XmlDoc slide = Part(package, "ppt/slides/slide1.xml");
        // The two children are the non-visual properties and p:spPr. A third, such as a p:style,
        // could bring in theme formatting that the comparison of p:spPr below would not see.
        EXPECT_EQ(slide.Count("//p:cxnSp/*"), 2);
        EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("//p:cxnSp/p:spPr")[0]), c.xml)) << c.line.lineStyle;
    }
}

// Each failing call is given a document of its own through a new Create, so that no error depends
// on what the one before it left behind.
TEST_F(PictureTest, PicturesAndRulesNeedACurrentSlide) {
    Create();
    _PICTUREFORMAT where = Placement(0, 0, 10, 10);
    EXPECT_ZATERR(AddPicture(&where));
    Create();
    _RuleLine rule = Rule(1, 10, 0, 1);
    EXPECT_ZATERR(AddRuleLine(&rule));
    Create();
    EXPECT_ZATERR(AddRuleLine(nullptr));
}

// CreateOOXMLDocument reports the unwritable path by returning false, and the calls up to
// AddPicture still pass. The error is raised at the stream call, the first that has media bytes to
// store.
TEST_F(PictureTest, PictureWithoutPackageFailsWhenItsBytesArrive) {
    EXPECT_FALSE(CreateOOXMLDocument(u"/nonexistent-pptxexport-dir/x.pptx", 0));
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    _BOX box = Box(0, 0, 100, 100);
    AddTextBox(&box);
    _PICTUREFORMAT where = Placement(0, 0, 10, 10);
    AddPicture(&where);
    auto bytes = Bytes(10, 0);
    EXPECT_ZATERR(AddPictureStream(bytes.data(), bytes.size(), IMF_FORMAT_PNG));
}

}  // namespace
}  // namespace pptx::test
