// Slides and their layouts, written into a package in memory and read back with an independent
// ZIP reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/connection_shape.h"
#include "elements/picture.h"
#include "elements/shape.h"
#include "elements/table.h"
#include "elements/text_run.h"
#include "package/io_target.h"
#include "package/opc_container.h"
#include "parts/package_assembly.h"
#include "parts/presentation.h"
#include "parts/slide.h"
#include "support/package_reader.h"
#include "support/schema.h"
#include "support/xml_compare.h"
#include "support/xml_doc.h"
#include "xml/markup_writer.h"
#include "xml/xml.h"

namespace pptx {
namespace {

using test::PackageReader;
using test::XmlDoc;

constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kLayoutType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";

// A package in memory that one test writes its parts into.
class Package {
public:
    // The image holds 1 << 22 = 4194304 bytes. The container writes into it, so image_ is declared
    // first: it is constructed before the container opens on it and destroyed after the container
    // is gone.
    Package() : image_(1u << 22), container_(package::OpcContainer::Open(image_, 0)) {}

    package::OpcContainer* container() { return container_.get(); }

    // A stored media part, as the presentation makes one for a picture's image bytes.
    MediaReference AddMedia(const char* bytes) {
        // Stores the bytes without the terminating zero and without making a picture element; the
        // caller puts the returned reference into a Picture itself.
        return presentation_.media.Store(*container_, reinterpret_cast<const unsigned char*>(bytes),
                                         std::char_traits<char>::length(bytes), 18);
    }
    // The presentation whose media store holds the media parts.
    PresentationMLPresentation* presentation() { return &presentation_; }

