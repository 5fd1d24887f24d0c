// The rule by which a table's merged cells are laid: what each cell of the caller's records
// asks for, and the spans and merge flags each cell is written with.
//
// Header-only and free of the rest of the library, so that pptx-replay warns about exactly the
// blocks the library will write shorter than the layout asks (tools/replay/layout.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace pptx {

// What the caller's record asked of one cell. A cell that opens a range asks for a block of
// rows x columns with itself in the top-left corner; the other cells of a range (the further
// cells of a record spanning columns, and every cell of a record that continues a range begun
// in a row above) open none: they are covered by whatever block reaches them.
struct MergeRequest {
    std::int32_t rows = 1;     // 1 and more
    std::int32_t columns = 1;  // 1 and more
    bool opens = true;
};

// The spans and merge flags a cell is written with, as office software writes merged cells:
// the top-left cell of a block carries its rowSpan and gridSpan; the other cells of the block's
// first row carry hMerge and repeat its rowSpan; the other cells of its first column carry
// vMerge and repeat its gridSpan; the cells inside carry hMerge and vMerge and no span. A span
// of 1 and a false flag write no attribute.
struct CellMerge {
    std::int32_t rowSpan = 1;
    std::int32_t gridSpan = 1;
    bool hMerge = false;
    bool vMerge = false;
};

// The number of cells a record of the columns firstColumn..lastColumn adds when its first cell
// is the row's cell at place (0 for the first) in a grid of grid columns: one per column of its
// range, the further ones only up to the grid's last column; always at least its own cell
// (which may receive text), also for an inverted range.
inline std::int32_t CellsOfRecord(std::int32_t firstColumn, std::int32_t lastColumn, std::int64_t place,
                                  std::int64_t grid) {
    const std::int64_t span = std::int64_t{lastColumn} - firstColumn + 1;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min(span, grid - place)));
}

// The rows a record of the rows firstRow..lastRow asks for: at least 1 (an inverted range), at
// most the largest span an attribute holds.
inline std::int32_t RowsOfRecord(std::int32_t firstRow, std::int32_t lastRow) {
    const std::int64_t span = std::int64_t{lastRow} - firstRow + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(span, 1, std::numeric_limits<std::int32_t>::max()));
}

// The merged blocks of a table of grid columns, laid in reading order: rows top to bottom, each
// row's cells left to right (a cell's column is its place in its row). A cell that opens a
// range and lies in no earlier block starts a block of the rows and columns it asks for,
// clipped to the grid (a cell past the grid starts none) and to the table's last row. A block
// never takes a cell that opens a range of its own (its text stays visible), a cell of an
// earlier block, or a cell that its row lacks: it is cut short at the first such cell, first
// along its own row (fewer columns), then downwards (fewer rows, where a row below has such a
// cell under it). A covered cell that no block reaches is an ordinary cell.
//
// The table has rowCount rows; cells(row) gives the number of cells of a row, request(row,
// column) a cell's MergeRequest; set(row, column, merge) receives every cell's CellMerge, each
// exactly once. Besides what set does, the work keeps one bit per cell.
template <typename Cells, typename Request, typename Set>
void LayMergedBlocks(std::size_t grid, std::size_t rowCount, Cells cells, Request request, Set set) {
    std::vector<std::vector<bool>> taken(rowCount);  // the cell lies in a block laid earlier
    for (std::size_t r = 0; r < rowCount; ++r) taken[r].resize(cells(r));
    // A cell that a block may take: present, in no earlier block, opening no range of its own.
    auto free = [&](std::size_t r, std::size_t c) {
        return c < taken[r].size() && !taken[r][c] && !request(r, c).opens;
    };
    for (std::size_t r = 0; r < rowCount; ++r) {
        for (std::size_t c = 0; c < taken[r].size(); ++c) {
            if (taken[r][c]) continue;  // set when its block was laid
            const MergeRequest& asked = request(r, c);
            std::size_t columns = 1;
            std::size_t height = 1;
            if (asked.opens && c < grid) {
                const std::size_t maxColumns =
                    std::min(static_cast<std::size_t>(std::max(asked.columns, std::int32_t{1})), grid - c);
                while (columns < maxColumns && free(r, c + columns)) ++columns;
                const std::size_t maxRows =
                    std::min(static_cast<std::size_t>(std::max(asked.rows, std::int32_t{1})), rowCount - r);
                for (; height < maxRows; ++height) {
                    bool whole = true;
                    for (std::size_t k = 0; k < columns && whole; ++k) whole = free(r + height, c + k);
                    if (!whole) break;
                }
            }
            for (std::size_t i = 0; i < height; ++i) {
                for (std::size_t k = 0; k < columns; ++k) {
                    CellMerge m;
                    m.hMerge = k > 0;
                    m.vMerge = i > 0;
                    if (i == 0) m.rowSpan = static_cast<std::int32_t>(height);
                    if (k == 0) m.gridSpan = static_cast<std::int32_t>(columns);
                    taken[r + i][c + k] = true;
                    set(r + i, c + k, m);
                }
            }
        }
    }
}

}  // namespace pptx
