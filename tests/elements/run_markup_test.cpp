// The markup a paragraph writes for its runs against the nodes a run writes, serialised by
// libxml2: the same bytes for every property, every character that escaping treats apart and
// text outside ASCII; and the texts and styles that runs share.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include "element_xml.h"
#include "elements/shared_text.h"
#include "elements/text_body.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

using test::WriteElement;

// Every byte that XML allows below 0x80, then multi-byte UTF-8.
std::string AwkwardText() {
    std::string text = "\t\n\r";
    for (int c = 0x20; c < 0x80; ++c) text += static_cast<char>(c);
    return text +
           "caf\xC3\xA9 \xE2\x80\x9C"
           "draft\xE2\x80\x9D \xF0\x9F\x98\x80 ]]> &amp; \"'";
}

struct RunCase {
    const char* name;
    std::function<void(TextRun&)> set;
};

std::vector<RunCase> RunCases() {
    return {
        {"nothing set", [](TextRun&) {}},
        {"text only", [](TextRun& r) { r.text = "plain words "; }},
        {"awkward text", [](TextRun& r) { r.text = AwkwardText(); }},
        {"every flag and number",
         [](TextRun& r) {
             r.text = "x";
             r.size = 1200;
             r.bold = true;
             r.italic = true;
             r.strike = true;
             r.baseline = -25000;
             r.spacing = -400000;
             r.fill.color = 0xFFAB12CDu;
             r.underline = Underline::kDotted;
         }},
        {"zero spacing and baseline",
         [](TextRun& r) {
             r.spacing = 0;
             r.baseline = 0;
         }},
        {"underline outside the table", [](TextRun& r) { r.underline = static_cast<Underline>(9); }},
        {"colour only", [](TextRun& r) { r.fill.color = 0; }},
        {"font with pitch family and PANOSE",
         [](TextRun& r) {
             r.typeface = "Times New Roman";
             r.pitchFamily = 18;
             r.panose = "02020603050405020304";
             r.fill.color = 0x00FF00;
         }},
        {"pitch family extremes",
         [](TextRun& r) {
             r.typeface = "F";
             r.pitchFamily = -128;
         }},
        {"PANOSE without a face", [](TextRun& r) { r.panose = "0"; }},
        {"awkward font and language",
         [](TextRun& r) {
             r.typeface = AwkwardText();
             r.language = "x\"<&>\t\n\r-\xC3\xA9";
             r.panose = "\"&";
         }},
        {"pitch family without a font", [](TextRun& r) { r.pitchFamily = 34; }},
    };
}

// The paragraph's markup for its runs, without the paragraph's own tags.
std::string RunsOf(Paragraph& paragraph) {
    const std::string xml = WriteElement(paragraph);
    const std::string start = "<a:p><a:pPr/>";
    const std::string end = "</a:p>";
    EXPECT_EQ(xml.compare(0, start.size(), start), 0) << xml;
    EXPECT_GE(xml.size(), start.size() + end.size()) << xml;
    return xml.substr(start.size(), xml.size() - start.size() - end.size());
}

TEST(RunMarkup, IsTheSerialisedNodesOfEveryRun) {
    for (const RunCase& c : RunCases()) {
        SCOPED_TRACE(c.name);
        TextRun run;
        c.set(run);
        const std::string nodes = WriteElement(run);

        Paragraph paragraph;
        paragraph.runs.AppendStyled(SharedRunStyle(run), run.text);
        EXPECT_EQ(RunsOf(paragraph), nodes);
    }
}

TEST(RunMarkup, RunsBreaksAndWholeElementsKeepTheirOrder) {
    std::string expected;
    Paragraph paragraph;
    for (const RunCase& c : RunCases()) {
        TextRun run;
        c.set(run);
        expected += WriteElement(run);
        paragraph.runs.AppendStyled(SharedRunStyle(run), run.text);
        expected += "<a:br/>";
        paragraph.runs.AppendLineBreak();
    }
    auto end = std::make_unique<EndParaTextRun>();
    end->size = 100;
    expected += WriteElement(*end);
    paragraph.runs.push_back(std::move(end));
    TextRun last;
    last.text = "after & the element";
    expected += WriteElement(last);
    paragraph.runs.AppendStyled(SharedRunStyle(last), last.text);

    const std::string markup = RunsOf(paragraph);
    EXPECT_EQ(markup, expected);

    // A parser reads the texts back as they were given.
    const std::string xml = "<a:p xmlns:a=\"urn:a\">" + markup + "</a:p>";
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> texts;
    for (xmlNodePtr r = xmlDocGetRootElement(doc.get())->children; r != nullptr; r = r->next) {
        if (!xmlStrEqual(r->name, BAD_CAST "r")) continue;
        xmlChar* content = xmlNodeGetContent(r->last);
        texts.emplace_back(reinterpret_cast<const char*>(content));
        xmlFree(content);
    }
    ASSERT_EQ(texts.size(), RunCases().size() + 1);
    EXPECT_EQ(texts[2], AwkwardText());
    EXPECT_EQ(texts.back(), "after & the element");
}

