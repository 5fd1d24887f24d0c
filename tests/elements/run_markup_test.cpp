// The markup of runs against the reference: the nodes of the same run built with libxml2 and
// serialised by it, the same bytes for every property, every character that escaping treats
// apart and text outside ASCII; and the texts and styles that runs share.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include "element_xml.h"
#include "elements/run_markup.h"
#include "elements/shared_text.h"
#include "elements/text_body.h"
#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/scripts.h"
#include "xml/sentinels.h"
#include "xml/text_node.h"
#include "xml/markup_writer.h"
#include "xml/xml.h"

namespace pptx {
namespace {

using test::WriteElement;
using test::WriteNodes;

// The reference: "a:r" as libxml2 nodes, serialised by libxml2.
std::string RunNodes(const RunStyle& s, std::string_view text) {
    return WriteNodes([&](xmlNodePtr parent) {
        xmlNodePtr run = xml::AddChild(parent, "a:r");
        xmlNodePtr rPr = xml::AddChild(run, "a:rPr");
        xml::SetAttr(rPr, "lang", s.language.empty() ? "en-US" : s.language.c_str());
        if (s.size != kUnset) xml::SetIntAttr(rPr, "sz", s.size);
        if (s.bold) xml::SetAttr(rPr, "b", "1");
        if (s.italic) xml::SetAttr(rPr, "i", "1");
        if (const char* name = NameAt(UnderlineNames, s.underline)) xml::SetAttr(rPr, "u", name);
        if (s.strike) xml::SetAttr(rPr, "strike", "sngStrike");
        if (s.baseline != kUnset) xml::SetIntAttr(rPr, "baseline", s.baseline);
        if (s.spacing != kUnsetWide) xml::SetIntAttr(rPr, "spc", s.spacing);
        if (s.fill.IsSet()) {
            xml::SetAttr(xml::AddChild(xml::AddChild(rPr, "a:solidFill"), "a:srgbClr"), "val",
                         platform::FormatHex6(s.fill.color & 0xFFFFFFu));
        }
        const auto font = [&](const char* name) {
            xmlNodePtr node = xml::AddChild(rPr, name);
            xml::SetAttr(node, "typeface", s.typeface.c_str());
            if (const std::int32_t value = PitchFamilyValue(s.pitchFamily); value != kUnset) {
                xml::SetIntAttr(node, "pitchFamily", value);
            }
            if (!s.panose.empty()) xml::SetAttr(node, "panose", s.panose.c_str());
        };
        if (!s.typeface.empty() || !s.panose.empty()) font("a:latin");
        if (!s.typeface.empty()) {
            const platform::TextScripts scripts = platform::ScriptsOf(text);
            if (scripts.eastAsian) font("a:ea");
            if (scripts.complexScript) font("a:cs");
        }
        xml::SetText(xml::AddChild(run, "a:t"), text);
    });
}

std::string RunNodes(const TextRun& run) {
    return RunNodes(run, run.text.view());
}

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
        {"East Asian text with a face",
         [](TextRun& r) {
             r.typeface = "MS Mincho";
             r.pitchFamily = 49;
             r.text = "\xE6\x97\xA5\xE6\x9C\xAC & x";
         }},
        {"complex-script text with a face and a colour",
         [](TextRun& r) {
             r.typeface = "Arial";
             r.panose = "020B0604020202020204";
             r.fill.color = 0x102030;
             r.text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
         }},
        {"both with an awkward face",
         [](TextRun& r) {
             r.typeface = "a\"<&>";
             r.text = "\xE6\x97\xA5 \xD8\xB1";
         }},
        {"East Asian text without a face", [](TextRun& r) { r.text = "\xE6\x97\xA5"; }},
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
        const std::string nodes = RunNodes(run);
        EXPECT_EQ(WriteElement(run), nodes) << "a run given whole";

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
        expected += RunNodes(run);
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
    expected += RunNodes(last);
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
        expected += RunNodes(run);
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

// Text reaches libxml2 in nodes it can count in an int (xml/text_node.h), in the parts still
// built as libxml2 documents. The limit is a gibibyte; a test sets a few bytes instead, so that
// the same code cuts a text of kilobytes as it cuts one of gigabytes: the serialised bytes stay
// those of one node, and no node passes the limit.
class TextNodeLimit : public testing::Test {
protected:
    void TearDown() override { xml::SetTextNodeLimitForTests(0); }
};

// The longest text node under the element that write() appended last, and how many there are.
struct Nodes {
    std::string xml;
    std::size_t longest = 0;
    std::size_t count = 0;
};

void Measure(xmlNodePtr node, Nodes& out) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            out.longest = std::max(out.longest, static_cast<std::size_t>(xmlStrlen(child->content)));
            ++out.count;
        }
        Measure(child, out);
    }
}