    // The archive has to be closed before its bytes are read, because a ZIP file ends with the
    // directory that readers start from. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value. No parts can be added afterwards, so a test needs a new
    // Package for another round.
    PackageReader Close() {
        EXPECT_TRUE(container_->Close());
        return PackageReader::FromBytes(std::string(reinterpret_cast<const char*>(image_.data()), image_.size()));
    }

private:
    package::MemoryImage image_;
    std::unique_ptr<package::OpcContainer> container_;
    PresentationMLPresentation presentation_;
};

// A null text leaves the body without any paragraph, which is what the tests call an empty box. An
// empty string is not the same: it would add a paragraph with one run.
std::unique_ptr<Shape> TextBox(const char* text) {
    auto shape = std::make_unique<Shape>();
    shape->properties.geometry.preset = GeometryPreset::kRect;
    shape->properties.transform.offset.x = 635;
    shape->properties.transform.offset.y = 1270;
    shape->properties.transform.extent.cx = 63500;
    shape->properties.transform.extent.cy = 12700;
    if (text != nullptr) {
        auto run = std::make_unique<TextRun>();
        run->text = text;
        shape->textBody.AppendParagraph().runs.push_back(std::move(run));
    }
    return shape;
}

// Completes and writes the slide as the presentation does (related from the package here) and
// reads the package back.
PackageReader WriteSlide(Package& package, PresentationMLSlide& slide) {
    // Completion comes first because it names the layout part and fills empty boxes, and the
    // writing step relies on both. The container is closed at the end, so this can be called once
    // per Package.
    slide.Complete();
    WriteSlideAndLayout(package.presentation(), *package.container(), slide, nullptr);
    return package.Close();
}

// The group properties that open the shape tree on slides and layouts alike. The group takes shape
// id 1, which is why elements on a slide start at 2.
constexpr const char* kGroup = R"(
      <p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>
      <p:grpSpPr>
        <a:xfrm>
          <a:off x="0" y="0"/>
          <a:ext cx="0" cy="0"/>
          <a:chOff x="0" y="0"/>
          <a:chExt cx="0" cy="0"/>
        </a:xfrm>
      </p:grpSpPr>)";
// Adjacent literals join into one string, so each declaration except the last ends in a space to
// keep the attributes apart.
constexpr const char* kNamespaces =
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")";
// The background expected on a layout, and on a slide that has no colour of its own.
constexpr const char* kSchemeBackground =
    R"(<p:bg><p:bgPr><a:solidFill><a:schemeClr val="bg1"><a:alpha val="100000"/></a:schemeClr></a:solidFill><a:effectLst/></p:bgPr></p:bg>)";

// The identifiers are computed from the slide number alone. The slide id is 255 + n, so slide 3
// gets 258 and slide 1000 gets 1255. The layout id is 2147483648 + n, so slide 3 gets 2147483651,
// beyond the range of a signed 32-bit integer.
TEST(Slide, IdentityFollowsFromTheSlideNumber) {
    struct IdentityCase {
        std::uint32_t n;
        const char *partName, *relationshipId, *slideId, *layoutId, *layoutRelationshipId;
    };
    const IdentityCase cases[] = {
        {1, "/ppt/slides/slide1.xml", "sId1", "256", "2147483649", "slId1"},
        {3, "/ppt/slides/slide3.xml", "sId3", "258", "2147483651", "slId3"},
        {1000, "/ppt/slides/slide1000.xml", "sId1000", "1255", "2147484648", "slId1000"},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.n);
        PresentationMLSlide slide(c.n);
        EXPECT_EQ(slide.partName, c.partName);
        EXPECT_EQ(slide.relationshipId, c.relationshipId);
        EXPECT_EQ(slide.slideId, c.slideId);
        EXPECT_EQ(slide.layoutId, c.layoutId);
        EXPECT_EQ(slide.layoutRelationshipId, c.layoutRelationshipId);
        EXPECT_STREQ(slide.contentType, "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
        EXPECT_EQ(slide.slideNumber, c.n);
        EXPECT_EQ(slide.nextShapeId, 2u);
        // The slide knows its layout's ids from the start, but the layout object itself stays
        // unnamed and unnumbered until the slide is completed.
        EXPECT_TRUE(slide.layout.partName.empty());
        EXPECT_EQ(slide.layout.layoutNumber, 0u);
    }
}

TEST(Slide, EmptySlideWritesBackgroundGroupAndItsLayout) {
    Package package;
    // Number 3 with no slides 1 and 2 shows that part names follow the slide's own number, not a
    // count of what is in the package.
    PresentationMLSlide slide(3);
    const PackageReader reader = WriteSlide(package, slide);

    // The slide and its layout share background and group; they differ in the root element and in
    // the name attribute, which the layout takes from the slide number.
    test::ExpectXmlEquals(reader.Read("ppt/slides/slide3.xml"), std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
        <p:sld )") + kNamespaces + R"(>
          <p:cSld>)" + kSchemeBackground + "<p:spTree>" + kGroup + R"(</p:spTree>
          </p:cSld>
          <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>
        </p:sld>
    )");
    test::ExpectXmlEquals(
        reader.Read("ppt/slideLayouts/slideLayout3.xml"), std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
        <p:sldLayout )") + kNamespaces + R"(>
          <p:cSld name="layout 3">)" + kSchemeBackground + "<p:spTree>" +
                                                              kGroup + R"(</p:spTree>
          </p:cSld>
          <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>
        </p:sldLayout>
    )");
    // These were empty after construction; completing and writing the slide filled them in.
    EXPECT_EQ(slide.layout.partName, "/ppt/slideLayouts/slideLayout3.xml");
    EXPECT_EQ(slide.layout.relationshipId, "slId3");
    EXPECT_NE(slide.layoutPart, nullptr);

    const XmlDoc rels(reader.Read("ppt/slides/_rels/slide3.xml.rels"));
    // Without pictures, the layout is the slide's one relationship. Its target is relative to the
    // folder of the slide part, hence the leading "../".
    EXPECT_EQ(rels.Count("/rel:Relationships/rel:Relationship"), 1);
    EXPECT_EQ(rels.String("//rel:Relationship/@Id"), "slId3");
    EXPECT_EQ(rels.String("//rel:Relationship/@Type"), kLayoutType);
    EXPECT_EQ(rels.String("//rel:Relationship/@Target"), "../slideLayouts/slideLayout3.xml");
}