// Several hundred kilobytes of markup are written in pieces: the pieces join without a seam.
TEST(RunMarkup, ALongParagraphIsTheSameInPieces) {
    TextRun style;
    style.typeface = "Arial";
    style.bold = true;
    Paragraph paragraph;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        TextRun run = style;
        run.text = "word " + std::to_string(i) + " & \xC3\xA9 ";
        expected += WriteElement(run);
        paragraph.runs.AppendStyled(SharedRunStyle(style), run.text);
        if (i % 7 == 0) {
            expected += "<a:br/>";
            paragraph.runs.AppendLineBreak();
        }
    }
    ASSERT_GT(expected.size(), 300000u);
    EXPECT_TRUE(RunsOf(paragraph) == expected);
}

TEST(RunList, FirstTextIsTheFirstRunsOrANewRun) {
    Paragraph withBreak;
    withBreak.runs.AppendLineBreak();
    TextRun style;
    withBreak.runs.AppendStyled(SharedRunStyle(style), "two");
    EXPECT_EQ(withBreak.runs.FirstText(), "two");

    Paragraph onlyBreak;
    onlyBreak.runs.AppendLineBreak();
    onlyBreak.runs.FirstText() = " ";
    ASSERT_EQ(onlyBreak.runs.size(), 2u);
    EXPECT_EQ(RunsOf(onlyBreak), R"(<a:br/><a:r><a:rPr lang="en-US"/><a:t> </a:t></a:r>)");

    Paragraph whole;
    auto run = std::make_unique<TextRun>();
    run->text = "kept";
    whole.runs.push_back(std::move(run));
    EXPECT_EQ(whole.runs.FirstText(), "kept");

    Paragraph empty;
    empty.runs.AppendStyled(SharedRunStyle(), "no style");  // nothing is added
    EXPECT_TRUE(empty.runs.empty());
}

TEST(SharedText, CopiesShareAndEmptyHoldsNothing) {
    SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(SharedText("").empty());

    SharedText a("Arial");
    SharedText b = a;
    EXPECT_TRUE(b.SharesWith(a));
    EXPECT_EQ(b, "Arial");
    b = b;  // NOLINT: assignment to itself keeps the text
    EXPECT_EQ(b, "Arial");
    SharedText c("Arial");
    EXPECT_FALSE(c.SharesWith(a)) << "equal texts made apart are apart";
    a = SharedText("Calibri");
    EXPECT_EQ(b, "Arial") << "changing one holder leaves the other";
    SharedText moved = std::move(b);
    EXPECT_EQ(moved, "Arial");
    EXPECT_EQ(std::string(moved.c_str(), moved.size()), "Arial");
}

TEST(RunStyleTable, RunsWithTheSamePropertiesShareOneStyle) {
    RunStyleTable table;
    TextRun arial;
    arial.typeface = "Arial";
    arial.size = 1200;
    arial.text = "one";
    TextRun again = arial;
    again.typeface = std::string("Arial");  // equal, not shared
    again.text = "two";
    TextRun bold = arial;
    bold.bold = true;

    const SharedRunStyle first = table.Share(arial);
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(table.Share(again).get(), first.get()) << "texts do not count";
    EXPECT_NE(table.Share(bold).get(), first.get());
    EXPECT_TRUE(first.get()->text.empty()) << "a style holds no text";

    // Beyond its capacity the table starts afresh; the styles given out stay as they were.
    for (std::size_t i = 0; i <= RunStyleTable::kCapacity; ++i) {
        TextRun r;
        r.size = static_cast<std::int32_t>(i + 1);
        EXPECT_EQ(table.Share(r).get()->size, r.size);
    }
    EXPECT_EQ(first.get()->typeface, "Arial");
    EXPECT_EQ(first.get()->size, 1200);

    SharedRunStyle copy = first;
    copy = copy;  // NOLINT: assignment to itself keeps the style
    EXPECT_EQ(copy.get(), first.get());
}

}  // namespace
}  // namespace pptx
