// Tables through the exported calls: a table frame takes the place of the announcing text box.
#include <algorithm>
#include <array>
#include <functional>

#include "api_test_util.h"
#include "support/package_check.h"
#include "support/xml_compare.h"

namespace pptx::test {
namespace {

TableCellRecord Cell(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    TableCellRecord c{};
    c.firstRow = firstRow;
    c.lastRow = lastRow;
    c.firstColumn = c.column = firstColumn;
    c.lastColumn = lastColumn;
    c.cellAnchor = -1;
    c.topBorder = c.bottomBorder = c.leftBorder = c.rightBorder = Border(2, 0, 0);
    c.fillColor = 0xFF000002u;
    c.textDirection = 0;
    return c;
}

class TableTest : public ApiTest {
protected:
    // A section with one table of the given column widths (twips) announced by box; rows adds
    // the rows. Returns the slide. The package must be valid, except for the table problems
    // given: the library writes what the caller sends, also tables that office software would
    // ask to repair, and the package check names each of those.
    XmlDoc SlideWithTable(std::vector<std::int32_t> widths, const std::function<void()>& rows,
                          _BOX box = Box(1440, 2880, 9999, 1440), std::vector<std::string> tableProblems = {}) {
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        AddTextBox(&box);
        _TABLEFORMAT t{};
        t.columnCount = static_cast<std::int32_t>(widths.size());
        t.columnWidths = widths.data();
        AddTable(&t);
        rows();
        ExitTable();
        AddTextBoxFinished();
        ExitSection();
        PackageReader package = Generate();
        if (tableProblems.empty()) {
            EXPECT_TRUE(PackageIsValid(package.Bytes()));
        } else {
            for (std::string& p : tableProblems) p = "ppt/slides/slide1.xml: table 1, row " + p;
            EXPECT_EQ(CheckPackage(package.Bytes()), tableProblems);
        }
        return Part(package, "ppt/slides/slide1.xml");
    }
};

// Adds a row; opened cells each get one paragraph with text, innermost first.
void Row(int rowIndex, std::int32_t height, std::vector<TableCellRecord> cells,
         std::vector<std::u16string> texts = {}) {
    _TABLEROWFORMAT r{};
    r.rowIndex = rowIndex;
    r.rowHeight = height;
    r.cellCount = static_cast<std::int32_t>(cells.size());
    r.cellRecords = cells.data();
    AddTableRow(&r);
    for (const auto& text : texts) {
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        _CHARFORMAT f = Sized(1000);
        AddTextRun(text.c_str(), &f);
        ExitParagraph();
        ExitCell();
    }
}

TEST_F(TableTest, FrameTakesTheBoxPlaceAndHeightAndTheColumnsWidth) {
    XmlDoc slide =
        SlideWithTable({1440, 0, -20}, [] { Row(0, 400, {Cell(0, 0, 0, 0)}, {u"a"}); }, Box(1440, 2880, 9999, 1440),
                       {"1 has 1 cells for a grid of 3 columns (office software asks to repair such a table)"});
    EXPECT_EQ(slide.Count("//p:sp"), 0);  // the announcing box is gone
    EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("//p:graphicFrame/p:xfrm")[0]),
                          R"(<p:xfrm><a:off x="914400" y="1828800"/><a:ext cx="914402" cy="914400"/></p:xfrm>)"));
    EXPECT_EQ(slide.Strings("//a:tblGrid/a:gridCol/@w"), (std::vector<std::string>{"914400", "1", "1"}));
    EXPECT_EQ(slide.Count("//a:tblPr"), 0);
    // Its id follows the vanished box's id.
    EXPECT_EQ(slide.String("//p:graphicFrame/p:nvGraphicFramePr/p:cNvPr/@id"), "3");
}

TEST_F(TableTest, NoColumnsAndNullArrays) {
    XmlDoc slide = SlideWithTable({}, [] {
        _TABLEROWFORMAT r{};
        r.rowHeight = 400;
        r.cellCount = 3;  // no records behind the count
        AddTableRow(&r);
    });
    EXPECT_EQ(slide.Count("//a:gridCol"), 0);
    EXPECT_EQ(slide.Attr("//p:graphicFrame/p:xfrm/a:ext", "cx"), "0");
    EXPECT_EQ(slide.Count("//a:tr/a:tc"), 0);
}

