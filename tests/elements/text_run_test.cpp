/*
 * Pins down the XML that TextRun and EndParaTextRun serialise to: which attributes appear, in what
 * order, how fonts and scripts add child elements, and how text is escaped. A test sets fields on
 * a default-constructed run, passes it to WriteElement, and compares the result with literal XML.
 * Plain string equality is used where attribute order or exact bytes matter, SameXml elsewhere.
 * Table-driven tests build a new run for each row, so no setting carries over from one row to the
 * next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <libxml/parser.h>

#include "element_xml.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

using test::SameXml;
using test::WriteElement;

TEST(TextRun, DefaultRunHasOnlyTheLanguageAndAnEmptyText) {
    TextRun run;
    EXPECT_EQ(WriteElement(run), R"(<a:r><a:rPr lang="en-US"/><a:t/></a:r>)");
}

// The fields are assigned in exactly the reverse of the expected attribute order, so the output
// order must come from the writer and not from the order of assignment.
TEST(TextRun, WritesRunAttributesInTheirFixedOrder) {
    TextRun run;
    run.spacing = -20;
    run.baseline = 30000;
    run.strike = true;
    run.underline = Underline::kSingle;
    run.italic = true;
    run.bold = true;
    run.size = 1200;
    run.language = "de-DE";
    EXPECT_EQ(
        WriteElement(run),
        R"(<a:r><a:rPr lang="de-DE" sz="1200" b="1" i="1" u="sng" strike="sngStrike" baseline="30000" spc="-20"/><a:t/></a:r>)");
}

// Separates "unset" from "zero": spacing, baseline and size write a 0 that was assigned, though a
// default run omits all three. An underline value without a text form drops the attribute and
// leaves the rest of the element intact.
TEST(TextRun, AttributeValues) {
    struct RunCase {
        const char* name;
        // A plain function pointer, so the lambdas in the table must stay captureless.
        void (*set)(TextRun&);
        const char* rPr;
    };
    const RunCase cases[] = {
        {"spacing 0 is written", [](TextRun& r) { r.spacing = 0; }, R"(<a:rPr lang="en-US" spc="0"/>)"},
        {"spacing -1 is written", [](TextRun& r) { r.spacing = -1; }, R"(<a:rPr lang="en-US" spc="-1"/>)"},
        {"subscript", [](TextRun& r) { r.baseline = -25000; }, R"(<a:rPr lang="en-US" baseline="-25000"/>)"},
        {"baseline 0", [](TextRun& r) { r.baseline = 0; }, R"(<a:rPr lang="en-US" baseline="0"/>)"},
        {"bold, italic, strike false",
         [](TextRun& r) {
             // Unlike the numeric fields, a flag set to false writes nothing, so the result equals
             // that of a default run.
             r.bold = false;
             r.italic = false;
             r.strike = false;
         },
         R"(<a:rPr lang="en-US"/>)"},
        {"underline none", [](TextRun& r) { r.underline = Underline::kNone; }, R"(<a:rPr lang="en-US" u="none"/>)"},
        {"underline dbl", [](TextRun& r) { r.underline = Underline::kDouble; }, R"(<a:rPr lang="en-US" u="dbl"/>)"},
        {"underline dash", [](TextRun& r) { r.underline = Underline::kDash; }, R"(<a:rPr lang="en-US" u="dash"/>)"},
        {"underline dotted", [](TextRun& r) { r.underline = Underline::kDotted; },
         R"(<a:rPr lang="en-US" u="dotted"/>)"},
        {"underline 5 has no text", [](TextRun& r) { r.underline = static_cast<Underline>(5); },
         R"(<a:rPr lang="en-US"/>)"},
        {"underline -2 has no text", [](TextRun& r) { r.underline = static_cast<Underline>(-2); },
         R"(<a:rPr lang="en-US"/>)"},
        {"size 0", [](TextRun& r) { r.size = 0; }, R"(<a:rPr lang="en-US" sz="0"/>)"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextRun run;
        c.set(run);
        EXPECT_EQ(WriteElement(run), std::string("<a:r>") + c.rPr + "<a:t/></a:r>");
    }
}

TEST(TextRun, FontAndColour) {
    struct FontCase {
        const char* name;
        void (*set)(TextRun&);
        const char* expected;
    };
    const FontCase cases[] = {
        {"typeface only", [](TextRun& r) { r.typeface = "Arial"; },
         R"(<a:rPr lang="en-US"><a:latin typeface="Arial"/></a:rPr>)"},
        {"pitch family without face or panose writes no font", [](TextRun& r) { r.pitchFamily = 34; },
         R"(<a:rPr lang="en-US"/>)"},
        {"panose without face keeps the required typeface, empty",
         [](TextRun& r) {
             // A panose is enough to produce the font element, whereas the pitch family alone in
             // the row above is not. The typeface attribute is then written empty rather than left
             // out.
             r.panose = "020B0604020202020204";
             r.pitchFamily = 34;
         },
         R"(<a:rPr lang="en-US"><a:latin typeface="" pitchFamily="34" panose="020B0604020202020204"/></a:rPr>)"},
        {"colour before font",
         [](TextRun& r) {
             r.typeface = "Times New Roman";
             r.pitchFamily = 18;
             r.panose = "02020603050405020304";
             // Set last but expected first: the fill precedes the font whatever the order of
             // assignment. The value is padded to six hex digits, so 0x0000FF gives 0000FF.
             r.fill.color = 0x0000FF;
         },
         R"(<a:rPr lang="en-US">
              <a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>
              <a:latin typeface="Times New Roman" pitchFamily="18" panose="02020603050405020304"/>
            </a:rPr>)"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextRun run;
        c.set(run);
        // The expected XML of the last row contains line breaks and indentation, which an exact
        // string comparison would reject.
        EXPECT_TRUE(SameXml(std::string("<a:r>") + c.expected + "<a:t/></a:r>", WriteElement(run)));
    }
}

// A run's face is also given to the East Asian and the complex-script characters of its text, in
// "a:ea" and "a:cs" after "a:latin", with the same attributes; Latin-only text keeps "a:latin"
// alone, and a run without a face name gets neither.
TEST(TextRun, EastAsianAndComplexScriptTextGetsTheRunsFaceForThoseScripts) {
    struct ScriptCase {
        const char* name;
        const char* typeface;
        const char* text;
        // Holds "ea", "cs" or both for the elements expected after a:latin, an empty string for
        // a:latin alone, or "none" for a run without a face.
        const char* fonts;  // the children of "a:rPr" after the colour
    };
    const char* const kLatin = R"(<a:latin typeface="F" pitchFamily="18" panose="02020603050405020304"/>)";
    const char* const kEa = R"(<a:ea typeface="F" pitchFamily="18" panose="02020603050405020304"/>)";
    const char* const kCs = R"(<a:cs typeface="F" pitchFamily="18" panose="02020603050405020304"/>)";
    // Texts are UTF-8 bytes. The full-width comma literal is split before "b" because b is a hex
    // digit and would otherwise be read as part of the \x8C escape.
    const ScriptCase cases[] = {
        {"Latin and accented text", "F", "caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D", ""},
        {"Japanese", "F", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "ea"},           // 日本語
        {"kana among Latin", "F", "Tokyo \xE3\x81\xA8 Osaka", "ea"},                 // と
        {"Korean", "F", "\xED\x95\x9C\xEA\xB5\xAD", "ea"},                           // 한국
        {"full-width comma", "F", "a\xEF\xBC\x8C" "b", "ea"},                        // U+FF0C
        {"ideograph beyond the BMP", "F", "\xF0\xA0\x80\x8B", "ea"},                 // U+2000B
        {"Hebrew", "F", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "cs"},                   // שלום
        {"Arabic", "F", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "cs"},           // مرحبا
        {"Devanagari", "F", "\xE0\xA4\xA8\xE0\xA4\xAE", "cs"},                       // नम
        {"Thai", "F", "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "cs"},                 // ไทย
        {"Japanese and Hebrew", "F", "\xD7\xA9 \xE6\x97\xA5", "ea cs"},
        {"Japanese without a face name", "", "\xE6\x97\xA5", "none"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextRun run;
        run.typeface = c.typeface;
        run.pitchFamily = 18;
        run.panose = "02020603050405020304";
        run.text = c.text;
        std::string fonts = kLatin;
        const std::string which = c.fonts;
        // Appending ea before cs fixes the expected order, so "ea cs" means latin, ea, cs.
        if (which.find("ea") != std::string::npos) fonts += kEa;
        if (which.find("cs") != std::string::npos) fonts += kCs;
        // "none" matches neither search above. The panose still yields a:latin with an empty
        // typeface, but no element for the other scripts.
        if (which == "none") fonts = R"(<a:latin typeface="" pitchFamily="18" panose="02020603050405020304"/>)";
        // The text goes into the expected XML unescaped, so table rows must not contain & or <.
        EXPECT_TRUE(SameXml(std::string(R"(<a:r><a:rPr lang="en-US">)") + fonts + "</a:rPr><a:t>" + c.text + "</a:t></a:r>",
                            WriteElement(run)));
    }
}

// The pitch-family byte keeps the family and pitch the font's type has values for; the written
// value is always one the schema allows.
TEST(TextRun, PitchFamilyIsWrittenAsTheFontTypeAllows) {
    // The rows fit this reading: the low two bits are the pitch, with 3 becoming 0; the high four
    // bits are the family, with values above 5 becoming 0; bits 2 and 3 are dropped. So 0x3B has
    // pitch 3 and family 3, giving 0x30, or 48. Likewise -2 ends in the byte 0xFE: family 15 is
    // dropped, pitch 2 stays. Only -1 omits the attribute.
    const struct {
        std::int32_t stored;
        const char* written;  // null: no attribute
    } cases[] = {
        {-1, nullptr}, {0, "0"},     {1, "1"},     {2, "2"},    {3, "0"},    {4, "0"},    {0x12, "18"}, {0x22, "34"},
        {0x26, "34"},  {0x3B, "48"}, {0x52, "82"}, {0x62, "2"}, {0xF1, "1"}, {-128, "0"}, {-2, "2"},    {127, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TextRun run;
        run.typeface = "Arial";
        run.pitchFamily = c.stored;
        // The null check has to come first, since appending a null pointer to a std::string is
        // undefined.
        const std::string latin =
            c.written == nullptr ? std::string(R"(<a:latin typeface="Arial"/>)")
                                 : std::string(R"(<a:latin typeface="Arial" pitchFamily=")") + c.written + R"("/>)";
        EXPECT_TRUE(SameXml(R"(<a:r><a:rPr lang="en-US">)" + latin + "</a:rPr><a:t/></a:r>", WriteElement(run)));
    }
}

// Serialised text, and the text a parser reads back from it.
TEST(TextRun, TextIsEscapedExactlyOnce) {
    // The literal "&amp;" in the input must come out as "&amp;amp;"; a writer that skipped text
    // already looking escaped would lose it on reading. Quotes and the tab stay as they are in
    // element content.
    const std::string text = "a & b < c > d \"q\" &amp; \xF0\x9F\x98\x80\tend";
    TextRun run;
    run.text = text;
    const std::string xml = WriteElement(run);
    EXPECT_EQ(
        xml,
        "<a:r><a:rPr lang=\"en-US\"/><a:t>a &amp; b &lt; c &gt; d \"q\" &amp;amp; \xF0\x9F\x98\x80\tend</a:t></a:r>");

    // substr(5) cuts off the five characters of "<a:r>" so that a start tag declaring the prefix
    // can replace them. With the prefix bound, libxml2 reports the local name "t" that is checked
    // below.
    const std::string wrapped = "<a:r xmlns:a=\"urn:a\">" + xml.substr(5);
    // The deleter frees the document even when an ASSERT leaves the test early.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, "UTF-8", XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_NE(doc, nullptr);
    // The first child is a:rPr and its sibling is a:t; this holds because the writer puts no
    // whitespace between them, which would parse as a text node.
    xmlNodePtr t = xmlDocGetRootElement(doc.get())->children->next;
    ASSERT_STREQ(reinterpret_cast<const char*>(t->name), "t");
    // Returns an allocated copy that the caller must release. The check before xmlFree is an
    // EXPECT, so a mismatch does not skip the release.
    xmlChar* content = xmlNodeGetContent(t);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)), text);
    xmlFree(content);
}

// Writing must leave the run unchanged: if the text were escaped in place, the second write would
// turn &amp; into &amp;amp;.
TEST(TextRun, SecondWriteGivesTheSameXml) {
    TextRun run;
    run.text = "x & y";
    run.size = 1000;
    run.fill.color = 0x10;
    run.typeface = "F";
    const std::string first = WriteElement(run);
    EXPECT_EQ(WriteElement(run), first);
}

TEST(EndParaTextRun, WritesSizeThenBaseline) {
    EndParaTextRun end;
    EXPECT_EQ(WriteElement(end), "<a:endParaRPr/>");
    // Baseline is assigned before size, yet sz is expected first; the 0 is written because it was
    // set. Unlike TextRun, the untouched element above carries no language.
    end.baseline = 0;
    end.size = 100;
    EXPECT_EQ(WriteElement(end), R"(<a:endParaRPr sz="100" baseline="0"/>)");
}

}  // namespace
}  // namespace pptx
