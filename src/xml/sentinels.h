// Values that mark an element field as absent: a field holding one produces no attribute or
// element when written.
#pragma once

#include <cstdint>
#include <limits>

namespace pptx {

// Integer fields and codes.
inline constexpr std::int32_t kUnset = -1;
// Floating-point fields (indents, margins, spacing of paragraphs).
inline constexpr double kUnsetDecimal = -1.0;
// Fields where -1 and 0 are meaningful: text insets, character spacing, row heights, spans.
inline constexpr std::int32_t kUnsetWide = std::numeric_limits<std::int32_t>::min();
// Table-cell margins.
inline constexpr double kUnsetMargin = 2147483648.0;
// Colours (0xRRGGBB in the low 24 bits once set).
inline constexpr std::uint32_t kUnsetColor = 0xFFFFFFFFu;

}  // namespace pptx
