// The layout description read from a JSON file, already checked and turned into the records the
// library's calls take. Nothing here calls the library: the whole file is read and checked first,
// so that a bad input never starts a document.
//
// Records hold no pointers: text, tab stops, column widths and cell records live beside them,
// and the driver points the record fields at them just before each call.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <pptxexport/pptxexport.h>

#include "image.h"

namespace pptx::replay {

struct LayoutRun {
    std::optional<std::u16string> text;      // nothing: a null text pointer
    std::optional<std::u16string> faceName;  // nothing: a null faceName pointer
    _CHARFORMAT format{};
};

struct LayoutParagraph {
    _PARAGRAPHFORMAT format{};
    std::vector<TabStopRecord> tabStops;
    // The bullet record, when the paragraph has one; its font-name pointer is set from
    // bulletFontNamePointer (nothing: a null pointer).
    std::unique_ptr<BulletRecord> bullet;
    std::optional<std::u16string> bulletFontNamePointer;
    std::vector<LayoutRun> runs;
};

struct LayoutTextBox {
    _BOX box{};
    std::vector<LayoutParagraph> paragraphs;
};

// A cell record that receives text: its index among the row's records and its paragraphs.
struct LayoutOpenCell {
    std::size_t record = 0;
    std::vector<LayoutParagraph> paragraphs;
};

struct LayoutRow {
    _TABLEROWFORMAT format{};
    std::vector<TableCellRecord> cellRecords;
    std::vector<LayoutOpenCell> openCells;  // in record order: the first is innermost after AddTableRow
};

struct LayoutTable {
    _BOX box{};  // the announcing text box
    std::vector<std::int32_t> columnWidths;
    std::vector<LayoutRow> rows;
};

struct LayoutPicture {
    _BOX box{};  // the announcing text box
    _PICTUREFORMAT format{};
    std::shared_ptr<const ImageFile> image;
    IMF_FORMAT imageFormat = IMF_FORMAT_JPEG;
};

struct LayoutRuleLine {
    _RuleLine line{};
};

using LayoutContent = std::variant<LayoutTextBox, LayoutTable, LayoutPicture, LayoutRuleLine>;

struct LayoutSection {
    _SECTIONFORMAT format{};
    std::optional<std::uint32_t> pageColor;  // nothing: SetPageColor is not called
    std::vector<LayoutContent> content;
};

struct LayoutDocument {
    bool present = false;  // AddDocInfo is called only when "document" is given
    // title, subject, creator, keywords, description, category; nothing: a null pointer.
    std::array<std::optional<std::u16string>, 6> properties;
};

struct LayoutCounts {
    std::size_t textBoxes = 0, tables = 0, pictures = 0, ruleLines = 0, paragraphs = 0, runs = 0;
};

// A problem found in the layout file, or a warning about it: its JSON path and what is wrong.
struct LayoutProblem {
    std::string path;
    std::string message;
};

struct Layout {
    LayoutDocument document;
    std::vector<LayoutSection> sections;
    LayoutCounts counts;
    // Values that are valid but almost certainly a mistake, in file order.
    std::vector<LayoutProblem> warnings;
    std::size_t warningsLeftOut = 0;                       // warnings beyond the limit, counted only
    std::vector<std::shared_ptr<const ImageFile>> images;  // every image file read, once each
};

inline constexpr std::uint64_t kDefaultMaxFileBytes = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kDefaultErrorLimit = 20;

struct LayoutOptions {
    // Folders images may come from besides the layout file's own folder (and those below it).
    std::vector<std::filesystem::path> imageDirectories;
    std::uint64_t maxImageBytes = kDefaultMaxFileBytes;
    // Reading stops after this many errors.
    std::size_t errorLimit = kDefaultErrorLimit;
};

// The files images may be read from: the layout's (or recording's) own folder and the folders of
// the options, each resolved (a folder that cannot be resolved adds nothing), and the options'
// size limit.
ImagePolicy ImagePolicyOf(const std::filesystem::path& baseDirectory, const LayoutOptions& options);

// The problems of a layout file, in file order; the exception itself is the first of them.
class LayoutErrors : public std::exception {
public:
    LayoutErrors(std::vector<LayoutProblem> problems, bool stoppedAtLimit)
        : problems_(std::move(problems)), stoppedAtLimit_(stoppedAtLimit) {}
    const std::vector<LayoutProblem>& problems() const { return problems_; }
    // True when reading stopped at the error limit (the file may hold more).
    bool stoppedAtLimit() const { return stoppedAtLimit_; }
    const char* what() const noexcept override { return problems_.front().message.c_str(); }

private:
    std::vector<LayoutProblem> problems_;
    bool stoppedAtLimit_;
};

// Defaults of fields the file leaves out.
inline constexpr std::int32_t kDefaultPageWidth = 12240;  // US Letter, twips
inline constexpr std::int32_t kDefaultPageHeight = 15840;
inline constexpr std::int32_t kDefaultCellMarginLeftRight = 91440;  // EMU, DrawingML's own defaults
inline constexpr std::int32_t kDefaultCellMarginTopBottom = 45720;
inline constexpr std::int32_t kTwipsPerPixel = 15;  // images without a size: 96 pixels to the inch

// Reads and checks the layout. Image paths are relative to `baseDirectory` (the JSON file's
// folder), and images must lie inside it or one of the options' folders. Throws LayoutErrors
// naming the JSON path of every problem, up to the options' limit.
Layout ParseLayout(std::string_view jsonText, const std::filesystem::path& baseDirectory,
                   const LayoutOptions& options = {});

}  // namespace pptx::replay
