// How the walk of W1 (w1_workload.h) is sent: the canonical content dump, a sink that only
// consumes the text, and the exported calls. Header-only, so that the walk inlines each sink.
#pragma once

#include <pptxexport/pptxexport.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calls/document_calls.h"
#include "w1_report.h"
#include "w1_workload.h"

namespace pptx::bench::w1 {

// COLORREF (red in the low byte) of 0xRRGGBB.
constexpr std::uint32_t ColorRef(std::uint32_t rgb) {
    // Swaps the red and blue bytes and leaves green in place, so 0x1F3864 becomes 0x64381F. Bits
    // above the low 24 are dropped.
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// ---- The canonical content dump ----------------------------------------------------------

// One TAB-separated line per run, then one per table cell, page by page (W1.md section 8).
class DumpSink {
public:
    // line_ collects a whole page before it is written, and the reservation keeps it from growing
    // piece by piece. The stream stays the caller's: it is flushed here but never closed.
    explicit DumpSink(std::FILE* out) : out_(out) { line_.reserve(1 << 20); }

    void BeginPage(int) {}
    void BeginBox(int) {}
    void BeginParagraph(int) {}
    void EndParagraph() {}
    void EndBox() {}
    void BeginTable() {}
    void BeginRow(int) {}
    void EndTable() {}

    void Run(int p, int b, int q, int r, const w1::RunStyle& style, const std::string& text) {
        Field(p);
        Field(b);
        Field(q);
        Field(r);
        // The alignment follows from the paragraph index alone, since RunStyle does not carry one.
        Field(w1::kAlignmentNames[static_cast<std::size_t>(q)]);
        Field(w1::kFonts[static_cast<std::size_t>(style.font)]);
        Field(style.sizePt);
        Field(style.bold ? 1 : 0);
        Field(style.italic ? 1 : 0);
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Six upper-case digits, highest nibble first, so leading zeros stay: 0x000000 gives
        // "000000". Field would have written the colour in decimal.
        for (int shift = 20; shift >= 0; shift -= 4) line_.push_back(kHex[(style.colour >> shift) & 0xFu]);
        line_.push_back('\t');
        // The text comes last and ends with the newline instead of a tab. The trailing space of
        // runs 0 to 2 is kept.
        line_ += text;
        line_.push_back('\n');
    }

    void Cell(int p, int row, int col, bool bold, const std::string& text) {
        Field(p);
        // The "T" stands where a run line has its box number, which tells the two kinds of line
        // apart.
        Field(std::string_view("T"));
        Field(row);
        Field(col);
        Field(bold ? 1 : 0);
        line_ += text;
        line_.push_back('\n');
    }

    void EndPage(int) {
        // A short write does not stop the walk. It is remembered in ok_, which is never set back,
        // and shows up in the result of Finish.
        if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size()) ok_ = false;
        line_.clear();
    }

    // The flush comes first in the expression, so it happens even when an earlier page has already
    // failed.
    bool Finish() { return std::fflush(out_) == 0 && ok_; }

private:
    void Field(int value) {
        AppendChars(line_, value);
        line_.push_back('\t');
    }
    void Field(std::string_view text) {
        line_ += text;
        line_.push_back('\t');
    }

    std::FILE* out_;
    std::string line_;
    bool ok_ = true;
};

// ---- A sink that only consumes the text (cost of producing the content alone) -------------

class DrySink {
public:
    void BeginPage(int) {}
    void BeginBox(int) {}
    void BeginParagraph(int) {}
    void EndParagraph() {}
    void EndBox() {}
    void BeginTable() {}
    void BeginRow(int) {}
    void EndTable() {}
    void EndPage(int) {}
    // Counts UTF-16 code units, not bytes or characters. This sink takes only the char16_t form of
    // the walk, the same encoding that ApiSink takes.
    void Run(int, int, int, int, const w1::RunStyle&, const std::u16string& text) { units_ += text.size(); }
    void Cell(int, int, int, bool, const std::u16string& text) { units_ += text.size(); }
    std::uint64_t units() const { return units_; }

private:
    std::uint64_t units_ = 0;
};

// ---- The exported calls --------------------------------------------------------------------

struct Images {
    std::vector<unsigned char> a;  // picA.png
    std::vector<unsigned char> b;  // picB.jpg
};

// Rule-line style code 3: a single solid line.
constexpr std::int32_t kSolidRuleStyle = 3;

// Turns the walk into nested library calls. Each Begin leaves something open that the matching End
// closes, so the methods rely on the order in which WalkPage calls them.
class ApiSink {
public:
    // Cells: a solid border on every side, no anchor, no fill, horizontal text, the default
    // margins; each row sets their rows and columns.
    explicit ApiSink(Images& images) : images_(images) {
        widths_.fill(w1::kColumnWidth);
        cells_.fill(pptx::calls::Cell(0, 0, 0, 0, {1, 20, 0}, PPTXEXPORT_NO_FILL, -1));
    }

    void BeginPage(int) {
        _SECTIONFORMAT section = pptx::calls::Page(w1::kPageWidth, w1::kPageHeight);
        AddSection(&section);
    }

    void BeginBox(int b) {
        // Boxes fill the page row by row, four across. Box 6 gets column 2 and row 1, so its left
        // is 720 + 2 * 2700 = 6120 and its top 720 + 864 = 1584.
        const int col = b % w1::kBoxColumns;
        const int row = b / w1::kBoxColumns;
        OpenBox(w1::kBoxLeft + w1::kBoxPitchX * col, w1::kBoxTop + w1::kBoxPitchY * row, w1::kBoxWidth, w1::kBoxHeight);
    }

