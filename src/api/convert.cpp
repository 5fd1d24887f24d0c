#include "api/convert.h"

#include <cmath>
#include <limits>

#include "elements/shape_properties.h"

namespace pptx::api {

std::int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t TwipsToEmu(std::int32_t twips) {
    return TruncToInt32(static_cast<double>(twips) * 635.0);
}

std::int32_t TwipsToEmuNonNegative(std::int32_t twips) {
    return twips < 0 ? 0 : TwipsToEmu(twips);
}

std::int32_t ColorRefToRgb(std::uint32_t colorRef) {
    std::uint32_t red = colorRef & 0xFFu;
    std::uint32_t green = (colorRef >> 8) & 0xFFu;
    std::uint32_t blue = (colorRef >> 16) & 0xFFu;
    return static_cast<std::int32_t>((red << 16) | (green << 8) | blue);
}

std::int32_t VerticalTypeOfDirection(std::int32_t direction) {
    switch (direction) {
        case 3:
        case 4: return 0;  // eaVert
        case 5: return 4;  // vert
        case 6: return 5;  // vert270
        default: return -1;
    }
}

namespace {
constexpr std::int32_t kCompoundDouble = 0;  // "dbl"
constexpr std::int32_t kCompoundSingle = 1;  // "sng"
constexpr std::int32_t kDashDash = 0;        // "dash"
constexpr std::int32_t kDashDot = 2;         // "dot"
constexpr std::int32_t kDashSolid = 6;       // "solid"
}  // namespace

void ApplyBorder(Outline& outline, const BorderRecord& border) {
    std::int32_t w = border.style == 2 ? 0 : border.width;
    outline.width = Clamp(TwipsToEmu(w < 0 ? 0 : w), 0, kMaxLineWidth);
    outline.noFill = w <= 0 ? 1 : 0;
    outline.compound = kCompoundSingle;
    outline.dash = kDashSolid;
    switch (border.style) {
        case 4: outline.compound = kCompoundDouble; break;
        case 5: outline.dash = kDashDash; break;
        case 6: outline.dash = kDashDot; break;
        default: break;
    }
    outline.fill.color = ColorRefToRgb(border.color);
}

}  // namespace pptx::api