Nodes WriteMeasured(const std::function<void(xmlNodePtr root)>& write) {
    Nodes nodes;
    nodes.xml = test::WriteNodes([&](xmlNodePtr root) {
        write(root);
        Measure(root, nodes);
    });
    return nodes;
}

// "&" and "<" grow fivefold and fourfold when escaped; "é" and the emoji are two and four bytes.
std::string LongText(std::size_t repeats) {
    std::string text;
    for (std::size_t i = 0; i < repeats; ++i) text += "a&b<\xC3\xA9\xF0\x9F\x98\x80 ";
    return text;
}

TEST_F(TextNodeLimit, TextIsCutIntoNodesThatWriteTheSameBytes) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::size_t repeats;
    };
    const Case cases[] = {
        {"one byte", 1, 40},    {"two bytes", 2, 40},      {"three bytes", 3, 40},
        {"five bytes", 5, 400}, {"a kibibyte", 1024, 400}, {"beyond a markup piece", 5, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = LongText(c.repeats);
        std::string markup;
        AppendRunMarkup(markup, RunStyle{}, text);
        // Text escaped by libxml2, and markup written as it is.
        const auto escaped = [&](xmlNodePtr root) { xml::SetText(xml::AddChild(root, "a:t"), text); };
        const auto raw = [&](xmlNodePtr root) { xml::AddRawMarkup(xml::AddChild(root, "a:p"), markup); };

        xml::SetTextNodeLimitForTests(0);
        const Nodes whole = WriteMeasured(escaped);
        const Nodes wholeRaw = WriteMeasured(raw);
        xml::SetTextNodeLimitForTests(c.limit);
        const Nodes cut = WriteMeasured(escaped);
        const Nodes cutRaw = WriteMeasured(raw);

        EXPECT_EQ(whole.count, 1u);
        EXPECT_TRUE(cut.xml == whole.xml) << "escaped text changed when cut";
        EXPECT_TRUE(cutRaw.xml == wholeRaw.xml) << "markup changed when cut";
        EXPECT_TRUE(wholeRaw.xml == "<a:p>" + markup + "</a:p>");
        // One UTF-8 sequence (at most four bytes) goes whole into a node below its length.
        const std::size_t most = std::max<std::size_t>(c.limit, 4);
        EXPECT_LE(cut.longest, most);
        EXPECT_LE(cutRaw.longest, most);
        EXPECT_GT(cut.count, text.size() / most);
        EXPECT_GE(cutRaw.count, markup.size() / most);
    }
}

// What a streamed part hands its stream, write by write.
class CountingSink final : public xml::DocumentSink {
public:
    std::size_t Write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        largest = std::max(largest, size);
        ++writes;
        return size;
    }
    void Close() override {}
    std::string bytes;
    std::size_t largest = 0;
    std::size_t writes = 0;
};