    void BeginParagraph(int q) { OpenParagraph(w1::kAlignmentCodes[static_cast<std::size_t>(q)]); }

    void Run(int, int, int, int, const w1::RunStyle& style, const std::u16string& text) {
        // Sizes go out in hundredths of a point, so 9 pt is 900. Style bit 1 is bold and bit 2
        // italic.
        _CHARFORMAT format = CharFormat(w1::Fonts16()[static_cast<std::size_t>(style.font)].c_str(), style.sizePt * 100,
                                        (style.bold ? 1 : 0) | (style.italic ? 2 : 0), style.colour);
        AddTextRun(text.c_str(), &format);
    }

    void EndParagraph() { ExitParagraph(); }
    void EndBox() { AddTextBoxFinished(); }

    void BeginTable() {
        // The table sits inside a text box of its own, as wide as its columns together: 5 * 1296 =
        // 6480. EndTable closes the two in reverse order.
        OpenBox(w1::kTableLeft, w1::kTableTop, w1::kTableColumns * w1::kColumnWidth, w1::kTableHeight);
        _TABLEFORMAT table = pptx::calls::Table(widths_);
        AddTable(&table);
    }

    void BeginRow(int row) {
        for (int col = 0; col < w1::kTableColumns; ++col) {
            TableCellRecord& cell = cells_[static_cast<std::size_t>(col)];
            // First and last are equal, so each cell spans one row and one column. The indices
            // must be set before Row takes cells_, which still holds those of the previous row.
            cell.firstRow = cell.lastRow = row;
            cell.firstColumn = cell.lastColumn = cell.column = col;
        }
        _TABLEROWFORMAT format = pptx::calls::Row(row, w1::kRowHeight, cells_);
        AddTableRow(&format);
    }

    // The row and column are not passed on. A cell's place follows from the call order alone, with
    // ExitCell ending each one.
    void Cell(int, int, int, bool bold, const std::u16string& text) {
        OpenParagraph(0);
        _CHARFORMAT format = CharFormat(w1::Fonts16()[0].c_str(), 900, bold ? 1 : 0, 0x000000);
        AddTextRun(text.c_str(), &format);
        ExitParagraph();
        ExitCell();
    }

    void EndTable() {
        ExitTable();
        AddTextBoxFinished();
    }

    void EndPage(int) {
        // Pictures and rules are not part of the walk, so they are added here, while the section
        // is still open.
        Picture(w1::kPictureATop, images_.a, IMF_FORMAT_PNG);
        Picture(w1::kPictureBTop, images_.b, IMF_FORMAT_JPEG);
        // Each rule runs midway between two rows of boxes. For k = 1 the top is 720 + 864 - 36 =
        // 1548, between the bottom of row 0 at 1512 and the top of row 1 at 1584.
        for (int k = 1; k <= 9; ++k) {
            Rule(true, w1::kRuleLeft, w1::HorizontalRuleTop(k), w1::kRuleLength, w1::kRuleGrey);
        }
        // The tenth rule stands midway between the table's right edge at 7200 and the pictures at
        // 8064.
        Rule(false, w1::kVerticalRuleLeft, w1::kVerticalRuleTop, w1::kVerticalRuleLength, w1::kRuleBlack);
        ExitSection();
    }

private:
    // A text box without outline or fill, insets 0, horizontal text.
    static _BOX BoxAt(int left, int top, int width, int height) {
        return pptx::calls::Box({left, top, width, height}, {2, 0, 0}, 0, 0, PPTXEXPORT_NO_FILL);
    }

    // Leaves the box open. The caller's End method must close it with AddTextBoxFinished.
    static void OpenBox(int left, int top, int width, int height) {
        _BOX box = BoxAt(left, top, width, height);
        AddTextBox(&box);
    }

    static void OpenParagraph(int alignment) {
        _PARAGRAPHFORMAT format{};
        format.flags = PF_ALIGNMENT;
        format.alignment = alignment;
        AddParagraph(&format);
    }

    static _CHARFORMAT CharFormat(const char16_t* face, int size, int style, std::uint32_t rgb) {
        _CHARFORMAT format{};
        format.flags = PPTX_CF_SIZE | PPTX_CF_STYLE | PPTX_CF_COLOR;
        format.size = size;
        format.style = style;
        format.color = ColorRef(rgb);
        // Only the pointer is stored, so the name must outlive the format. The strings of Fonts16
        // are static and do.
        format.faceName = face;
        format.pitchAndFamily = -1;
        return format;
    }

    static void Picture(int top, std::vector<unsigned char>& bytes, IMF_FORMAT format) {
        const pptx::calls::Rect at{w1::kPictureLeft, top, w1::kPictureWidth, w1::kPictureHeight};
        // The box and the picture in it share one rectangle, so the picture fills its box.
        pptx::calls::AddPictureInBox(BoxAt(at.left, at.top, at.width, at.height), pptx::calls::Picture(at), bytes,
                                     format);
    }

    static void Rule(bool horizontal, int left, int top, int length, std::uint32_t rgb) {
        pptx::calls::AddRule(
            pptx::calls::RuleLine(kSolidRuleStyle, w1::kRuleThickness, ColorRef(rgb), horizontal, left, top, length));
    }

    // Held by reference and used again on every page, so the caller must keep the images alive as
    // long as the sink.
    Images& images_;
    std::array<std::int32_t, w1::kTableColumns> widths_{};
    std::array<TableCellRecord, w1::kTableColumns> cells_{};
};

}  // namespace pptx::bench::w1