TEST(Slide, PageColourReplacesTheSchemeBackgroundOnTheSlideOnly) {
    Package package;
    PresentationMLSlide slide(1);
    // Red sits in the high byte: 0xFF0000 is written as FF0000.
    slide.background.color = 0xFF0000;
    const PackageReader reader = WriteSlide(package, slide);
    const XmlDoc doc(reader.Read("ppt/slides/slide1.xml"));
    EXPECT_EQ(doc.String("/p:sld/p:cSld/p:bg/p:bgPr/a:solidFill/a:srgbClr/@val"), "FF0000");
    EXPECT_EQ(doc.Count("//a:schemeClr"), 0);
    // The layout does not inherit the page colour; it keeps the scheme colour bg1.
    const XmlDoc layout(reader.Read("ppt/slideLayouts/slideLayout1.xml"));
    EXPECT_EQ(layout.String("/p:sldLayout/p:cSld/p:bg/p:bgPr/a:solidFill/a:schemeClr/@val"), "bg1");
}

TEST(Slide, AppendingGivesIdsAndTracksTheCurrentTextBox) {
    PresentationMLSlide slide(1);
    auto* box = static_cast<Shape*>(slide.AppendElement(TextBox("a")));
    EXPECT_EQ(box->id, 2);
    EXPECT_EQ(slide.currentTextBox, box);
    auto* picture = static_cast<Picture*>(slide.AppendElement(std::make_unique<Picture>()));
    EXPECT_EQ(picture->id, 3);
    // Appending an element that is not a text box ends the current one, so text that arrives later
    // cannot land in a box underneath the picture.
    EXPECT_EQ(slide.currentTextBox, nullptr);
    auto* other = static_cast<Shape*>(slide.AppendElement(TextBox(nullptr)));
    // The second text box was current until this frame was appended, so the null check below tests
    // a real change.
    auto* frame = static_cast<GraphicFrame*>(slide.AppendElement(std::make_unique<GraphicFrame>()));
    EXPECT_EQ(frame->id, 5);
    EXPECT_EQ(slide.currentTextBox, nullptr);
    auto* line = static_cast<ConnectionShape*>(slide.AppendElement(std::make_unique<ConnectionShape>()));
    EXPECT_EQ(line->id, 6);
    EXPECT_EQ(other->id, 4);
    EXPECT_EQ(slide.nextShapeId, 7u);
    EXPECT_EQ(slide.shapes.size(), 5u);
}

TEST(Slide, RemoveShapeDestroysTheElementAndKeepsItsIdUsed) {
    PresentationMLSlide slide(1);
    Shape* first = slide.AppendElement(TextBox("a"));
    Shape* replaced = slide.AppendElement(TextBox(nullptr));
    ASSERT_EQ(slide.currentTextBox, replaced);
    // This destroys the element, so the pointer must not be used again. The current text box
    // becomes null; it does not fall back to the earlier box.
    slide.RemoveShape(replaced);
    EXPECT_EQ(slide.currentTextBox, nullptr);
    EXPECT_EQ(slide.shapes.size(), 1u);
    EXPECT_EQ(slide.shapes.front().get(), first);

    // This shape lives on the stack and the slide does not own it. An attempt to destroy it would
    // be fatal, so removal has to look it up among the slide's own shapes first.
    Shape stranger;
    slide.RemoveShape(&stranger);  // not on the slide: nothing happens
    slide.RemoveShape(nullptr);
    EXPECT_EQ(slide.shapes.size(), 1u);

    auto* next = static_cast<Shape*>(slide.AppendElement(TextBox("b")));
    EXPECT_EQ(next->id, 4) << "the removed element's id 3 is not reused";
    slide.RemoveShape(first);  // not the last one; the current text box stays
    EXPECT_EQ(slide.currentTextBox, next);
    ASSERT_EQ(slide.shapes.size(), 1u);
    EXPECT_EQ(slide.shapes.front().get(), next);
}

// Everything that can be on a slide, in an order that the two passes rearrange.
struct BusySlide {
    // Slide number 2 makes the part names slide2.xml and slideLayout2.xml. The pointers below
    // refer to elements owned by the slide.
    PresentationMLSlide slide{2};
    Shape* withText = nullptr;
    Shape* empty = nullptr;
    Picture* picture = nullptr;

