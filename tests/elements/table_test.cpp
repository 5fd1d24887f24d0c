/*
 * Checks the XML of tables from the frame down to single cells, and the spacer paragraphs that
 * completion adds. A test defines grid columns, then adds rows and cells through the pointers that
 * AddRow and AddCell return. Complete compares column widths and row heights with their thresholds
 * and changes the cells, so it must run before spacers are counted; writing adds nothing.
 * SpacerCount reads the outcome back by writing the paragraphs one at a time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "element_xml.h"
#include "elements/table.h"
#include "elements/text_run.h"

namespace pptx {
namespace {

using test::SameXml;
using test::WriteElement;

// Compared with == and searched for inside longer output, so it must be the writer's exact text,
// with no space between tags.
constexpr const char* kSpacer = R"(<a:p><a:pPr/><a:endParaRPr sz="100" baseline="0"/></a:p>)";

// Paragraphs of a cell that are spacers: an empty "a:pPr" and one end-of-paragraph run of one
// point.
int SpacerCount(Cell& cell) {
    int count = 0;
    for (Paragraph& paragraph : cell.textBody.paragraphs) {
        if (test::WriteElement(paragraph) == kSpacer) ++count;
    }
    return count;
}

void AddText(Cell& cell, const char* text) {
    auto run = std::make_unique<TextRun>();
    run->text = text;
    cell.textBody.AppendParagraph().runs.push_back(std::move(run));
}

TEST(Table, FrameWithOneCellWritesTheWholeStructure) {
    GraphicFrame frame;
    frame.id = 7;
    frame.transform.offset.x = 635;
    frame.transform.offset.y = 1270;
    frame.transform.extent.cx = 200000;
    frame.transform.extent.cy = 300000;
    frame.table.AddGridColumn(200000);
    Row* row = frame.table.AddRow();
    row->height = 300000;
    AddText(*row->AddCell(), "x");
    EXPECT_WRITES(frame, R"(
        <p:graphicFrame>
          <p:nvGraphicFramePr>
            <p:cNvPr id="7" name=""/>
            <p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr>
            <p:nvPr/>
          </p:nvGraphicFramePr>
          <p:xfrm><a:off x="635" y="1270"/><a:ext cx="200000" cy="300000"/></p:xfrm>
          <a:graphic>
            <a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">
              <a:tbl>
                <a:tblGrid><a:gridCol w="200000"/></a:tblGrid>
                <a:tr h="300000">
                  <a:tc>
                    <a:txBody>
                      <a:bodyPr vert="horz" anchor="t"/>
                      <a:lstStyle/>
                      <a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t>x</a:t></a:r></a:p>
                    </a:txBody>
                    <a:tcPr/>
                  </a:tc>
                </a:tr>
              </a:tbl>
            </a:graphicData>
          </a:graphic>
        </p:graphicFrame>)");
}

TEST(Table, SpacerParagraphsAtTheColumnAndRowThresholds) {
    // Columns one EMU under and at the threshold; rows likewise, plus a row without a height.
    Table table;
    table.AddGridColumn(kNarrowColumnWidth - 1);
    table.AddGridColumn(kNarrowColumnWidth);
    for (std::int32_t height : {kLowRowHeight - 1, kLowRowHeight, kUnsetWide}) {
        Row* row = table.AddRow();
        row->height = height;
        AddText(*row->AddCell(), "a");
        AddText(*row->AddCell(), "b");
    }
    const std::string incomplete = WriteElement(table);
    EXPECT_EQ(SpacerCount(table.rows[0].cells[0]), 0) << "writing adds nothing";
    EXPECT_EQ(WriteElement(table), incomplete);
    table.Complete();
    const std::string first = WriteElement(table);
    EXPECT_NE(first, incomplete);

    struct Expected {
        std::size_t row, column;
        int spacers;
    };
    // The two rules add up. Cell 0,0 lies in a column one under the width threshold and a row one
    // under the height threshold, so it gets 1 + 1 = 2. Cell 1,1 equals both thresholds, and since
    // only smaller values count, it gets 0.
    const Expected cases[] = {
        {0, 0, 2}, {0, 1, 1},  // low row
        {1, 0, 1}, {1, 1, 0},  // row exactly at the threshold
        {2, 0, 2}, {2, 1, 1},  // unset height counts as low
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " column " << e.column);
        Cell& cell = table.rows[e.row].cells[e.column];
        EXPECT_EQ(SpacerCount(cell), e.spacers);
        // One paragraph comes from AddText, the rest are spacers. ASSERT ends the test on a
        // mismatch, because front() on an empty list would be undefined.
        ASSERT_EQ(cell.textBody.paragraphs.size(), 1u + static_cast<std::size_t>(e.spacers));
        EXPECT_EQ(cell.textBody.paragraphs.front().runs.size(), 1u) << "the caller's paragraph comes first";
    }
    // Completion has to be repeatable: cell 0,0 must stay at three paragraphs and not grow to
    // five.
    table.Complete();
    EXPECT_EQ(WriteElement(table), first) << "a second completion adds no further spacers";

    // The unset height writes no "h"; the cell of the two-spacer case in full.
    EXPECT_NE(first.find("<a:tr><a:tc>"), std::string::npos);
    // Joins the end of the text, both spacers and the end of the body into one string, so anything
    // written between them makes the search fail.
    EXPECT_NE(first.find(std::string(R"(<a:t>a</a:t></a:r></a:p>)") + kSpacer + kSpacer + "</a:txBody>"),
              std::string::npos)
        << first;
}

TEST(Table, WideColumnsAndHighRowsGetNoSpacersAndEmptyCellsGetTheDefaultParagraph) {
    Table table;
    table.AddGridColumn(kNarrowColumnWidth);
    Row* row = table.AddRow();
    row->height = kLowRowHeight;
    Cell* cell = row->AddCell();
    // Both sizes equal their thresholds, so the cell stays without paragraphs. The default
    // paragraph exists only in the written XML and has an empty a:t, unlike the space that
    // completing an empty Shape stores.
    table.Complete();
    EXPECT_TRUE(cell->textBody.paragraphs.empty());
    EXPECT_TRUE(SameXml(R"(
        <a:tc>
          <a:txBody>
            <a:bodyPr vert="horz" anchor="t"/>
            <a:lstStyle/>
            <a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t/></a:r></a:p>
          </a:txBody>
          <a:tcPr/>
        </a:tc>)",
                        WriteElement(*cell)));
}

TEST(Table, NarrowColumnRuleSkipsCellsMissingFromShortRows) {
    Table table;
    for (int c = 0; c < 3; ++c) table.AddGridColumn(1000);
    Row* full = table.AddRow();
    // A height at the threshold keeps the row rule out, so each count of 1 below comes from the
    // narrow column alone.
    full->height = kLowRowHeight;
    for (int c = 0; c < 3; ++c) full->AddCell();
    Row* shortRow = table.AddRow();
    shortRow->height = kLowRowHeight;
    // The grid has three columns but this row holds one cell. Completion must stop at the cells a
    // row really has; going by the grid alone would reach past the end of the row.
    shortRow->AddCell();
    table.Complete();
    const std::string xml = WriteElement(table);
    for (Cell& cell : full->cells) EXPECT_EQ(SpacerCount(cell), 1);
    ASSERT_EQ(shortRow->cells.size(), 1u);
    EXPECT_EQ(SpacerCount(shortRow->cells[0]), 1);
    // The number is kLowRowHeight written out, so changing that constant means changing this text
    // too.
    EXPECT_NE(xml.find(R"(<a:tr h="208280"><a:tc>)"), std::string::npos);
}

TEST(Table, TablePropertiesOnlyWithRightToLeftSet) {
    // Unset and false are different states: unset leaves a:tblPr out, false writes it with
    // rtl="0".
    struct RtlCase {
        std::optional<bool> rtl;
        const char* expected;
    };
    const RtlCase cases[] = {
        {std::nullopt, "<a:tbl><a:tblGrid/></a:tbl>"},
        {false, R"(<a:tbl><a:tblPr rtl="0"/><a:tblGrid/></a:tbl>)"},
        {true, R"(<a:tbl><a:tblPr rtl="1"/><a:tblGrid/></a:tbl>)"},
    };
    for (const RtlCase& c : cases) {
        SCOPED_TRACE(c.expected);
        Table table;
        table.rtl = c.rtl;
        EXPECT_EQ(WriteElement(table),
                  std::string(R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">)") +
                      c.expected + "</a:graphicData>");
    }
}

TEST(Cell, WritesSpansPropertiesBordersAndFillInTheirFixedOrder) {
    Cell cell;
    // The fill, borders, margins and codes are set in the reverse of their written order, so the
    // sequence in a:tcPr must come from the writer.
    cell.fill.color = 0xC0C0C0;
    cell.lnB.width = 4;
    cell.lnT.width = 3;
    cell.lnR.width = 2;
    cell.lnL.width = 1;
    // One above the largest signed 32-bit integer, and the expected a:tcPr has no marB for it. The
    // zero top margin, in contrast, is written.
    cell.marB = 2147483648.0;
    cell.marT = 0.0;
    cell.marR = 12.5;
    cell.marL = 91440.0;
    cell.verticalType = VerticalType::kVertical;
    cell.anchor = CellAnchor::kCenter;
    cell.merge.rowSpan = 2;
    cell.merge.gridSpan = 3;
    cell.merge.hMerge = true;
    cell.merge.vMerge = true;
    AddText(cell, "t");
    EXPECT_WRITES(cell, R"(
        <a:tc rowSpan="2" gridSpan="3" hMerge="1" vMerge="1">
          <a:txBody>
            <a:bodyPr vert="horz" anchor="t"/>
            <a:lstStyle/>
            <a:p><a:pPr/><a:r><a:rPr lang="en-US"/><a:t>t</a:t></a:r></a:p>
          </a:txBody>
          <a:tcPr anchor="ctr" vert="vert" marL="91440" marR="12.5" marT="0">
            <a:lnL w="1"/>
            <a:lnR w="2"/>
            <a:lnT w="3"/>
            <a:lnB w="4"/>
            <a:solidFill><a:srgbClr val="C0C0C0"/></a:solidFill>
          </a:tcPr>
        </a:tc>)");
}

// Values outside the tables can only be made by a cast; the writer still never reads past a table.
TEST(Cell, CodesOutsideTheirTablesWriteNoAttribute) {
    struct CodeCase {
        std::int32_t anchor, verticalType;
        const char* tcPr;
    };
    // The first two cases use the ends of both tables: 0 and 2 for the anchor, 0 and 5 for the
    // vertical type. The third goes one past each end and the fourth lies below zero.
    const CodeCase cases[] = {
        {0, 0, R"(<a:tcPr anchor="t" vert="eaVert"/>)"},
        {2, 5, R"(<a:tcPr anchor="b" vert="vert270"/>)"},
        {3, 6, "<a:tcPr/>"},
        {-2, -2, "<a:tcPr/>"},
    };
    for (const CodeCase& c : cases) {
        Cell cell;
        cell.anchor = static_cast<CellAnchor>(c.anchor);
        cell.verticalType = static_cast<VerticalType>(c.verticalType);
        const std::string xml = WriteElement(cell);
        EXPECT_NE(xml.find(std::string("</a:txBody>") + c.tcPr + "</a:tc>"), std::string::npos) << xml;
    }
}

TEST(Cell, RowAndColumnPointersStayValidWhileTheTableGrows) {
    Table table;
    Row* first = table.AddRow();
    Cell* cell = first->AddCell();
    // The pointers taken above are used again after this growth, so the containers must not move
    // their elements. A plain vector would reallocate while 500 rows, and later 500 cells in the
    // first row, are added.
    for (int r = 0; r < 500; ++r) {
        Row* row = table.AddRow();
        for (int c = 0; c < 20; ++c) row->AddCell();
    }
    for (int c = 0; c < 500; ++c) first->AddCell();
    cell->request.columns = 9;
    EXPECT_EQ(&table.rows.front(), first);
    EXPECT_EQ(table.rows.front().cells.front().request.columns, 9);
}

TEST(Table, LargeTableGetsSpacersInExactlyTheNarrowColumns) {
    // 200 columns, every other one narrow, 2000 rows that are all high enough.
    Table table;
    constexpr int kColumns = 200;
    constexpr int kRows = 2000;
    for (int c = 0; c < kColumns; ++c) table.AddGridColumn(c % 2 == 0 ? 50000 : 100000);
    for (int r = 0; r < kRows; ++r) {
        Row* row = table.AddRow();
        // Above the row threshold of 208280, so only the column rule can add a spacer.
        row->height = 250000;
        for (int c = 0; c < kColumns; ++c) row->AddCell();
    }
    table.Complete();

    // Samples of the 400000 cells from the first, a middle and the last row, in even and odd
    // columns. Cells start empty, so one paragraph means the spacer and none means the cell was
    // left alone.
    const std::pair<int, int> probes[] = {{0, 0}, {0, 1}, {0, 198}, {0, 199}, {1000, 100}, {1999, 198}, {1999, 199}};
    for (auto [r, c] : probes) {
        SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
        Cell& cell = table.rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)];
        EXPECT_EQ(cell.textBody.paragraphs.size(), c % 2 == 0 ? 1u : 0u);
    }
}

TEST(Cell, SpacerParagraphFollowsTheCellsOwnParagraphs) {
    Cell cell;
    AddText(cell, "own");
    // Called on a cell outside a table, so neither width nor height plays a part.
    cell.AppendSpacerParagraph();
    ASSERT_EQ(cell.textBody.paragraphs.size(), 2u);
    EXPECT_EQ(WriteElement(cell.textBody.paragraphs.back()), kSpacer);
}

}  // namespace
}  // namespace pptx
