// A table on a slide: the graphic frame ("p:graphicFrame") around a DrawingML table ("a:tbl")
// with its grid, rows and cells.
//
// The table's completion before writing (Table::Complete) gives the cells of narrow columns and
// of low rows a spacer paragraph (an empty paragraph with a one-point end-of-paragraph size)
// after their own paragraphs, so that the client does not widen or heighten them to fit a
// default-sized empty line. The spacers are added once; completing again adds none.
//
// Merged cells: each cell holds the range that the caller's record asked for (MergeRequest);
// the completion lays the merged blocks from them (LayMergedBlocks, merged_blocks.h) and gives
// every cell its spans and merge flags (CellMerge), the same at every completion.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "elements/drawing_element.h"
#include "elements/merged_blocks.h"
#include "elements/name_table.h"
#include "elements/shape_properties.h"
#include "elements/text_body.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "anchor" of "a:tcPr".
enum class CellAnchor : std::int8_t {
    kTop = 0,
    kCenter = 1,
    kBottom = 2,
};
inline constexpr auto CellAnchorNames = MakeNameTable<CellAnchor>({
    {CellAnchor::kTop, "t"},
    {CellAnchor::kCenter, "ctr"},
    {CellAnchor::kBottom, "b"},
});

// Columns narrower than this and rows lower than this get spacer paragraphs (EMU).
inline constexpr std::int32_t kNarrowColumnWidth = 97790;
inline constexpr std::int32_t kLowRowHeight = 208280;

// "a:tc" [rowSpan] [gridSpan] [hMerge] [vMerge]:
//   "a:txBody"
//   "a:tcPr" [anchor] [vert] [marL] [marR] [marT] [marB]:
//     ["a:lnL"] ["a:lnR"] ["a:lnT"] ["a:lnB"] ["a:solidFill"]
class Cell : public Element {
public:
    Cell() : Element("a:tc") {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    ~Cell() override = default;

    xml::Node WriteXml(xml::Node parent) const override;

    // Appends an empty paragraph whose only run-level content is "a:endParaRPr" sz="100"
    // baseline="0".
    void AppendSpacerParagraph();

    std::optional<CellAnchor> anchor;
    double marL = kUnsetMargin;  // EMU
    double marR = kUnsetMargin;
    double marT = kUnsetMargin;
    double marB = kUnsetMargin;
    std::optional<VerticalType> verticalType;
    MergeRequest request;  // set by the caller's record
    CellMerge merge;       // written; the table sets it from the requests when it is completed
    SolidFill fill;
    Outline lnL{"a:lnL"};
    Outline lnR{"a:lnR"};
    Outline lnT{"a:lnT"};
    Outline lnB{"a:lnB"};
    TextBody textBody{"a:txBody"};
};

// "a:tr" [h]: the cells. A row lower than kLowRowHeight (an unset height counts as low) gives
// each of its cells a spacer paragraph when the table is completed.
class Row : public Element {
public:
    Row() : Element("a:tr") {}
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row() override = default;

    xml::Node WriteXml(xml::Node parent) const override;

    // Appends a default cell; the pointer stays valid while further cells are added.
    Cell* AddCell() { return &cells.emplace_back(); }

    std::int32_t height = kUnsetWide;  // EMU
    std::deque<Cell> cells;
};

// "a:graphicData" uri=(table namespace):
//   "a:tbl": ["a:tblPr" rtl], "a:tblGrid" ("a:gridCol" w per column), the rows.
// A column narrower than kNarrowColumnWidth gives each row's cell of that index a spacer
// paragraph when the table is completed (rows with fewer cells are skipped).
class Table : public Element {
public:
    Table() : Element("a:graphicData") {}
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() override = default;

    xml::Node WriteXml(xml::Node parent) const override;

    // The merged blocks from the cells' requests, then the spacer paragraphs of the narrow
    // columns' cells and of the low rows' cells.
    void Complete();

    void AddGridColumn(std::int32_t width) { gridColumns.push_back(width); }
    // Appends a default row; the pointer stays valid while further rows are added.
    Row* AddRow() { return &rows.emplace_back(); }

    std::optional<bool> rtl;                // unset: no "a:tblPr"
    std::vector<std::int32_t> gridColumns;  // EMU
    std::deque<Row> rows;
    bool spacersAdded = false;  // Complete gave the spacers
};

// "p:graphicFrame":
//   "p:nvGraphicFramePr": "p:cNvPr" id name="", "p:cNvGraphicFramePr" / "a:graphicFrameLocks"
//     noGrp="1", "p:nvPr"
//   ["p:xfrm"]
//   "a:graphic" / the table
class GraphicFrame : public DrawingElement {
public:
    GraphicFrame() : DrawingElement("p:graphicFrame", Kind::TableFrame) {}
    GraphicFrame(const GraphicFrame&) = delete;
    GraphicFrame& operator=(const GraphicFrame&) = delete;
    ~GraphicFrame() override = default;

    xml::Node WriteXml(xml::Node parent) const override;
    void Complete() override { table.Complete(); }

    TwoDTransform transform{"p:xfrm"};
    Table table;
};

}  // namespace pptx