    // The number beside each element is the shape id it receives. The elements go in mixed on
    // purpose, so that the order of writing differs from the order of appending.
    explicit BusySlide(Package& package) {
        withText = static_cast<Shape*>(slide.AppendElement(TextBox("above & beyond")));  // 2

        auto frame = std::make_unique<GraphicFrame>();  // 3
        frame->transform.offset.x = 0;
        frame->transform.offset.y = 0;
        frame->transform.extent.cx = 200000;
        frame->transform.extent.cy = 300000;
        // One column of 200000 and one row of 300000 match the extent of the frame, giving a table
        // with a single cell.
        frame->table.AddGridColumn(200000);
        Row* row = frame->table.AddRow();
        row->height = 300000;
        row->AddCell();
        slide.AppendElement(std::move(frame));

        empty = static_cast<Shape*>(slide.AppendElement(TextBox(nullptr)));  // 4
        // The box has a fill but no text, so it has something to show although its body holds no
        // paragraph.
        empty->properties.fill.color = 0x00FF00;

        auto picture = std::make_unique<Picture>();  // 5
        picture->properties.geometry.preset = GeometryPreset::kRect;
        // The media comes from the same package that the slide is written to, so the picture's
        // relationship has a part to point at.
        picture->media = package.AddMedia("PNG");
        // The local variable hides the member of the same name, hence this->. The local is null
        // after the move; the member keeps the address.
        this->picture = static_cast<Picture*>(slide.AppendElement(std::move(picture)));

        auto missing = std::make_unique<Picture>();  // 6: its image never arrived
        missing->properties.geometry.preset = GeometryPreset::kRect;
        slide.AppendElement(std::move(missing));

        auto line = std::make_unique<ConnectionShape>();  // 7
        line->properties.geometry.preset = GeometryPreset::kLine;
        line->properties.outline.width = 12700;
        slide.AppendElement(std::move(line));

        slide.AppendElement(TextBox("replaced"));  // 8
        // Id 8 is used up and its element is gone, as when a text box is replaced while the slide
        // is being built.
        slide.RemoveShape(slide.shapes.back().get());
    }
};

// The first pass writes the empty box 4 and the picture 5, the second writes 2, 3 and 7. Number 6
// is left out because it has no image, and number 8 was removed. Later elements are drawn on top,
// so the order also decides what covers what.
TEST(Slide, WritesPicturesAndEmptyBoxesFirstThenEverythingElse) {
    Package package;
    BusySlide busy(package);
    const PackageReader reader = WriteSlide(package, busy.slide);
    const XmlDoc doc(reader.Read("ppt/slides/slide2.xml"));
    // The two wildcard steps reach the ids of the elements but not the group's own id 1, which
    // sits one level higher.
    EXPECT_EQ(doc.Strings("/p:sld/p:cSld/p:spTree/*/*/p:cNvPr/@id"),
              (std::vector<std::string>{"4", "5", "2", "3", "7"}));
    std::vector<std::string> kinds;
    for (xmlNodePtr node : doc.Nodes("/p:sld/p:cSld/p:spTree/*"))
        kinds.emplace_back(reinterpret_cast<const char*>(node->name));
    EXPECT_EQ(kinds, (std::vector<std::string>{"nvGrpSpPr", "grpSpPr", "sp", "pic", "sp", "graphicFrame", "cxnSp"}));
    // The empty box comes first and shows a single space: completion gave it a paragraph, and
    // paragraphAdded records that. The box that had text is left as it was, and the ampersand
    // comes back unescaped.
    EXPECT_EQ(doc.Strings("//p:sp/p:txBody//a:t"), (std::vector<std::string>{" ", "above & beyond"}));
    EXPECT_TRUE(busy.empty->paragraphAdded);
    EXPECT_FALSE(busy.withText->paragraphAdded);

    const XmlDoc rels(reader.Read("ppt/slides/_rels/slide2.xml.rels"));
    // One relationship for the picture and one for the layout; the picture without an image adds
    // none.
    EXPECT_EQ(rels.Count("//rel:Relationship"), 2);
    EXPECT_EQ(rels.String("//rel:Relationship[@Id='prId1']/@Type"), kImageType);
    EXPECT_EQ(rels.String("//rel:Relationship[@Id='prId1']/@Target"), "../media/image1.png");
    EXPECT_EQ(rels.String("//rel:Relationship[@Id='slId2']/@Target"), "../slideLayouts/slideLayout2.xml");
}

