// The caller's numeric codes that choose an entry of a name table (alignments, numbering
// schemes, underlines, cell anchors, text directions, line styles, border styles) through the
// exported calls: each code, and the codes just outside its table, read back as the attribute
// text of the slide part. Each family is one document; element i of the slide carries case i.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api_test_util.h"
#include "support/package_check.h"

namespace pptx::test {
namespace {

using Text = std::optional<std::string>;  // nullopt: no such attribute
constexpr std::nullopt_t kNone = std::nullopt;

struct CodeCase {
    std::int32_t code;
    Text text;
};

class CodesTest : public ApiTest {
protected:
    XmlDoc Slide(const std::function<void()>& content) {
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        content();
        ExitSection();
        PackageReader package = Generate();
        EXPECT_TRUE(PackageIsValid(package.Bytes()));
        return Part(package, "ppt/slides/slide1.xml");
    }
};

// The value of an attribute (an XPath ending in "/@name"): none, or exactly one.
Text Value(const XmlDoc& doc, const std::string& xpath) {
    std::vector<std::string> values = doc.Strings(xpath);
    EXPECT_LE(values.size(), 1u) << xpath;
    if (values.empty()) return std::nullopt;
    return values[0];
}

// Expects case i to be written in element i (1-based) of itemXPath, as attribute path (relative).
template <std::size_t N>
void ExpectTexts(const XmlDoc& slide, const std::string& itemXPath, const std::string& attribute,
                 const CodeCase (&cases)[N]) {
    ASSERT_EQ(slide.Count(itemXPath), static_cast<int>(N)) << itemXPath;
    for (std::size_t i = 0; i < N; ++i) {
        const std::string xpath = "(" + itemXPath + ")[" + std::to_string(i + 1) + "]/" + attribute;
        EXPECT_EQ(Value(slide, xpath), cases[i].text) << "code " << cases[i].code << ": " << xpath;
    }
}

TEST_F(CodesTest, ParagraphAndTabAlignment) {
    // Paragraph code 5 (decimal) is a tab alignment only; what a paragraph writes for it is
    // settled with the schema's rules for paragraphs, elsewhere.
    const CodeCase paragraphs[] = {{-1, kNone}, {0, "l"}, {1, "l"}, {2, "ctr"}, {3, "r"}, {4, "just"}, {6, kNone}};
    // In a right-to-left paragraph start (1) and end (3) exchange; left (0) stays left.
    const CodeCase rightToLeft[] = {{0, "l"}, {1, "r"}, {2, "ctr"}, {3, "l"}, {4, "just"}, {6, kNone}};
    // A tab stop has no justified alignment: code 4 writes none.
    const CodeCase tabs[] = {{-1, kNone}, {0, "l"}, {1, "l"}, {2, "ctr"}, {3, "r"}, {4, kNone}, {5, "dec"}, {6, kNone}};
    XmlDoc slide = Slide([&] {
        _BOX box = Box(720, 720, 5000, 4000);
        AddTextBox(&box);
        auto paragraph = [](std::int32_t alignment, std::int32_t direction) {
            _PARAGRAPHFORMAT p = Para(PF_ALIGNMENT);
            p.alignment = alignment;
            AddParagraph(&p);
            _CHARFORMAT f = Sized(1200);
            f.direction = direction;
            AddTextRun(u"text", &f);
            ExitParagraph();
        };
        for (const CodeCase& c : paragraphs) paragraph(c.code, 0);
        for (const CodeCase& c : rightToLeft) paragraph(c.code, 2);
        std::vector<TabStopRecord> stops;
        for (const CodeCase& c : tabs) stops.push_back({720 * static_cast<std::int32_t>(stops.size() + 1), c.code, 0});
        _PARAGRAPHFORMAT p = Para();
        p.tabStops = stops.data();
        p.tabCount = static_cast<std::int32_t>(stops.size());
        AddParagraph(&p);
        ExitParagraph();
        AddTextBoxFinished();
    });
    ExpectTexts(slide, "//p:sp/p:txBody/a:p[position() <= 7]/a:pPr", "@algn", paragraphs);
    ExpectTexts(slide, "//p:sp/p:txBody/a:p[a:pPr/@rtl = '1']/a:pPr", "@algn", rightToLeft);
    ExpectTexts(slide, "//a:tabLst/a:tab", "@algn", tabs);
}

TEST_F(CodesTest, NumberingSchemes) {
    const CodeCase cases[] = {{2, "arabicPeriod"},  {3, "romanLcPeriod"}, {4, "romanUcPeriod"},
                              {5, "alphaLcPeriod"}, {6, "alphaUcPeriod"}, {7, "arabicPlain"},
                              {8, "arabicPlain"},   {9, kNone},           {-1, kNone}};
    XmlDoc slide = Slide([&] {
        _BOX box = Box(720, 720, 5000, 4000);
        AddTextBox(&box);
        for (const CodeCase& c : cases) {
            _PARAGRAPHFORMAT p = Para(PF_BULLET);
            p.bulletType = c.code;
            p.bulletIndent = -360;
            AddParagraph(&p);
            ExitParagraph();
        }
        AddTextBoxFinished();
    });
    ExpectTexts(slide, "//p:sp/p:txBody/a:p/a:pPr", "a:buAutoNum/@type", cases);
    // A code outside the table still gives the bullet's indent.
    EXPECT_EQ(slide.Strings("//p:sp/p:txBody/a:p/a:pPr/@indent"),
              std::vector<std::string>(std::size(cases), "-228600"));
    EXPECT_EQ(slide.Count("//a:buChar"), 0);
}

TEST_F(CodesTest, UnderlineStyleAndStrike) {
    // 0 is the caller's "no underline": nothing is stored for it.
    const CodeCase underlines[] = {{-1, kNone}, {0, kNone},    {1, "sng"}, {2, "dbl"},
                                   {3, "dash"}, {4, "dotted"}, {5, kNone}};
    const CodeCase bold[] = {{0, kNone}, {1, "1"}, {2, kNone}, {3, "1"}, {4, kNone}};    // style code
    const CodeCase italic[] = {{0, kNone}, {1, kNone}, {2, "1"}, {3, "1"}, {4, kNone}};  // style code
    const CodeCase strike[] = {{0, kNone}, {1, "sngStrike"}, {2, kNone}, {-1, kNone}};   // strike code
    XmlDoc slide = Slide([&] {
        _BOX box = Box(720, 720, 5000, 4000);
        AddTextBox(&box);
        auto paragraph = [](const auto& cases, const std::function<void(_CHARFORMAT&, std::int32_t)>& set) {
            _PARAGRAPHFORMAT p = Para();
            AddParagraph(&p);
            for (const CodeCase& c : cases) {
                _CHARFORMAT f = Sized(1200);
                set(f, c.code);
                AddTextRun(u"run", &f);
            }
            ExitParagraph();
        };
        paragraph(underlines, [](_CHARFORMAT& f, std::int32_t code) {
            f.flags |= PPTX_CF_UNDERLINE;
            f.underline = code;
        });
        paragraph(bold, [](_CHARFORMAT& f, std::int32_t code) {
            f.flags |= PPTX_CF_STYLE;
            f.style = code;
        });
        paragraph(strike, [](_CHARFORMAT& f, std::int32_t code) {
            f.flags |= PPTX_CF_STRIKE;
            f.strike = code;
        });
        AddTextBoxFinished();
    });
    ExpectTexts(slide, "(//p:sp/p:txBody/a:p)[1]/a:r/a:rPr", "@u", underlines);
    ExpectTexts(slide, "(//p:sp/p:txBody/a:p)[2]/a:r/a:rPr", "@b", bold);
    ExpectTexts(slide, "(//p:sp/p:txBody/a:p)[2]/a:r/a:rPr", "@i", italic);
    ExpectTexts(slide, "(//p:sp/p:txBody/a:p)[3]/a:r/a:rPr", "@strike", strike);
}

TEST_F(CodesTest, TextBoxOrientation) {
    // 2 flips the shape and keeps the text horizontal.
    const CodeCase cases[] = {{0, "horz"}, {1, "horz"},    {2, "horz"}, {3, "eaVert"}, {4, "eaVert"},
                              {5, "vert"}, {6, "vert270"}, {7, "horz"}, {-1, "horz"}};
    XmlDoc slide = Slide([&] {
        for (const CodeCase& c : cases) {
            _BOX box = Box(720, 720, 2000, 2000);
            box.orientation = c.code;
            AddTextBoxWithText(box, {u"text"});
        }
    });
    ExpectTexts(slide, "//p:sp/p:txBody/a:bodyPr", "@vert", cases);
    ExpectTexts(
        slide, "//p:sp/p:spPr/a:xfrm", "@flipH",
        {{0, kNone}, {1, kNone}, {2, "1"}, {3, kNone}, {4, kNone}, {5, kNone}, {6, kNone}, {7, kNone}, {-1, kNone}});
}

TEST_F(CodesTest, CellAnchorAndTextDirection) {
    const CodeCase anchors[] = {{-1, kNone}, {0, "t"}, {1, "ctr"}, {2, "b"}, {3, kNone}, {7, kNone}};
    // Unlike a text box, a cell keeps no "vert" for the horizontal codes.
    const CodeCase directions[] = {{0, kNone},    {1, kNone},  {2, kNone},     {3, "eaVert"},
                                   {4, "eaVert"}, {5, "vert"}, {6, "vert270"}, {7, kNone}};
    XmlDoc slide = Slide([&] {
        _BOX box = Box(1440, 2880, 8000, 1440);
        AddTextBox(&box);
        std::vector<std::int32_t> widths(8, 1000);
        _TABLEFORMAT t{};
        t.columnCount = static_cast<std::int32_t>(widths.size());
        t.columnWidths = widths.data();
        AddTable(&t);
        auto row = [](std::int32_t rowIndex, const std::function<void(TableCellRecord&, std::size_t)>& set) {
            std::vector<TableCellRecord> cells;
            for (std::size_t i = 0; i < 8; ++i) {
                TableCellRecord c{};
                c.firstRow = c.lastRow = rowIndex;
                c.firstColumn = c.lastColumn = c.column = static_cast<std::int32_t>(i);
                c.cellAnchor = -1;
                c.topBorder = c.bottomBorder = c.leftBorder = c.rightBorder = Border(2, 0, 0);
                c.fillColor = 0xFF000002u;
                set(c, i);
                cells.push_back(c);
            }
            _TABLEROWFORMAT r{};
            r.rowIndex = rowIndex;
            r.rowHeight = 400;
            r.cellCount = static_cast<std::int32_t>(cells.size());
            r.cellRecords = cells.data();
            AddTableRow(&r);
            for (std::size_t i = 0; i < cells.size(); ++i) ExitCell();
        };
        row(0, [&](TableCellRecord& c, std::size_t i) {
            if (i < std::size(anchors)) c.cellAnchor = anchors[i].code;
        });
        row(1, [&](TableCellRecord& c, std::size_t i) { c.textDirection = directions[i].code; });
        ExitTable();
        AddTextBoxFinished();
    });
    ExpectTexts(slide, "(//a:tbl/a:tr)[1]/a:tc[position() <= 6]/a:tcPr", "@anchor", anchors);
    ExpectTexts(slide, "(//a:tbl/a:tr)[2]/a:tc/a:tcPr", "@vert", directions);
}

TEST_F(CodesTest, RuleLineStyles) {
    const CodeCase compounds[] = {{0, kNone}, {1, kNone}, {2, kNone}, {3, "sng"},
                                  {4, "dbl"}, {5, kNone}, {6, kNone}, {7, kNone}};
    const CodeCase dashes[] = {{0, kNone}, {1, kNone},     {2, kNone},    {3, kNone},
                               {4, kNone}, {5, "sysDash"}, {6, "sysDot"}, {7, kNone}};
    XmlDoc slide = Slide([&] {
        for (const CodeCase& c : compounds) {
            _RuleLine r{};
            r.lineStyle = c.code;
            r.thickness = 20;
            r.horizontal = 1;
            r.left = 720;
            r.top = 1440;
            r.length = 1440;
            AddRuleLine(&r);
        }
    });
    ExpectTexts(slide, "//p:cxnSp/p:spPr/a:ln", "@cmpd", compounds);
    ExpectTexts(slide, "//p:cxnSp/p:spPr/a:ln", "a:prstDash/@val", dashes);
}

TEST_F(CodesTest, BorderStyles) {
    // Every border has a compound and a dash type; style 2 is no line at all.
    const CodeCase compounds[] = {{1, "sng"}, {2, "sng"}, {3, "sng"}, {4, "dbl"}, {5, "sng"}, {6, "sng"}, {7, "sng"}};
    const CodeCase dashes[] = {{1, "solid"}, {2, "solid"}, {3, "solid"}, {4, "solid"},
                               {5, "dash"},  {6, "dot"},   {7, "solid"}};
    XmlDoc slide = Slide([&] {
        for (const CodeCase& c : compounds) {
            _BOX box = Box(720, 720, 2000, 2000);
            box.border = Border(c.code, 20, 0x000000);
            AddTextBoxWithText(box, {u"text"});
        }
    });
    ExpectTexts(slide, "//p:sp/p:spPr/a:ln", "@cmpd", compounds);
    ExpectTexts(slide, "//p:sp/p:spPr/a:ln", "a:prstDash/@val", dashes);
    EXPECT_EQ(slide.Count("(//p:sp)[2]/p:spPr/a:ln/a:noFill"), 1);
}

}  // namespace
}  // namespace pptx::test
