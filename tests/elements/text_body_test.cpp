/*
 * Fixes the XML that text bodies, paragraphs, their properties and tab stops produce, including
 * attribute order and number format. Writing goes down the tree: a body writes its own settings
 * and then its paragraphs, and a paragraph writes its properties and then its runs. Where
 * paragraphs or runs are missing, the writer supplies a default without storing it in the model.
 * Several case tables cast plain integers to enums, which lets them reach codes outside the named
 * range as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "element_xml.h"
#include "elements/text_body.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

using test::SameXml;
using test::WriteElement;

// Writes a copy of the properties (the writer takes a mutable element).
std::string PPrOf(const ParagraphProperties& properties) {
    ParagraphProperties copy = properties;
    return WriteElement(copy);
}

TEST(TextBody, WithoutParagraphsWritesBodyListStyleAndOneDefaultParagraph) {
    // The constructor argument becomes the element name; shapes write p:txBody and table cells
    // a:txBody.
    for (const char* tag : {"p:txBody", "a:txBody"}) {
        SCOPED_TRACE(tag);
        TextBody body(tag);
        const std::string expected = std::string("<") + tag + R"(>
              <a:bodyPr vert="horz" anchor="t"/>
              <a:lstStyle/>
              <a:p>
                <a:pPr/>
                <a:r><a:rPr lang="en-US"/><a:t/></a:r>
              </a:p>
            </)" + tag + ">";
        EXPECT_TRUE(SameXml(expected, WriteElement(body)));
        EXPECT_TRUE(body.paragraphs.empty()) << "the default paragraph is not kept";
    }
}

TEST(TextBody, WritesInsetsInTheirFixedOrderAndFontScaleInsideBodyPr) {
    TextBody body("p:txBody");
    // Set from last to first, so the order lIns, tIns, rIns, bIns must come from the writer.
    body.bottomInset = 4;
    body.rightInset = 3;
    body.topInset = -1;  // meaningful: only 0x80000000 is absent
    body.leftInset = 0;
    body.verticalType = VerticalType::kVertical270;
    body.fontScale = 62500;
    // A paragraph without runs writes the same default run as a body without paragraphs.
    body.AppendParagraph();
    EXPECT_WRITES(body, R"(
        <p:txBody>
          <a:bodyPr vert="vert270" lIns="0" tIns="-1" rIns="3" bIns="4" anchor="t">
            <a:normAutofit fontScale="62500"/>
          </a:bodyPr>
          <a:lstStyle/>
          <a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t/></a:r></a:p>
        </p:txBody>)");
}

TEST(TextBody, VerticalTypeUnsetOrWithoutTextIsLeftOut) {
    {
        TextBody body("a:txBody");
        // The field starts out as horizontal, which is why a new body writes vert="horz". Leaving
        // the attribute out takes an explicit reset.
        body.verticalType.reset();
        const std::string xml = WriteElement(body);
        EXPECT_NE(xml.find(R"(<a:bodyPr anchor="t"/>)"), std::string::npos) << xml;
    }
    // Two codes lie below the table and 6 is one past its last entry. Only vert disappears; anchor
    // is still written.
    for (std::int32_t code : {-1, 6, -2}) {  // only a cast makes these
        SCOPED_TRACE(code);
        TextBody body("a:txBody");
        body.verticalType = static_cast<VerticalType>(code);
        const std::string xml = WriteElement(body);
        EXPECT_NE(xml.find(R"(<a:bodyPr anchor="t"/>)"), std::string::npos) << xml;
    }
}

TEST(TextBody, AppendedParagraphReferencesStayValid) {
    TextBody body("p:txBody");
    // Held while 1000 more paragraphs are added, so the container must not relocate its elements.
    Paragraph& first = body.AppendParagraph();
    for (int i = 0; i < 1000; ++i) body.AppendParagraph();
    first.properties.level = 3;
    EXPECT_EQ(body.paragraphs.front().properties.level, 3);
}

TEST(Paragraph, WithoutRunsWritesEmptyPropertiesAndADefaultRun) {
    Paragraph paragraph;
    EXPECT_WRITES(paragraph, R"(
        <a:p>
          <a:pPr/>
          <a:r><a:rPr lang="en-US"/><a:t/></a:r>
        </a:p>)");
    // If the default run were stored, a caller adding text after a write would find an extra run
    // in front of it.
    EXPECT_TRUE(paragraph.runs.empty());
}

TEST(Paragraph, WritesItsRunsInOrder) {
    Paragraph paragraph;
    auto run = std::make_unique<TextRun>();
    run->text = "one";
    paragraph.runs.push_back(std::move(run));
    paragraph.runs.push_back(std::make_unique<LineBreak>());
    auto end = std::make_unique<EndParaTextRun>();
    end->size = 100;
    paragraph.runs.push_back(std::move(end));
    EXPECT_WRITES(paragraph, R"(
        <a:p>
          <a:pPr/>
          <a:r><a:rPr lang="en-US"/><a:t>one</a:t></a:r>
          <a:br/>
          <a:endParaRPr sz="100"/>
        </a:p>)");
}

TEST(ParagraphProperties, FormatsDecimalsWithoutTrailingZeros) {
    struct DecimalCase {
        double value;
        const char* text;
    };
    // Values are rounded to two decimals, then trailing zeros and a bare point are dropped: 0.999
    // becomes 1.00 and then 1, and 0.004 becomes 0. Zeros before the point stay, as in 100. 2.675
    // gives 2.67 because its nearest double lies slightly below it.
    const DecimalCase cases[] = {
        {-228600.0, "-228600"}, {0.0, "0"},   {12.5, "12.5"}, {12.0, "12"},    {100.0, "100"}, {0.25, "0.25"},
        {3.1, "3.1"},           {0.004, "0"}, {-1.5, "-1.5"}, {2.675, "2.67"}, {0.999, "1"},
    };
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(c.value);
        ParagraphProperties properties;
        properties.leftMargin = c.value;
        EXPECT_EQ(PPrOf(properties), std::string(R"(<a:pPr marL=")") + c.text + R"("/>)");
    }
}

TEST(ParagraphProperties, WritesAttributesInTheirFixedOrder) {
    ParagraphProperties properties;
    properties.alignment = Alignment::kCenter;
    properties.indent = -228600.0;
    properties.rightMargin = 5.0;
    properties.leftMargin = 457200.0;
    properties.level = 1;
    properties.rtl = true;
    EXPECT_EQ(PPrOf(properties), R"(<a:pPr rtl="1" lvl="1" marL="457200" marR="5" indent="-228600" algn="ctr"/>)");
}

TEST(ParagraphProperties, RightToLeftExchangesLeftAndRightInTheWrittenTextOnly) {
    struct AlignCase {
        std::int32_t code;
        bool rtl;
        const char* expected;
    };
    // Only codes 1 and 3 depend on the direction: 1 gives l, or r when rtl is set, and 3 does the
    // opposite. Code 0 stays l in both. Codes without a name lose algn but keep rtl="1". A false
    // rtl writes no attribute here, whereas a Table writes rtl="0".
    const AlignCase cases[] = {
        {0, false, R"(<a:pPr algn="l"/>)"},
        {1, false, R"(<a:pPr algn="l"/>)"},
        {2, false, R"(<a:pPr algn="ctr"/>)"},
        {3, false, R"(<a:pPr algn="r"/>)"},
        {4, false, R"(<a:pPr algn="just"/>)"},
        {5, false, R"(<a:pPr/>)"},  // decimal aligns tab stops only
        {0, true, R"(<a:pPr rtl="1" algn="l"/>)"},
        {1, true, R"(<a:pPr rtl="1" algn="r"/>)"},
        {2, true, R"(<a:pPr rtl="1" algn="ctr"/>)"},
        {3, true, R"(<a:pPr rtl="1" algn="l"/>)"},
        {4, true, R"(<a:pPr rtl="1" algn="just"/>)"},
        {5, true, R"(<a:pPr rtl="1"/>)"},
        {6, false, R"(<a:pPr/>)"},
        {-1, true, R"(<a:pPr rtl="1"/>)"},
        {6, true, R"(<a:pPr rtl="1"/>)"},
        {-5, false, R"(<a:pPr/>)"},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " rtl " << c.rtl);
        ParagraphProperties properties;
        properties.alignment = static_cast<Alignment>(c.code);
        properties.rtl = c.rtl;
        // Written directly and not through PPrOf, whose copy would hide a change to the
        // properties. If the exchange were stored, code 1 with rtl would give r on the first write
        // and l on the second.
        EXPECT_EQ(WriteElement(properties), c.expected);
        EXPECT_EQ(WriteElement(properties), c.expected) << "second write";
        EXPECT_EQ(properties.alignment, static_cast<Alignment>(c.code));
    }
}

TEST(ParagraphProperties, LineSpacingPercentWinsOverPoints) {
    ParagraphProperties properties;
    properties.lineSpacingPoints = 1300.0;
    EXPECT_EQ(PPrOf(properties), R"(<a:pPr><a:lnSpc><a:spcPts val="1300"/></a:lnSpc></a:pPr>)");
    // The points value is still set, yet only the percentage is written, so a:lnSpc has a single
    // child.
    properties.lineSpacingPercent = 150000;
    EXPECT_EQ(PPrOf(properties), R"(<a:pPr><a:lnSpc><a:spcPct val="150000"/></a:lnSpc></a:pPr>)");
}

TEST(ParagraphProperties, WritesChildrenInTheirFixedOrder) {
    ParagraphProperties properties;
    Tab tab;
    tab.position = 914400;
    tab.alignment = Alignment::kCenter;
    // The fields are filled from the last child to the first, so the tab list is set first but
    // written last.
    properties.AppendTab(tab);
    properties.bulletChar = "\xE2\x80\xA2";
    properties.bulletFont = "Symbol";
    properties.spaceAfter = 600.5;
    // Zero is a value here: it writes a:spcBef with 0 instead of leaving the element out.
    properties.spaceBefore = 0.0;
    properties.lineSpacingPercent = 100000;
    EXPECT_WRITES(properties, R"(
        <a:pPr>
          <a:lnSpc><a:spcPct val="100000"/></a:lnSpc>
          <a:spcBef><a:spcPts val="0"/></a:spcBef>
          <a:spcAft><a:spcPts val="600.5"/></a:spcAft>
          <a:buFont typeface="Symbol"/>
          <a:buChar char="•"/>
          <a:tabLst><a:tab algn="ctr" pos="914400"/></a:tabLst>
        </a:pPr>)");
}

TEST(ParagraphProperties, BulletsAndNumbering) {
    struct BulletCase {
        const char* name;
        std::int32_t autoNumberType;
        std::int32_t startAt;
        const char* bulletFont;
        const char* bulletChar;
        const char* expected;
    };
    // The scheme is looked at before the character. With scheme 9 the character o is dropped as
    // well, although the scheme has no text, and a:pPr ends up empty. The font is independent and
    // is written even beside an unknown scheme. A start of 2 has no effect on a character bullet,
    // and a start of -1 writes no startAt.
    const BulletCase cases[] = {
        {"font alone", -1, -1, "Wingdings", "", R"(<a:pPr><a:buFont typeface="Wingdings"/></a:pPr>)"},
        {"numbering with start", 3, 5, "", "", R"(<a:pPr><a:buAutoNum startAt="5" type="romanLcPeriod"/></a:pPr>)"},
        {"numbering wins over a character", 6, -1, "", "o", R"(<a:pPr><a:buAutoNum type="alphaUcPeriod"/></a:pPr>)"},
        {"character", -1, 2, "", "o", R"(<a:pPr><a:buChar char="o"/></a:pPr>)"},
        {"scheme 9 has no text", 9, 5, "", "o", R"(<a:pPr/>)"},
        {"scheme -3 has no text", -3, -1, "F", "", R"(<a:pPr><a:buFont typeface="F"/></a:pPr>)"},
    };
    for (const BulletCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphProperties properties;
        // For -1 the field keeps its initial value, so these cases test an unset scheme and not a
        // cast code.
        if (c.autoNumberType != -1) properties.autoNumberType = static_cast<NumberingScheme>(c.autoNumberType);
        properties.startAt = c.startAt;
        properties.bulletFont = c.bulletFont;
        properties.bulletChar = c.bulletChar;
        EXPECT_EQ(PPrOf(properties), c.expected);
    }
}

TEST(ParagraphProperties, NumberingSchemeNames) {
    // Indexed by scheme code, so the order matters. Codes 0, 1, 7 and 8 share arabicPlain, and 8
    // is the last code with a name.
    const char* const expected[] = {"arabicPlain",   "arabicPlain",   "arabicPeriod", "romanLcPeriod", "romanUcPeriod",
                                    "alphaLcPeriod", "alphaUcPeriod", "arabicPlain",  "arabicPlain"};
    for (std::int32_t code = 0; code < 9; ++code) {
        ParagraphProperties properties;
        properties.autoNumberType = static_cast<NumberingScheme>(code);
        EXPECT_EQ(PPrOf(properties), std::string(R"(<a:pPr><a:buAutoNum type=")") + expected[code] + R"("/></a:pPr>)");
    }
}

TEST(ParagraphProperties, WritesAtMost32Tabs) {
    ParagraphProperties properties;
    // One more than the writer accepts: positions 0 to 31 appear and 32 is left out, while the
    // model still keeps all 33 tabs.
    for (std::int32_t i = 0; i < 33; ++i) {
        Tab tab;
        tab.position = i;
        properties.AppendTab(tab);
    }
    std::string expected = "<a:pPr><a:tabLst>";
    for (int i = 0; i < 32; ++i) expected += R"(<a:tab pos=")" + std::to_string(i) + R"("/>)";
    expected += "</a:tabLst></a:pPr>";
    EXPECT_EQ(PPrOf(properties), expected);
    EXPECT_EQ(properties.tabs.size(), 33u);
}

TEST(Tab, WritesAlignmentBeforePosition) {
    struct TabCase {
        std::int32_t alignment;
        std::int32_t position;
        const char* expected;
    };
    // Code 5 has the name dec for a tab but none for a paragraph, and code 4 is the other way
    // round. A position of -1 leaves pos out, whereas 0 is written.
    const TabCase cases[] = {
        {2, 914400, R"(<a:tab algn="ctr" pos="914400"/>)"},
        {5, 0, R"(<a:tab algn="dec" pos="0"/>)"},
        {-1, 10, R"(<a:tab pos="10"/>)"},
        {6, 10, R"(<a:tab pos="10"/>)"},
        {4, 10, R"(<a:tab pos="10"/>)"},  // justified: no tab alignment of that name
        {3, -1, R"(<a:tab algn="r"/>)"},
    };
    for (const TabCase& c : cases) {
        Tab tab;
        if (c.alignment != -1) tab.alignment = static_cast<Alignment>(c.alignment);
        tab.position = c.position;
        EXPECT_EQ(WriteElement(tab), c.expected);
    }
}

}  // namespace
}  // namespace pptx