// A streamed part's markup in memory.
class StringSink final : public xml::DocumentSink {
public:
    // Returning the full size tells the writer that every byte was taken.
    std::size_t Write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return size;
    }
    void Close() override {}
    std::string bytes;
};

// Runs the markup step alone, so a part can be written repeatedly and the results compared as
// bytes. Finish has to come before the bytes are read, since the document is complete only then.
std::string StreamMarkup(PresentationMLPart& part, package::OpcContainer* container) {
    StringSink sink;
    xml::MarkupWriter writer(sink);
    part.WriteMarkup(nullptr, container, nullptr, writer.Begin(part.MarkupRoot(), {}));
    EXPECT_TRUE(writer.Finish());
    return sink.bytes;
}

// Writing is a function of the model: writing the slide's markup changes nothing of it, so a
// second write gives the same bytes, and what the package needs beyond the calls comes from
// the completion alone.
TEST(Slide, WritingTheMarkupChangesNothingOfTheModel) {
    Package package;
    BusySlide busy(package);
    const auto build = [&busy, &package] { return StreamMarkup(busy.slide, package.container()); };
    // Written before Complete, so the empty box still has no paragraph and the layout has no name.
    // The checks that follow show that writing did not supply either of them.
    const std::string incomplete = build();
    EXPECT_EQ(build(), incomplete);
    EXPECT_FALSE(busy.empty->paragraphAdded);
    EXPECT_TRUE(busy.empty->textBody.paragraphs.empty());
    EXPECT_TRUE(busy.slide.layout.partName.empty());
    EXPECT_EQ(busy.empty->placeholderIndex, Shape::kFirstPlaceholderIndex);

    // Completion is the step that changes the model: it adds the paragraph, moves the empty box
    // from the first placeholder index to the next, and names the layout. The markup differs from
    // before for that reason, and is stable again afterwards.
    busy.slide.Complete();
    const std::string complete = build();
    EXPECT_NE(complete, incomplete);
    EXPECT_EQ(build(), complete);
    EXPECT_EQ(busy.empty->placeholderIndex, Shape::kFirstPlaceholderIndex + 1);
    EXPECT_EQ(busy.slide.layout.partName, "/ppt/slideLayouts/slideLayout2.xml");
    // Completing twice must not add a second paragraph or move the index again; WriteSlide depends
    // on this when a test has already completed the slide.
    busy.slide.Complete();
    EXPECT_EQ(build(), complete) << "completing again changes nothing";

    // The layout keeps the markup of the one text box with text; the slide written with it is
    // the same, and so is the layout written again.
    const std::string layout = StreamMarkup(busy.slide.layout, package.container());
    // The lookup takes a position and a shape, and both have to match: the right shape at position
    // 1 and the wrong shape at position 0 both give null.
    ASSERT_NE(busy.slide.layout.ShownMarkup(0, busy.withText), nullptr) << "the text box with text";
    EXPECT_EQ(busy.slide.layout.ShownMarkup(0, busy.empty), nullptr);
    EXPECT_EQ(busy.slide.layout.ShownMarkup(1, busy.withText), nullptr);
    // The view does not own its characters, so it is used only before ReleaseShownMarkup is called
    // further down.
    const std::string_view shown = *busy.slide.layout.ShownMarkup(0, busy.withText);
    EXPECT_TRUE(shown.starts_with("<p:sp>") && shown.ends_with("</p:sp>")) << shown;
    EXPECT_NE(layout.find(shown), std::string::npos);
    EXPECT_NE(complete.find(shown), std::string::npos);
    // Earlier calls wrote the slide with no markup kept by the layout. Now it is kept, and the
    // bytes must not depend on that.
    EXPECT_EQ(build(), complete) << "the slide with the layout's markup";
    EXPECT_EQ(StreamMarkup(busy.slide.layout, package.container()), layout);
    busy.slide.layout.ReleaseShownMarkup();
    EXPECT_EQ(busy.slide.layout.ShownMarkup(0, busy.withText), nullptr);
}

