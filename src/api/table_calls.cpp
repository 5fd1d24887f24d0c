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

namespace {

// last - first + 1 without overflow; 0 or less for an inverted range.
std::int64_t SpanOf(std::int32_t first, std::int32_t last) {
    return static_cast<std::int64_t>(last) - static_cast<std::int64_t>(first) + 1;
}

}  // namespace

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

    // A horizontal range never adds more cells than the grid has columns: that bounds the work
    // for ranges the caller got wrong, and changes nothing for ranges inside the grid.
    const std::int64_t maxSpan = std::max<std::int64_t>(1, static_cast<std::int64_t>(table.gridColumns.size()));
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

            const std::int64_t columns = std::min(SpanOf(r.firstColumn, r.lastColumn), maxSpan);
            const std::int64_t rows = SpanOf(r.firstRow, r.lastRow);
            const bool vertical = r.firstRow != r.lastRow && rows > 0;
            const std::int32_t rowSpan =
                static_cast<std::int32_t>(std::min<std::int64_t>(rows, std::numeric_limits<std::int32_t>::max()));
            if (r.firstColumn != r.lastColumn && columns > 0) c->gridSpan = static_cast<std::int32_t>(columns);
            if (vertical && f.rowIndex == r.firstRow) c->rowSpan = rowSpan;
            if ((r.fillColor & 0xFF000000u) == 0) c->fill.color = ColorRefToRgb(r.fillColor);
            ApplyBorder(c->lnT, r.topBorder);
            ApplyBorder(c->lnB, r.bottomBorder);
            ApplyBorder(c->lnL, r.leftBorder);
            ApplyBorder(c->lnR, r.rightBorder);
            for (std::int64_t j = 1; j < columns; ++j) {
                Cell* extra = row->AddCell();
                if (vertical) extra->rowSpan = rowSpan;
            }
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
