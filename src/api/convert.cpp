/*
 * Stateless conversions that the call layer applies to incoming record values before storing them
 * in the model. Lengths pass through TwipsToEmu and its saturating cast, and codes become optional
 * enumerators through name tables or a switch. The two outline functions build on these and write
 * into an outline the caller owns.
 */
#include "api/convert.h"

#include <cmath>
#include <limits>

namespace pptx::api {

std::int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    // Both bounds are exact as doubles, and testing them first matters because casting an
    // out-of-range double is undefined.
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t TwipsToEmu(std::int32_t twips) {
    // 1440 twips give 914400; 3381864 is the largest input that fits, and 3381865 already
    // saturates.
    return TruncToInt32(static_cast<double>(twips) * 635.0);
}

std::int32_t TwipsToEmuNonNegative(std::int32_t twips) {
    return twips < 0 ? 0 : TwipsToEmu(twips);
}

std::int32_t ColorRefToRgb(std::uint32_t colorRef) {
    std::uint32_t red = colorRef & 0xFFu;
    std::uint32_t green = (colorRef >> 8) & 0xFFu;
    std::uint32_t blue = (colorRef >> 16) & 0xFFu;
    // Swaps the outer bytes: 0x00332211 becomes 0x112233.
    return static_cast<std::int32_t>((red << 16) | (green << 8) | blue);
}

std::optional<Alignment> AlignmentOfCode(std::int32_t code) {
    return AlignmentNames.CodeOf(code);
}

std::optional<NumberingScheme> NumberingSchemeOfCode(std::int32_t bulletType) {
    return NumberingSchemeNames.CodeOf(bulletType);
}

std::optional<Underline> UnderlineOfCode(std::int32_t code) {
    return UnderlineNames.CodeOf(code);
}

std::optional<CellAnchor> CellAnchorOfCode(std::int32_t code) {
    return CellAnchorNames.CodeOf(code);
}

std::optional<VerticalType> VerticalTypeOfDirection(std::int32_t direction) {
    switch (direction) {
        case 3:
        case 4: return VerticalType::kEastAsianVertical;
        case 5: return VerticalType::kVertical;
        case 6: return VerticalType::kVertical270;
        default: return std::nullopt;
    }
}

void ApplyBorder(Outline& outline, const BorderRecord& border) {
    // Style 2 overrides the width, so a later test of w covers both ways of having no line. A
    // width of 20 gives 12700 EMU.
    std::int32_t w = border.style == 2 ? 0 : border.width;
    outline.width = Clamp(TwipsToEmu(w < 0 ? 0 : w), 0, kMaxLineWidth);
    outline.noFill = w <= 0;
    // Reset first, so an outline that already had a double or dashed line doesn't keep it.
    outline.compound = CompoundLine::kSingle;
    outline.dash = PresetDash::kSolid;
    switch (border.style) {
        case 4: outline.compound = CompoundLine::kDouble; break;
        case 5: outline.dash = PresetDash::kDash; break;
        case 6: outline.dash = PresetDash::kDot; break;
        default: break;
    }
    outline.fill.color = ColorRefToRgb(border.color);
}

void ApplyRuleLineStyle(Outline& outline, std::int32_t lineStyle) {
    // Unlike ApplyBorder, nothing is reset: code 3 leaves the dash as it was, and code 5 leaves
    // the compound type.
    switch (lineStyle) {
        case 3: outline.compound = CompoundLine::kSingle; break;
        case 4: outline.compound = CompoundLine::kDouble; break;
        case 5: outline.dash = PresetDash::kSystemDash; break;
        case 6: outline.dash = PresetDash::kSystemDot; break;
        default: break;
    }
}

}  // namespace pptx::api