TEST(Slide, LayoutRepeatsOnlyTheTextBoxesWithTextAndWithTheSameXml) {
    Package package;
    BusySlide busy(package);
    const PackageReader reader = WriteSlide(package, busy.slide);
    const XmlDoc slide(reader.Read("ppt/slides/slide2.xml"));
    const XmlDoc layout(reader.Read("ppt/slideLayouts/slideLayout2.xml"));

    // The three children are nvGrpSpPr, grpSpPr and the shape with text. The empty box, the
    // picture, the table and the line do not appear on the layout.
    EXPECT_EQ(layout.Count("/p:sldLayout/p:cSld/p:spTree/*"), 3) << "group properties and one shape";
    const std::vector<xmlNodePtr> onLayout = layout.Nodes("/p:sldLayout/p:cSld/p:spTree/p:sp");
    // Selects the text box by its id, since the slide also holds the empty box as a p:sp element.
    const std::vector<xmlNodePtr> onSlide = slide.Nodes("/p:sld/p:cSld/p:spTree/p:sp[p:nvSpPr/p:cNvPr/@id='2']");
    ASSERT_EQ(onLayout.size(), 1u);
    ASSERT_EQ(onSlide.size(), 1u);
    EXPECT_EQ(test::SerializeNode(onLayout[0]), test::SerializeNode(onSlide[0]));
    // The layout refers to two shapes of the slide although it writes just one of them, so this
    // count is not the number of shapes in its markup.
    EXPECT_EQ(busy.slide.layout.slideShapes.size(), 2u);
}

// The layout keeps a text box's markup for the slide up to a limit; a larger box is written
// again by the slide. Either way the slide and its layout show the box with the same bytes.
TEST(Slide, ALargeTextBoxIsWrittenAgainWithTheSameBytes) {
    // One size lies well under the limit and the other just over it. The text also gets a suffix
    // with an ampersand, so escaping is covered on both paths.
    for (const std::size_t size : {std::size_t{100}, PresentationMLSlideLayout::kShownLimit + 1}) {
        SCOPED_TRACE(size);
        // A new package for each size, because WriteSlide closes the one it is given.
        Package package;
        PresentationMLSlide slide(1);
        const std::string text = std::string(size, 'x') + " & the end";
        Shape* small = slide.AppendElement(TextBox("small"));
        Shape* large = slide.AppendElement(TextBox(text.c_str()));
        slide.Complete();
        // The layout is written directly here so that the markup it kept can be inspected before
        // anything releases it.
        const std::string layout = StreamMarkup(slide.layout, package.container());
        EXPECT_NE(slide.layout.ShownMarkup(0, small), nullptr);
        // One expectation serves both sizes: the markup is kept for the short text and missing for
        // the long one.
        EXPECT_EQ(slide.layout.ShownMarkup(1, large) != nullptr, size < PresentationMLSlideLayout::kShownLimit);
        // Dropping the kept markup makes WriteSlide start afresh, so the layout is truly written a
        // second time and can be compared with the first.
        slide.layout.ReleaseShownMarkup();

        const PackageReader reader = WriteSlide(package, slide);
        const std::string onSlide = reader.Read("ppt/slides/slide1.xml");
        const std::string onLayout = reader.Read("ppt/slideLayouts/slideLayout1.xml");
        // The closing bracket in the search text matters: it keeps p:spTree and p:spPr from
        // matching.
        const std::size_t at = onLayout.find("<p:sp>");
        // The 7 is the length of the closing tag, so the cut includes it.
        const std::size_t end = onLayout.rfind("</p:sp>") + 7;
        ASSERT_NE(at, std::string::npos);
        // Both boxes have text and nothing else is on the slide, so they stand side by side in
        // both parts and can be compared as one piece.
        const std::string boxes = onLayout.substr(at, end - at);
        EXPECT_GT(boxes.size(), size);
        EXPECT_NE(onSlide.find(boxes), std::string::npos) << "the slide shows the layout's boxes byte for byte";
        EXPECT_NE(layout.find(boxes), std::string::npos) << "the layout written again";
    }
}

