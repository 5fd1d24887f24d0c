// Building documents through the exported functions, as the engine does: the records of the
// public header filled in for one item each, and the calls that send a whole item. Shared by the
// sample writer (tests/client), the prepared realistic document (tests/faults) and the W1
// benchmark (bench), which build the same kinds of things with their own values. Header-only,
// on the public header alone. The record builders allocate nothing, so the fault tests can
// prepare records with them before they arm their injector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <pptxexport/pptxexport.h>

namespace pptx::calls {

// DrawingML's default cell insets in EMU (0.1 in left and right, 0.05 in top and bottom). A
// cell's margins are written unchanged, so engines send the defaults as their values.
inline constexpr std::int32_t kCellMarginLeftRight = 91440;
inline constexpr std::int32_t kCellMarginTopBottom = 45720;

// Position and size in twips.
struct Rect {
    std::int32_t left, top, width, height;
};

inline _SECTIONFORMAT Page(std::int32_t width, std::int32_t height) {
    _SECTIONFORMAT s{};
    s.pageWidth = width;
    s.pageHeight = height;
    return s;
}

// A horizontal text box (also the announcement of a table or a picture).
inline _BOX Box(Rect r, BorderRecord border, std::int32_t topBottomInset, std::int32_t leftRightInset,
                std::uint32_t fill) {
    _BOX b{};
    b.border = border;
    b.topInset = b.bottomInset = topBottomInset;
    b.leftInset = b.rightInset = leftRightInset;
    b.left = r.left;
    b.top = r.top;
    b.width = r.width;
    b.height = r.height;
    b.fillColor = fill;
    return b;
}

inline _PICTUREFORMAT Picture(Rect r) {
    _PICTUREFORMAT p{};
    p.left = r.left;
    p.top = r.top;
    p.width = r.width;
    p.height = r.height;
    return p;
}

inline _RuleLine RuleLine(std::int32_t style, std::int32_t thickness, std::uint32_t color, bool horizontal,
                          std::int32_t left, std::int32_t top, std::int32_t length) {
    _RuleLine r{};
    r.lineStyle = style;
    r.thickness = thickness;
    r.lineColor = color;
    r.horizontal = horizontal ? 1 : 0;
    r.left = left;
    r.top = top;
    r.length = length;
    return r;
}

// A cell spanning rows firstRow..lastRow and columns firstColumn..lastColumn, recorded at its
// first column (so that it opens for text), with one border on all four sides and the default
// margins.
inline TableCellRecord Cell(std::int32_t firstRow, std::int32_t lastRow, std::int32_t firstColumn,
                            std::int32_t lastColumn, BorderRecord border, std::uint32_t fill, std::int32_t anchor) {
    TableCellRecord c{};
    c.firstRow = firstRow;
    c.lastRow = lastRow;
    c.firstColumn = c.column = firstColumn;
    c.lastColumn = lastColumn;
    c.cellAnchor = anchor;
    c.topBorder = c.bottomBorder = c.leftBorder = c.rightBorder = border;
    c.fillColor = fill;
    c.marginTop = c.marginBottom = kCellMarginTopBottom;
    c.marginLeft = c.marginRight = kCellMarginLeftRight;
    return c;
}

inline _TABLEFORMAT Table(std::span<const std::int32_t> columnWidths) {
    _TABLEFORMAT t{};
    t.columnCount = static_cast<std::int32_t>(columnWidths.size());
    t.columnWidths = columnWidths.data();
    return t;
}

inline _TABLEROWFORMAT Row(std::int32_t rowIndex, std::int32_t height, std::span<const TableCellRecord> cells) {
    _TABLEROWFORMAT r{};
    r.rowIndex = rowIndex;
    r.rowHeight = height;
    r.cellCount = static_cast<std::int32_t>(cells.size());
    r.cellRecords = cells.data();
    return r;
}

// ---- Calls that send a whole item ----

// A picture: its announcing box, the picture record, the bytes, the end of the box.
inline void AddPictureInBox(_BOX box, _PICTUREFORMAT picture, std::span<unsigned char> bytes, IMF_FORMAT format) {
    AddTextBox(&box);
    AddPicture(&picture);
    AddPictureStream(bytes.data(), static_cast<unsigned long>(bytes.size()), format);
    AddTextBoxFinished();
}

inline void AddRule(_RuleLine line) {
    AddRuleLine(&line);
}

}  // namespace pptx::calls
