/*
 * Checks how a Shape becomes XML and how completion fills in missing text. Each completion case
 * builds a fresh box, writes it untouched, completes it and writes it again, so the two steps are
 * seen apart: completing may change the model, writing may not. Expected XML is indented for
 * reading and goes through SameXml, while repeated writes in these cases are compared as plain
 * strings. The last test writes a box whose text needs no completion.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "element_xml.h"
#include "elements/shape.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

using test::SameXml;
using test::WriteElement;

// A text box as AddTextBox makes it: the "rect" preset, nothing else.
std::unique_ptr<Shape> Box() {
    auto shape = std::make_unique<Shape>();
    shape->id = 2;
    shape->properties.geometry.preset = GeometryPreset::kRect;
    return shape;
}

// The paragraph owns the run. The returned reference names the heap object, so it stays valid when
// later runs are added; it is taken before the move because the pointer is null afterwards.
TextRun& AddRun(Paragraph& paragraph, const char* text) {
    auto run = std::make_unique<TextRun>();
    run->text = text;
    TextRun& ref = *run;
    paragraph.runs.push_back(std::move(run));
    return ref;
}

// Together with kBoxEnd this surrounds the paragraphs of a completion case. The id and preset
// repeat what Box sets, so a change there needs the same change here.
constexpr const char* kBoxStart = R"(
    <p:sp>
      <p:nvSpPr>
        <p:cNvPr id="2" name=""/>
        <p:cNvSpPr/>
        <p:nvPr><p:ph type="body" idx="10"/></p:nvPr>
      </p:nvSpPr>
      <p:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>
      <p:txBody>
        <a:bodyPr vert="horz" anchor="t"/>
        <a:lstStyle/>)";
constexpr const char* kBoxEnd = R"(
      </p:txBody>
    </p:sp>)";

TEST(Shape, WithoutPropertiesWritesNothing) {
    Shape shape;
    AddRun(shape.textBody.AppendParagraph(), "text");
    EXPECT_EQ(WriteElement(shape), "");
    EXPECT_EQ(shape.textBody.paragraphs.front().runs.size(), 1u) << "nothing is completed";
    EXPECT_FALSE(shape.paragraphAdded);
}

// The flag serves twice: as the expected state of the shape and to choose whether the expected XML
// keeps its p:ph element.
struct CompletionCase {
    const char* name;
    std::function<void(Shape&)> fill;
    bool paragraphAdded;
    const char* paragraphs;  // the XML inside "p:txBody" after "a:lstStyle"
};

TEST(Shape, CompletionGivesTheTextItLacksOnceAndWritingChangesNothing) {
    const std::vector<CompletionCase> cases = {
        {"no paragraph gets one with a space run", [](Shape&) {}, true,
         R"(<a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t> </a:t></a:r></a:p>)"},
        {"one paragraph with only a line break gets a space run after it",
         [](Shape& s) { s.textBody.AppendParagraph().runs.push_back(std::make_unique<LineBreak>()); }, false,
         R"(<a:p><a:pPr/><a:br/><a:r><a:rPr lang="en-US"/><a:t> </a:t></a:r></a:p>)"},
        {"first run empty, second with text: the first gets the space",
         [](Shape& s) {
             Paragraph& p = s.textBody.AppendParagraph();
             // Bold marks this run, so b="1" in the result proves that the space went into the
             // existing run and not into a new one.
             AddRun(p, "").bold = true;
             AddRun(p, "x");
         },
         false,
         R"(<a:p><a:pPr/>
              <a:r><a:rPr lang="en-US" b="1"/><a:t> </a:t></a:r>
              <a:r><a:rPr lang="en-US"/><a:t>x</a:t></a:r>
            </a:p>)"},
        {"first text run found after a line break",
         [](Shape& s) {
             Paragraph& p = s.textBody.AppendParagraph();
             p.runs.push_back(std::make_unique<LineBreak>());
             AddRun(p, "y");
         },
         false, R"(<a:p><a:pPr/><a:br/><a:r><a:rPr lang="en-US"/><a:t>y</a:t></a:r></a:p>)"},
        {"two empty paragraphs are unchanged",
         [](Shape& s) {
             // The a:t elements stay empty because they belong to the default run that the writer
             // supplies; completion would have put a space there.
             s.textBody.AppendParagraph();
             s.textBody.AppendParagraph();
         },
         false,
         R"(<a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t/></a:r></a:p>
            <a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t/></a:r></a:p>)"},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Shape> shape = Box();
        c.fill(*shape);
        const std::size_t paragraphs = shape->textBody.paragraphs.size();
        // Written as const here and as mutable below. Both must give the same text, which also
        // shows that the first write left nothing behind.
        const std::string incomplete = WriteElement(std::as_const(*shape));
        EXPECT_EQ(shape->textBody.paragraphs.size(), paragraphs) << "writing adds nothing";
        EXPECT_FALSE(shape->paragraphAdded);
        EXPECT_EQ(WriteElement(*shape), incomplete);

        shape->Complete();
        const std::string first = WriteElement(*shape);
        // A box that received its paragraph is a plain shape: its layout does not repeat it.
        std::string start = kBoxStart;
        if (c.paragraphAdded) {
            const std::string ph = R"(<p:nvPr><p:ph type="body" idx="10"/></p:nvPr>)";
            // If find returned npos, replace would throw std::out_of_range, so the searched text
            // must match kBoxStart character for character.
            start.replace(start.find(ph), ph.size(), "<p:nvPr/>");
        }
        EXPECT_TRUE(SameXml(start + c.paragraphs + kBoxEnd, first));
        EXPECT_EQ(shape->paragraphAdded, c.paragraphAdded);
        // By now a box that began without a paragraph has one with a space run. The second call
        // must not take that for the caller's own text and clear the flag.
        shape->Complete();
        EXPECT_EQ(WriteElement(*shape), first) << "second completion";
        EXPECT_EQ(shape->paragraphAdded, c.paragraphAdded);
    }
}

TEST(Shape, TypicalTextBoxInFull) {
    std::unique_ptr<Shape> shape = Box();
    shape->id = 12;
    ShapeProperties& p = shape->properties;
    p.transform.offset.x = 635000;
    p.transform.offset.y = 1270000;
    p.transform.extent.cx = 3175000;
    p.transform.extent.cy = 635000;
    p.noFill = true;
    p.outline.noFill = true;
    // Zero is a value and is written as lIns="0" and so on; the completion cases set no insets and
    // expect a bodyPr without them.
    shape->textBody.leftInset = 0;
    shape->textBody.topInset = 0;
    shape->textBody.rightInset = 0;
    shape->textBody.bottomInset = 0;
    Paragraph& first = shape->textBody.AppendParagraph();
    first.properties.alignment = Alignment::kCenter;
    TextRun& run = AddRun(first, "Title & more");
    run.size = 2400;
    run.bold = true;
    Paragraph& second = shape->textBody.AppendParagraph();
    second.properties.rtl = true;
    second.properties.alignment = Alignment::kStart;
    AddRun(second, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    const std::string expected = R"(
        <p:sp>
          <p:nvSpPr>
            <p:cNvPr id="12" name=""/>
            <p:cNvSpPr/>
            <p:nvPr><p:ph type="body" idx="10"/></p:nvPr>
          </p:nvSpPr>
          <p:spPr>
            <a:xfrm><a:off x="635000" y="1270000"/><a:ext cx="3175000" cy="635000"/></a:xfrm>
            <a:prstGeom prst="rect"><a:avLst/></a:prstGeom>
            <a:noFill/>
            <a:ln><a:noFill/></a:ln>
          </p:spPr>
          <p:txBody>
            <a:bodyPr vert="horz" lIns="0" tIns="0" rIns="0" bIns="0" anchor="t"/>
            <a:lstStyle/>
            <a:p>
              <a:pPr algn="ctr"/>
              <a:r><a:rPr lang="en-US" sz="2400" b="1"/><a:t>Title &amp; more</a:t></a:r>
            </a:p>
            <a:p>
              <a:pPr rtl="1" algn="r"/>
              <a:r><a:rPr lang="en-US"/><a:t>שלום</a:t></a:r>
            </a:p>
          </p:txBody>
        </p:sp>)";
    EXPECT_TRUE(SameXml(expected, WriteElement(*shape)));
    // With rtl set, kStart is written as r. If that exchange were stored in the paragraph, the
    // second write would turn it back and show l.
    EXPECT_TRUE(SameXml(expected, WriteElement(*shape))) << "second write";
}

}  // namespace
}  // namespace pptx