// Sets many properties at once, because the schema fixes the order of child elements and a wrong
// order shows only when several of them are present together.
TEST(Slide, SlideAndLayoutPartsValidate) {
    Package package;
    BusySlide busy(package);
    // Added to the box that already has text, so the new paragraph is written on the layout as
    // well and both parts are validated with it.
    Paragraph& paragraph = busy.withText->textBody.AppendParagraph();
    paragraph.properties.alignment = Alignment::kEnd;
    paragraph.properties.rtl = true;
    paragraph.properties.autoNumberType = NumberingScheme::kArabicPeriod;
    paragraph.properties.startAt = 4;
    paragraph.properties.bulletFont = "Arial";
    paragraph.properties.lineSpacingPoints = 1300.0;
    paragraph.properties.spaceBefore = 120.0;
    paragraph.properties.leftMargin = 457200.0;
    paragraph.properties.indent = -228600.0;
    // The codes are cast straight to Alignment and also spread the stops: 0 gives position 914400,
    // 2 gives 2743200, 3 gives 3657600 and 5 gives 5486400, in ascending order.
    for (std::int32_t code : {0, 2, 3, 5}) {
        Tab tab;
        tab.alignment = static_cast<Alignment>(code);
        tab.position = 914400 * (code + 1);
        paragraph.properties.AppendTab(tab);
    }
    auto run = std::make_unique<TextRun>();
    // The tab character lies inside the run's text, next to the tab stops set on the paragraph.
    run->text = "x\ty";
    run->size = 1800;
    run->underline = Underline::kSingle;
    run->strike = true;
    run->baseline = -25000;
    run->spacing = 0;
    run->fill.color = 0x123456;
    run->panose = "020B0604020202020204";
    run->pitchFamily = 34;
    paragraph.runs.push_back(std::move(run));
    // A line break goes into the same list as text runs, so its place in the list is its place in
    // the paragraph.
    paragraph.runs.push_back(std::make_unique<LineBreak>());

    const PackageReader reader = WriteSlide(package, busy.slide);
    EXPECT_TRUE(test::PartIsValid("ppt/slides/slide2.xml", reader.Read("ppt/slides/slide2.xml")));
    EXPECT_TRUE(
        test::PartIsValid("ppt/slideLayouts/slideLayout2.xml", reader.Read("ppt/slideLayouts/slideLayout2.xml")));
}

TEST(SlideLayout, RelationshipNeedsASourcePart) {
    Package package;
    PresentationMLSlideLayout layout;
    // Set by hand because no slide completes this layout.
    layout.relationshipId = "slId1";
    package::OpcPart* master = package.container()->FindOrCreatePart("ppt/slideMasters/slideMaster1.xml");
    package::OpcPart* target = package.container()->FindOrCreatePart("ppt/slideLayouts/slideLayout1.xml");
    // Without a source part the call adds no relationship; with the master as source, the next
    // call adds one. The target is the same in both, so the source alone makes the difference.
    layout.AddRelationship(nullptr, package.container(), nullptr, target);
    layout.AddRelationship(nullptr, package.container(), master, target);
    const PackageReader reader = package.Close();
    // The package-level relationship part may be absent altogether; if it exists, it must hold no
    // entry from the call without a source.
    if (reader.Has("_rels/.rels")) {
        EXPECT_EQ(XmlDoc(reader.Read("_rels/.rels")).Count("//rel:Relationship"), 0);
    }
    const XmlDoc rels(reader.Read("ppt/slideMasters/_rels/slideMaster1.xml.rels"));
    EXPECT_EQ(rels.Count("//rel:Relationship"), 1);
    EXPECT_EQ(rels.String("//rel:Relationship/@Id"), "slId1");
    EXPECT_EQ(rels.String("//rel:Relationship/@Type"), kLayoutType);
    // The target is written relative to the folder of the master, the source part, and not from
    // the package root.
    EXPECT_EQ(rels.String("//rel:Relationship/@Target"), "../slideLayouts/slideLayout1.xml");
}

}  // namespace
}  // namespace pptx
