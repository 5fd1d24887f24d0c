// Tables: a table frame takes the place of the text box that announced it.
#include <algorithm>
#include <limits>
#include <vector>

#include "api/calls.h"
#include "api/convert.h"
#include "api/document.h"
#include "elements/shape.h"
#include "elements/table.h"

namespace pptx::api {

void AddTableCall(_TABLEFORMAT* format) {
    const _TABLEFORMAT& f = Require(format);
    PresentationMLSlide& slide = CurrentSlide();
    Shape& box = TopAs<Shape>("AddTable: innermost element is not a text box");

    auto frame = std::make_unique<GraphicFrame>();
    std::int64_t total = 0;
    if (f.columnWidths != nullptr) {
        for (std::int32_t i = 0; i < f.columnCount; ++i) {
            std::int32_t w = TwipsToEmu(f.columnWidths[i]);
            if (w < 1) w = 1;
            frame->table.AddGridColumn(w);
            total += w;
        }
    }
    TwoDTransform& xfrm = frame->transform;
    xfrm.extent.cx = static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
    xfrm.extent.cy = box.properties.transform.extent.cy;
    xfrm.offset.x = box.properties.transform.offset.x;
    xfrm.offset.y = box.properties.transform.offset.y;
    // A flipped box announces a right-to-left table. The frame is not mirrored (a client that
    // mirrors it draws the table one table width beside its box): the table's direction is its
    // rtl.
    if (box.properties.transform.flipH) frame->table.rtl = true;

    slide.RemoveShape(&box);
    MakeTopPlaceholder();
    GraphicFrame* added = slide.AppendElement(std::move(frame));
    Push(&added->table);
}

void AddTableRowCall(_TABLEROWFORMAT* format) {
    const _TABLEROWFORMAT& f = Require(format);
    Document();
    Table& table = TopAs<Table>("AddTableRow: innermost element is not a table");

    Row* row = table.AddRow();
    std::int32_t height = TwipsToEmu(f.rowHeight);
    row->height = height < 1 ? 1 : height;

    // A horizontal range adds its further cells only up to the grid's last column: that bounds
    // the work for ranges the caller got wrong, keeps a range that reaches past the grid to the
    // grid, and changes nothing for ranges inside it. (A record's first cell is always added:
    // it may receive text.)
    const auto grid = static_cast<std::int64_t>(table.gridColumns.size());
    std::vector<Cell*> toOpen;
    if (f.cellRecords != nullptr) {
        for (std::int32_t i = 0; i < f.cellCount; ++i) {
            const TableCellRecord& r = f.cellRecords[i];
            Cell* c = row->AddCell();
            c->anchor = CellAnchorOfCode(r.cellAnchor);
            c->marL = static_cast<double>(r.marginLeft);
            c->marR = static_cast<double>(r.marginRight);
            c->marT = static_cast<double>(r.marginTop);
            c->marB = static_cast<double>(r.marginBottom);
            c->verticalType = VerticalTypeOfDirection(r.textDirection);

            // The record adds one cell per column of its range. Its first cell opens the range
            // when the range begins in this row; the table lays the merged blocks from these
            // requests when it is written (LayMergedBlocks), so a range that continues one
            // begun above adds covered cells only.
            const auto place = static_cast<std::int64_t>(row->cells.size()) - 1;  // c's column
            const std::int32_t columns = CellsOfRecord(r.firstColumn, r.lastColumn, place, grid);
            c->request.opens = f.rowIndex == r.firstRow;
            c->request.columns = columns;
            c->request.rows = RowsOfRecord(r.firstRow, r.lastRow);
            if ((r.fillColor & 0xFF000000u) == 0) c->fill.color = ColorRefToRgb(r.fillColor);
            ApplyBorder(c->lnT, r.topBorder);
            ApplyBorder(c->lnB, r.bottomBorder);
            ApplyBorder(c->lnL, r.leftBorder);
            ApplyBorder(c->lnR, r.rightBorder);
            for (std::int32_t j = 1; j < columns; ++j) row->AddCell()->request.opens = false;
            if (r.column == r.firstColumn && f.rowIndex == r.firstRow) toOpen.push_back(c);
        }
    }
    for (auto it = toOpen.rbegin(); it != toOpen.rend(); ++it) Push(*it);
}

void ExitCellCall() {
    Document();
    TopAs<Cell>("ExitCell: innermost element is not a cell");
    Pop();
}

void ExitTableCall() {
    Document();
    TopAs<Table>("ExitTable: innermost element is not a table");
    Pop();
}

}  // namespace pptx::api
