/*
 * Lays out merged cells, adds spacer paragraphs and writes a table as XML, from the graphic frame
 * down through the rows to the cells. Complete has to run before WriteXml: it sets the merge from
 * which a cell writes its spans and flags, and appends the spacers that go out with the cell's
 * text. The writers change nothing in the model and emit children in call order, so the order of
 * their statements is the order in the document.
 */
#include "elements/table.h"

#include <cstddef>
#include <memory>

#include "elements/text_run.h"
#include "platform/format.h"
#include "xml/markup_writer.h"
#include "xml/xml.h"

namespace pptx {

namespace {
constexpr std::int32_t kSpacerSize = 100;  // one point
}  // namespace

void Cell::AppendSpacerParagraph() {
    Paragraph& paragraph = textBody.AppendParagraph();
    auto end = std::make_unique<EndParaTextRun>();
    end->size = kSpacerSize;
    end->baseline = 0;
    // This entry keeps runs from being empty; Paragraph::WriteXml would otherwise write a default
    // run of ordinary size into the spacer.
    paragraph.runs.push_back(std::move(end));
}

xml::Node Cell::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);
    // A span of 1 is a plain cell and needs no attribute; a block two columns wide writes
    // gridSpan="2".
    if (merge.rowSpan > 1) xml::SetIntAttr(node, "rowSpan", merge.rowSpan);
    if (merge.gridSpan > 1) xml::SetIntAttr(node, "gridSpan", merge.gridSpan);
    if (merge.hMerge) xml::SetAttr(node, "hMerge", "1");
    if (merge.vMerge) xml::SetAttr(node, "vMerge", "1");

    textBody.WriteXml(node);

    xml::Node tcPr = xml::AddChild(node, "a:tcPr");
    if (const char* name = NameAt(CellAnchorNames, anchor)) xml::SetAttr(tcPr, "anchor", name);
    if (const char* name = NameAt(VerticalTypeNames, verticalType)) xml::SetAttr(tcPr, "vert", name);
    if (marL != kUnsetMargin) xml::SetAttr(tcPr, "marL", platform::FormatDecimal(marL));
    if (marR != kUnsetMargin) xml::SetAttr(tcPr, "marR", platform::FormatDecimal(marR));
    if (marT != kUnsetMargin) xml::SetAttr(tcPr, "marT", platform::FormatDecimal(marT));
    if (marB != kUnsetMargin) xml::SetAttr(tcPr, "marB", platform::FormatDecimal(marB));
    // The schema fixes this order within the cell properties: left, right, top and bottom lines,
    // then the fill.
    lnL.WriteXml(tcPr);
    lnR.WriteXml(tcPr);
    lnT.WriteXml(tcPr);
    lnB.WriteXml(tcPr);
    fill.WriteXml(tcPr);
    return node;
}

xml::Node Row::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);
    if (height != kUnsetWide) xml::SetIntAttr(node, "h", height);
    for (const Cell& cell : cells) cell.WriteXml(node);
    return node;
}

void Table::Complete() {
    // The merged blocks, laid from the requests (the same at every completion).
    LayMergedBlocks(
        gridColumns.size(), rows.size(), [this](std::size_t r) { return rows[r].cells.size(); },
        [this](std::size_t r, std::size_t c) -> const MergeRequest& { return rows[r].cells[c].request; },
        [this](std::size_t r, std::size_t c, const CellMerge& merge) { rows[r].cells[c].merge = merge; });
    // Laying the blocks sets merge anew, but spacers are appended, so only they need this guard.
    // Rows or columns added after the first completion get no spacers.
    if (spacersAdded) return;
    spacersAdded = true;
    // The narrow columns once, then each row's cells of those indices directly: the work is
    // proportional to rows times narrow columns.
    std::vector<std::size_t> narrow;
    for (std::size_t c = 0; c < gridColumns.size(); ++c) {
        if (gridColumns[c] < kNarrowColumnWidth) narrow.push_back(c);
    }
    if (!narrow.empty()) {
        for (Row& row : rows) {
            for (std::size_t c : narrow) {
                // With narrow columns 1 and 4, a row of three cells gets a spacer in cell 1 and
                // stops at 4.
                if (c >= row.cells.size()) break;  // indices ascend
                row.cells[c].AppendSpacerParagraph();
            }
        }
    }
    for (Row& row : rows) {
        // Independent of the column pass: a cell in both a narrow column and a low row ends up
        // with two spacers.
        if (row.height < kLowRowHeight) {
            for (Cell& cell : row.cells) cell.AppendSpacerParagraph();
        }
    }
}

xml::Node Table::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);
    xml::SetAttr(node, "uri", xml::kNsDrawingMLTable);
    xml::Node tbl = xml::AddChild(node, "a:tbl");
    if (rtl) xml::SetAttr(xml::AddChild(tbl, "a:tblPr"), "rtl", *rtl ? "1" : "0");
    xml::Node grid = xml::AddChild(tbl, "a:tblGrid");
    for (std::int32_t width : gridColumns) xml::SetIntAttr(xml::AddChild(grid, "a:gridCol"), "w", width);
    for (const Row& row : rows) row.WriteXml(tbl);
    return node;
}

xml::Node GraphicFrame::WriteXml(xml::Node parent) const {
    xml::Node node = xml::AddChild(parent, tagName);

    xml::Node nvPr = WriteNonVisualWrapper(node, "p:nvGraphicFramePr");
    xml::Node cNvFramePr = xml::AddChild(nvPr, "p:cNvGraphicFramePr");
    xml::SetAttr(xml::AddChild(cNvFramePr, "a:graphicFrameLocks"), "noGrp", "1");
    xml::AddChild(nvPr, "p:nvPr");

    transform.WriteXml(node);

    xml::Node graphic = xml::AddChild(node, "a:graphic");
    // The table writes its own "a:graphicData" around "a:tbl", so it goes directly under
    // "a:graphic".
    table.WriteXml(graphic);
    return node;
}

}  // namespace pptx
