// Conversion of the caller's units and values into the model's.
//
// Lengths arrive in twips and become EMU (635 per twip) computed in double precision and
// truncated toward zero. A product outside the signed 32-bit range saturates at its bounds
// instead of being undefined. Where the package format bounds a value (a line width, a font
// size, a slide size), values the caller should never send are brought into that range, so
// that bad input still gives a package that office software opens.
#pragma once

#include <cstdint>
#include <optional>

#include <pptxexport/pptxexport.h>

#include "elements/shape_properties.h"
#include "elements/table.h"
#include "elements/text_body.h"
#include "elements/text_run.h"

namespace pptx::api {

// Truncation toward zero of a double to int32, saturating (NaN gives 0).
std::int32_t TruncToInt32(double value);
// twips x 635, truncated toward zero, saturating.
std::int32_t TwipsToEmu(std::int32_t twips);
// A length that must not be negative (extents): negative values become 0.
std::int32_t TwipsToEmuNonNegative(std::int32_t twips);
// COLORREF (red in the low byte) to 0xRRGGBB; the top byte is dropped.
std::int32_t ColorRefToRgb(std::uint32_t colorRef);

template <class T>
constexpr T Clamp(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// Bounds of the package format for the values the call layer stores.
inline constexpr std::int32_t kMaxLineWidth = 20116800;       // a:ln w
inline constexpr std::int32_t kMinFontSize = 100;             // a:rPr sz, 1 pt
inline constexpr std::int32_t kMaxFontSize = 400000;          // 4000 pt
inline constexpr std::int32_t kMinSlideSize = 914400;         // p:sldSz, 1 in
inline constexpr std::int32_t kMaxSlideSize = 51206400;       // 56 in
inline constexpr double kMaxSpacingPoints = 158400.0;         // a:spcPts val
inline constexpr std::int32_t kMaxSpacingPercent = 13200000;  // a:spcPct val
inline constexpr double kMaxTextMargin = 51206400.0;          // marL, marR
inline constexpr double kMaxTextIndent = 51206400.0;          // indent (both signs)
inline constexpr std::int32_t kMaxIndentLevel = 8;            // lvl
inline constexpr std::int32_t kMaxStartAt = 32767;            // a:buAutoNum startAt
inline constexpr std::int32_t kMinFontScale = 1000;           // a:normAutofit fontScale
inline constexpr std::int32_t kMaxFontScale = 100000;

// An inset the caller leaves unwritten is the model's unset inset, so a record's inset is taken
// as it is.
static_assert(PPTXEXPORT_INSET_NOT_WRITTEN == kUnsetWide);

// The caller's codes that stand for an entry of a name table become its enumerators here and
// nowhere else. A code outside its table gives none, and the attribute is then not written.
// Paragraph and tab alignment (_PARAGRAPHFORMAT alignment, TabStopRecord alignment).
std::optional<Alignment> AlignmentOfCode(std::int32_t code);
// Numbering scheme of a _PARAGRAPHFORMAT bulletType.
std::optional<NumberingScheme> NumberingSchemeOfCode(std::int32_t bulletType);
// _CHARFORMAT underline.
std::optional<Underline> UnderlineOfCode(std::int32_t code);
// TableCellRecord cellAnchor.
std::optional<CellAnchor> CellAnchorOfCode(std::int32_t code);

// Vertical text type of a text-direction code (text boxes and table cells share codes 3 to 6):
// 3 and 4 eaVert, 5 vert, 6 vert270; none for any other code.
std::optional<VerticalType> VerticalTypeOfDirection(std::int32_t direction);

// Fills an outline from a border: style 2 or a width of 0 or less means no line; style 4 a
// double line, 5 dashes, 6 dots; otherwise a single solid line.
void ApplyBorder(Outline& outline, const BorderRecord& border);

// Sets a rule line's compound or dash type from its lineStyle: 3 a single line, 4 a double
// line, 5 system dashes, 6 system dots; any other code sets neither.
void ApplyRuleLineStyle(Outline& outline, std::int32_t lineStyle);

}  // namespace pptx::api