// The frame stays where the box is, unmirrored; the table's own rtl carries the direction.
TEST_F(TableTest, FlippedBoxGivesARightToLeftTableInAnUnmirroredFrame) {
    _BOX box = Box(720, 1440, 5000, 1000);
    box.orientation = 2;
    XmlDoc slide = SlideWithTable(
        {2000, 1000},
        [] {
            Row(0, 400, {Cell(0, 0, 0, 0), Cell(0, 0, 1, 1)}, {u"x", u"y"});
        },
        box);
    EXPECT_EQ(slide.Count("//p:graphicFrame/p:xfrm/@flipH"), 0);
    EXPECT_EQ(slide.Attr("//a:tbl/a:tblPr", "rtl"), "1");
    EXPECT_EQ(slide.Attr("//p:graphicFrame/p:xfrm/a:off", "x"), "457200");
    EXPECT_EQ(slide.Attr("//p:graphicFrame/p:xfrm/a:off", "y"), "914400");
    EXPECT_EQ(slide.Attr("//p:graphicFrame/p:xfrm/a:ext", "cx"), "1905000");
}

// One record of a row: the range it belongs to.
struct Rec {
    int firstRow, lastRow, firstColumn, lastColumn;
};
using Rows = std::vector<std::vector<Rec>>;

// The records the engine sends for a table of rows x columns cells with the given merged blocks
// (row, column, rows, columns): every row one record per range covering it, left to right.
Rows Protocol(int rows, int columns, std::vector<std::array<int, 4>> blocks) {
    Rows out(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns;) {
            Rec rec{r, r, c, c};
            for (const auto& [br, bc, bh, bw] : blocks) {
                if (r >= br && r < br + bh && c >= bc && c < bc + bw) rec = {br, br + bh - 1, bc, bc + bw - 1};
            }
            out[static_cast<std::size_t>(r)].push_back(rec);
            c = rec.lastColumn + 1;
        }
    }
    return out;
}

// A cell as written: "h" for hMerge, "v" for vMerge, "r" and "g" with the rowSpan and gridSpan
// (when above 1), "." for a cell with none of them.
std::string CellCode(const XmlDoc& slide, const std::string& tc) {
    std::string code;
    if (slide.String(tc + "/@hMerge") == "1") code += "h";
    if (slide.String(tc + "/@vMerge") == "1") code += "v";
    for (const char* span : {"rowSpan", "gridSpan"}) {
        const std::string value = slide.String(tc + "/@" + span);
        if (!value.empty() && value != "1") code += span[0] + value;
    }
    return code.empty() ? "." : code;
}

struct MergeCase {
    const char* name;
    int columns;
    Rows rows;
    std::vector<std::string> expected;  // per row, its cells' codes
};