// A run's text longer than a markup piece is escaped a piece at a time, and the writer hands
// its buffer on whenever it holds a block: neither the paragraph's markup nor the part is held
// whole, however long the run.
TEST(RunMarkup, ALongRunIsHandedOnInPieces) {
    TextRun run;
    run.typeface = "MS Mincho";
    // 330,000 bytes (escaped, about 480,000), and at the end an ideograph and a Hebrew letter,
    // which give the run its East Asian and complex-script faces.
    run.text = LongText(30000) + "\xE6\x97\xA5\xD7\xA9";
    Paragraph paragraph;
    paragraph.runs.AppendStyled(SharedRunStyle(run), run.text);
    paragraph.runs.AppendStyled(SharedRunStyle(run), "short");

    CountingSink sink;
    xml::MarkupWriter writer(sink);
    paragraph.WriteXml(writer.Begin("root", {}));
    ASSERT_TRUE(writer.Finish());
    const std::string xml = test::WriteMarkup([&](xml::Node root) { paragraph.WriteXml(root); });
    EXPECT_TRUE(sink.bytes.find(xml) != std::string::npos);
    EXPECT_TRUE(xml == "<a:p><a:pPr/>" + RunNodes(run) + RunNodes(run, "short") + "</a:p>");
    EXPECT_EQ(xml.substr(0, xml.find("<a:t>")),
              R"(<a:p><a:pPr/><a:r><a:rPr lang="en-US"><a:latin typeface="MS Mincho"/><a:ea typeface="MS Mincho"/>)"
              R"(<a:cs typeface="MS Mincho"/></a:rPr>)");
    EXPECT_LE(sink.largest, 2 * xml::MarkupWriter::kBlock) << "one write of " << sink.largest << " bytes";
    EXPECT_GE(sink.writes, xml.size() / (2 * xml::MarkupWriter::kBlock));
}

TEST(TextNodePieces, EndBetweenUtf8Sequences) {
    struct Case {
        const char* text;
        std::size_t limit;
        std::size_t end;
    };
    const Case cases[] = {
        {"", 3, 0},
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"a\xC3\xA9z", 2, 1},          // not between the two bytes of é
        {"\xC3\xA9z", 1, 2},           // a limit below one sequence takes the sequence
        {"\xF0\x9F\x98\x80z", 2, 4},   // four bytes
        {"ab\xF0\x9F\x98\x80", 5, 2},  // backs off to the sequence's start
        {"\x80\x80x", 1, 2},           // stray continuation bytes go with the byte before them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xml::PieceEnd(c.text, c.limit), c.end);
    }
}

// One change of each field of the style, in the order of the struct.
std::vector<RunCase> OneFieldChanged() {
    return {
        {"language", [](TextRun& r) { r.language = "de-DE"; }},
        {"typeface", [](TextRun& r) { r.typeface = "Arial"; }},
        {"panose", [](TextRun& r) { r.panose = "020B0604020202020204"; }},
        {"fill", [](TextRun& r) { r.fill.color = 0x00FF00; }},
        {"size", [](TextRun& r) { r.size = 1200; }},
        {"spacing", [](TextRun& r) { r.spacing = 0; }},
        {"baseline", [](TextRun& r) { r.baseline = 30000; }},
        {"pitchFamily", [](TextRun& r) { r.pitchFamily = 34; }},
        {"bold", [](TextRun& r) { r.bold = true; }},
        {"italic", [](TextRun& r) { r.italic = true; }},
        {"strike", [](TextRun& r) { r.strike = true; }},
        {"underline", [](TextRun& r) { r.underline = Underline::kSingle; }},
    };
}

// A field that equality or the hash left out would merge two styles that are written apart.
TEST(RunStyleTable, EveryFieldKeepsStylesApart) {
    const std::vector<RunCase> cases = OneFieldChanged();
    ASSERT_EQ(cases.size(), FieldCount<RunStyle>()) << "a new field of RunStyle needs its case here";
    RunStyleTable table;
    TextRun base;
    base.typeface = "Times New Roman";
    const SharedRunStyle plain = table.Share(base);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextRun changed = base;
        c.set(changed);
        EXPECT_FALSE(changed == base);
        EXPECT_NE(table.Share(changed).get(), plain.get());
        TextRun same = base;
        c.set(same);
        same.text = "another text";
        EXPECT_EQ(changed.Hash(), same.Hash());
        EXPECT_EQ(table.Share(same).get(), table.Share(changed).get());
    }
}

}  // namespace
}  // namespace pptx
