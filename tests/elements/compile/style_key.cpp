// Compiled, never linked, by the tests elements.style_key.*: a style whose Key() leaves out a
// field does not compile. PPTX_KEY_CASE picks the style; 0 is the run style itself.
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "elements/field_count.h"
#include "elements/text_run.h"

namespace pptx {

#if PPTX_KEY_CASE == 0
static_assert(KeyHoldsEveryField<RunStyle>, "KeyHoldsEveryField");
static_assert(FieldCount<RunStyle>() == 12);
#elif PPTX_KEY_CASE == 1  // a field added after the others, not to the key
struct Style {
    SharedText typeface;
    std::int32_t size = kUnset;
    bool shadow = false;
    auto Key() const noexcept { return std::tuple(typeface.view(), size); }
};
static_assert(KeyHoldsEveryField<Style>, "KeyHoldsEveryField");
#elif PPTX_KEY_CASE == 2  // an optional field in the middle, not in the key
struct Style {
    SharedText typeface;
    std::optional<Underline> underline;
    std::int32_t size = kUnset;
    auto Key() const noexcept { return std::tuple(typeface.view(), size); }
};
static_assert(KeyHoldsEveryField<Style>, "KeyHoldsEveryField");
#endif

}  // namespace pptx