// Merged blocks are written as office software writes them, whatever the shape and place of
// the block, and ranges the caller got wrong are resolved the documented way.
TEST_F(TableTest, MergedBlocksCarrySpansOnTheAnchorAndMergeFlagsOnTheCoveredCells) {
    const MergeCase cases[] = {
        {"2x2 top left", 3, Protocol(3, 3, {{0, 0, 2, 2}}), {"r2g2 hr2 .", "vg2 hv .", ". . ."}},
        {"2x2 top right", 3, Protocol(3, 3, {{0, 1, 2, 2}}), {". r2g2 hr2", ". vg2 hv", ". . ."}},
        {"2x2 bottom left", 3, Protocol(3, 3, {{1, 0, 2, 2}}), {". . .", "r2g2 hr2 .", "vg2 hv ."}},
        {"2x2 bottom right", 3, Protocol(3, 3, {{1, 1, 2, 2}}), {". . .", ". r2g2 hr2", ". vg2 hv"}},
        {"2x2 mid-table", 4, Protocol(4, 4, {{1, 1, 2, 2}}),
         {". . . .", ". r2g2 hr2 .", ". vg2 hv .", ". . . ."}},
        {"2x3 block", 3, Protocol(3, 3, {{0, 0, 2, 3}}), {"r2g3 hr2 hr2", "vg3 hv hv", ". . ."}},
        {"3x2 block", 2, Protocol(3, 2, {{0, 0, 3, 2}}), {"r3g2 hr3", "vg2 hv", "vg2 hv"}},
        {"full row", 3, Protocol(2, 3, {{0, 0, 1, 3}}), {"g3 h h", ". . ."}},
        {"full column", 2, Protocol(3, 2, {{0, 1, 3, 1}}), {". r3", ". v", ". v"}},
        {"1xN mid-table", 4, Protocol(3, 4, {{1, 1, 1, 3}}), {". . . .", ". g3 h h", ". . . ."}},
        {"Nx1 mid-table", 3, Protocol(4, 3, {{1, 1, 2, 1}}), {". . .", ". r2 .", ". v .", ". . ."}},
        {"whole table", 2, Protocol(2, 2, {{0, 0, 2, 2}}), {"r2g2 hr2", "vg2 hv"}},
        {"side by side", 3, Protocol(2, 3, {{0, 0, 2, 1}, {0, 1, 2, 2}}), {"r2 r2g2 hr2", "v vg2 hv"}},
        {"one-row table", 3, Protocol(1, 3, {{0, 1, 1, 2}}), {". g2 h"}},
        {"one-column table", 1, Protocol(3, 1, {{0, 0, 2, 1}}), {"r2", "v", "."}},
        // Ranges past the table: clipped to the last row and to the grid.
        {"rows past the last row", 3, {{{0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, 2, 2}}, {{0, 2, 0, 0}, {1, 1, 1, 1}, {1, 1, 2, 2}}},
         {"r2 . .", "v . ."}},
        {"a block in the last row asking for two", 3, {{{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 2, 2}}, {{1, 2, 0, 1}, {1, 1, 2, 2}}},
         {". . .", "g2 h ."}},
        {"columns past the grid", 3, {{{0, 0, 0, 0}, {0, 1, 1, 3}}, {{1, 1, 0, 0}, {0, 1, 1, 3}}},
         {". r2g2 hr2", ". vg2 hv"}},
        // L-shaped requests: the block keeps the rectangle that leaves every cell opened for text
        // visible, its first row first.
        {"L: a cell of its own below the block", 3,
         {{{0, 1, 0, 1}, {0, 0, 2, 2}}, {{0, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, 2, 2}}, {{2, 2, 0, 0}, {2, 2, 1, 1}, {2, 2, 2, 2}}},
         {"g2 h .", ". . .", ". . ."}},
        {"L: a continuation the block did not ask for", 3,
         {{{0, 0, 0, 1}, {0, 0, 2, 2}}, {{0, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, 2, 2}}},
         {"g2 h .", ". . ."}},
        // Overlapping requests: a cell that opens a range of its own is never covered, and an
        // earlier block (in reading order) keeps its cells.
        {"overlap: a later range opens inside the block", 3,
         {{{0, 1, 0, 0}, {0, 0, 1, 2}}, {{1, 1, 0, 1}, {1, 1, 2, 2}}},
         {". g2 h", "g2 h ."}},
        {"overlap: an earlier block keeps its cells", 3,
         {{{0, 0, 0, 0}, {0, 2, 1, 1}, {0, 0, 2, 2}}, {{1, 1, 0, 1}, {1, 1, 2, 2}}, {{2, 2, 0, 0}, {0, 2, 1, 1}, {2, 2, 2, 2}}},
         {". r3 .", ". v .", ". v ."}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> widths(static_cast<std::size_t>(c.columns), 1000);
        std::vector<std::string> sent;
        XmlDoc slide = SlideWithTable(widths, [&] {
            for (std::size_t r = 0; r < c.rows.size(); ++r) {
                std::vector<TableCellRecord> records;
                std::vector<std::u16string> texts;
                for (const Rec& rec : c.rows[r]) {
                    records.push_back(Cell(rec.firstRow, rec.lastRow, rec.firstColumn, rec.lastColumn));
                    if (rec.firstRow == static_cast<int>(r)) {
                        const std::string text = "r" + std::to_string(r) + "c" + std::to_string(rec.firstColumn);
                        sent.push_back(text);
                        texts.push_back(U16(text));
                    }
                }
                Row(static_cast<int>(r), 400, records, texts);
            }
        });
        const int rows = slide.Count("//a:tr");
        ASSERT_EQ(rows, static_cast<int>(c.expected.size()));
        std::vector<std::string> written;
        for (int r = 1; r <= rows; ++r) {
            const std::string tr = "(//a:tr)[" + std::to_string(r) + "]";
            const int cells = slide.Count(tr + "/a:tc");
            EXPECT_EQ(cells, c.columns) << "row " << r;  // one cell per grid column
            std::string codes;
            for (int k = 1; k <= cells; ++k) {
                const std::string tc = tr + "/a:tc[" + std::to_string(k) + "]";
                if (k > 1) codes += ' ';
                codes += CellCode(slide, tc);
                // No span reaches past the grid or the last row.
                const double rowSpan = slide.Number("number(concat('0', " + tc + "/@rowSpan))");
                const double gridSpan = slide.Number("number(concat('0', " + tc + "/@gridSpan))");
                EXPECT_LE(r - 1 + std::max(rowSpan, 1.0), rows) << tc;
                EXPECT_LE(k - 1 + std::max(gridSpan, 1.0), c.columns) << tc;
                // The text of every cell opened for it is visible: no covered cell holds any.
                const std::string text = slide.String("string(" + tc + "//a:t[string()])");
                if (!text.empty()) {
                    written.push_back(text);
                    EXPECT_EQ(slide.Count(tc + "[@hMerge or @vMerge]"), 0) << tc << " covers " << text;
                }
            }
            EXPECT_EQ(codes, c.expected[static_cast<std::size_t>(r - 1)]) << "row " << r;
        }
        EXPECT_EQ(written, sent);
    }
}

TEST_F(TableTest, OnlyCellsThatStartTheirRangeOpen) {
    XmlDoc slide = SlideWithTable({1000, 1000, 1000}, [] {
        TableCellRecord notFirstColumn = Cell(0, 0, 1, 1);
        notFirstColumn.column = 0;
        TableCellRecord notFirstRow = Cell(-1, 0, 2, 2);
        // Three records, one opens: the paragraph goes into it and one ExitCell closes it.
        Row(0, 400, {Cell(0, 0, 0, 0), notFirstColumn, notFirstRow}, {u"only"});
        // Three that open: the first record's cell is innermost.
        Row(1, 400, {Cell(1, 1, 0, 0), Cell(1, 1, 1, 1), Cell(1, 1, 2, 2)}, {u"first", u"second", u"third"});
    });
    EXPECT_EQ(slide.Strings("(//a:tr)[1]/a:tc//a:t[string()]"), std::vector<std::string>{"only"});
    EXPECT_EQ(slide.Strings("(//a:tr)[2]/a:tc//a:t"), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(TableTest, CellProperties) {
    TableCellRecord c = Cell(0, 0, 0, 0);
    c.cellAnchor = 2;
    c.textDirection = 5;
    c.marginLeft = 100;
    c.marginRight = -50;
    c.marginTop = 0;
    c.marginBottom = 91440;
    c.fillColor = 0x0000FF00u;
    c.topBorder = Border(1, 20, 0x000000FFu);
    c.leftBorder = Border(5, 10, 0);
    TableCellRecord plain = Cell(0, 0, 1, 1);
    plain.fillColor = 0x01000000u;  // a top byte: no fill
    plain.textDirection = 2;        // not a vertical code for cells
    plain.cellAnchor = 7;           // outside the anchor table: no attribute
    XmlDoc slide = SlideWithTable({2000, 2000}, [&] { Row(0, 400, {c, plain}, {u"styled", u"plain"}); });
    EXPECT_TRUE(XmlEquals(SerializeNode(slide.Nodes("(//a:tc)[1]/a:tcPr")[0]),
                          R"(<a:tcPr anchor="b" vert="vert" marL="100" marR="-50" marT="0" marB="91440">
                               <a:lnL w="6350" cmpd="sng"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:prstDash val="dash"/></a:lnL>
                               <a:lnR w="0" cmpd="sng"><a:noFill/><a:prstDash val="solid"/></a:lnR>
                               <a:lnT w="12700" cmpd="sng"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:prstDash val="solid"/></a:lnT>
                               <a:lnB w="0" cmpd="sng"><a:noFill/><a:prstDash val="solid"/></a:lnB>
                               <a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>
                             </a:tcPr>)"));
    EXPECT_EQ(slide.String("count((//a:tc)[2]/a:tcPr/@vert) + count((//a:tc)[2]/a:tcPr/@anchor)"), "0");
    EXPECT_EQ(slide.Count("(//a:tc)[2]/a:tcPr/a:solidFill"), 0);
}

TEST_F(TableTest, SpacerParagraphsForNarrowColumnsAndLowRows) {
    // 153 twips = 97155 EMU is narrow, 154 twips = 97790 EMU is not; 327 twips = 207645 EMU
    // is low, 328 twips = 208280 EMU is not.
    XmlDoc slide = SlideWithTable({153, 154}, [] {
        Row(0, 328, {Cell(0, 0, 0, 0), Cell(0, 0, 1, 1)}, {u"a", u"b"});
        Row(1, 327, {Cell(1, 1, 0, 0), Cell(1, 1, 1, 1)}, {u"c", u"d"});
        Row(2, 0, {Cell(2, 2, 0, 0), Cell(2, 2, 1, 1)}, {u"e", u"f"});
    });
    auto spacers = [&](int row, int cell) {
        return slide.Count("(//a:tr)[" + std::to_string(row) + "]/a:tc[" + std::to_string(cell) +
                           "]/a:txBody/a:p[a:endParaRPr[@sz='100' and @baseline='0'] and not(a:r)]");
    };
    EXPECT_EQ(spacers(1, 1), 1);
    EXPECT_EQ(spacers(1, 2), 0);
    EXPECT_EQ(spacers(2, 1), 2);
    EXPECT_EQ(spacers(2, 2), 1);
    EXPECT_EQ(spacers(3, 1), 2);
    EXPECT_EQ(slide.Attr("(//a:tr)[3]", "h"), "1");
    // Spacers follow the cell's own paragraph.
    EXPECT_EQ(slide.String("(//a:tr)[2]/a:tc[1]/a:txBody/a:p[1]//a:t"), "c");
}

TEST_F(TableTest, FirstParagraphOfACellKeepsItsSpaceBefore) {
    XmlDoc slide = SlideWithTable({2000}, [] {
        TableCellRecord c = Cell(0, 0, 0, 0);
        _TABLEROWFORMAT r{};
        r.rowHeight = 400;
        r.cellCount = 1;
        r.cellRecords = &c;
        AddTableRow(&r);
        _PARAGRAPHFORMAT p = Para(PF_SPACEBEFORE);
        p.spaceBefore = 240;
        AddParagraph(&p);
        ExitParagraph();
        ExitCell();
    });
    EXPECT_EQ(slide.String("//a:tc/a:txBody/a:p[1]/a:pPr/a:spcBef/a:spcPts/@val"), "1200");
}

TEST_F(TableTest, RangesTheCallerGotWrongStayBounded) {
    XmlDoc slide = SlideWithTable({1000, 1000}, [] {
        TableCellRecord inverted = Cell(0, 0, 3, 1);
        TableCellRecord huge = Cell(0, 0, 0, 0);
        huge.lastColumn = 0x7FFFFFFF;
        huge.lastRow = 0x7FFFFFFF;
        Row(0, 400, {inverted, huge}, {u"inverted", u"huge"});
    });
    // The inverted range: one cell, no span. The huge one: no cell past the grid, no span past
    // the grid or the table's one row.
    EXPECT_EQ(slide.Count("//a:tr/a:tc"), 2);
    EXPECT_EQ(slide.Count("//a:tc/@*"), 0);
    EXPECT_EQ(slide.Strings("//a:tc//a:t"), (std::vector<std::string>{"inverted", "huge"}));
}

TEST_F(TableTest, WrongNestingFollowsTheErrorConvention) {
    static _TABLEFORMAT table{};
    static _TABLEROWFORMAT row{};
    const std::function<void()> wrong[] = {
        [] { AddTable(&table); },  // no text box: the slide is innermost
        [] { AddTableRow(&row); },
        [] { ExitTable(); },
        [] {
            _BOX b = Box(0, 0, 100, 100);
            AddTextBox(&b);
            AddTable(&table);
            AddTableRow(&row);
            ExitCell();
        },
        [] {
            _BOX b = Box(0, 0, 100, 100);
            AddTextBox(&b);
            AddTable(nullptr);
        },
        [] {
            _BOX b = Box(0, 0, 100, 100);
            AddTextBox(&b);
            AddTable(&table);
            AddTableRow(nullptr);
        },
    };
    for (const auto& call : wrong) {
        Create();
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        EXPECT_ZATERR(call());
        EXPECT_ZATERR(GenerateOOXMLDocument());
    }
    Create();
    EXPECT_TRUE(PackageIsValid(Generate().Bytes()));
}

}  // namespace
}  // namespace pptx::test
