// Fixed tables that turn a stored code into the text of an attribute value.
//
// A code outside its table has no text: NameAt returns null for it, and the writers then leave
// the attribute (or an element whose attribute is required) out instead of reading past the
// table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pptx {

template <std::size_t N>
constexpr const char* NameAt(const std::array<const char*, N>& table, std::int32_t code) {
    return code >= 0 && static_cast<std::size_t>(code) < N ? table[static_cast<std::size_t>(code)] : nullptr;
}

}  // namespace pptx
