// Tables through the exported calls: a table frame takes the place of the announcing text box.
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

TEST_F(TableTest, MergedRangesGiveSpansAndExtraCells) {
    // The cells a range adds in the rows below its first carry its row span too, as the library
    // writes them: the package check says that they span past the table.
    XmlDoc slide = SlideWithTable(
        {1000, 1000, 1000, 1000, 1000},
        [] {
            Row(0, 400, {Cell(0, 0, 0, 0), Cell(0, 0, 1, 1), Cell(0, 1, 2, 4)}, {u"r0c0", u"r0c1", u"merged"});
            Row(1, 400, {Cell(1, 1, 0, 0), Cell(1, 1, 1, 1), Cell(0, 1, 2, 4)}, {u"r1c0", u"r1c1"});
        },
        Box(1440, 2880, 9999, 1440),
        {"2, cell 4 spans 2 rows, but the table ends after row 2 to cover (office software asks to repair such a "
         "table)",
         "2, cell 5 spans 2 rows, but the table ends after row 2 to cover (office software asks to repair such a "
         "table)"});
    auto spans = [&](int row) {
        std::vector<std::string> out;
        for (int c = 1; c <= slide.Count("(//a:tr)[" + std::to_string(row) + "]/a:tc"); ++c) {
            std::string tc = "(//a:tr)[" + std::to_string(row) + "]/a:tc[" + std::to_string(c) + "]";
            out.push_back(slide.String("concat(" + tc + "/@gridSpan, '/', " + tc + "/@rowSpan, '/', " + tc + "//a:t)"));
        }
        return out;
    };
    EXPECT_EQ(spans(1), (std::vector<std::string>{"//r0c0", "//r0c1", "3/2/merged", "/2/", "/2/"}));
    EXPECT_EQ(spans(2), (std::vector<std::string>{"//r1c0", "//r1c1", "3//", "/2/", "/2/"}));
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
    const char* const kRepair = " (office software asks to repair such a table)";
    XmlDoc slide = SlideWithTable(
        {1000, 1000},
        [] {
            TableCellRecord inverted = Cell(0, 0, 3, 1);
            TableCellRecord huge = Cell(0, 0, 0, 0);
            huge.lastColumn = 0x7FFFFFFF;
            huge.lastRow = 0x7FFFFFFF;
            Row(0, 400, {inverted, huge}, {u"inverted", u"huge"});
        },
        Box(1440, 2880, 9999, 1440),
        {std::string("1 has 3 cells for a grid of 2 columns") + kRepair,
         "1, cell 2 spans 2 columns, past the grid of 2",
         std::string("1, cell 2 spans 2147483647 rows, but the table ends after row 1 to cover") + kRepair,
         std::string("1, cell 3 spans 2147483647 rows, but the table ends after row 1 to cover") + kRepair});
    // The inverted range: one cell, no span. The huge one: no more cells than the grid holds.
    EXPECT_EQ(slide.Count("//a:tr/a:tc"), 3);
    EXPECT_EQ(slide.Count("(//a:tc)[1]/@gridSpan"), 0);
    EXPECT_EQ(slide.Attr("(//a:tc)[2]", "gridSpan"), "2");
    EXPECT_EQ(slide.Attr("(//a:tc)[2]", "rowSpan"), "2147483647");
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
