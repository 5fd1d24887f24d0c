// Fixed tables that turn a stored code into the text of an attribute value.
//
// Each table belongs to a scoped enumeration whose enumerators are the codes, with values from
// 0 in the table's order. The table is built from {enumerator, text} pairs at compile time, and
// a pair out of place (entry i not naming the enumerator of value i) stops the build, so the
// enumeration and the text written for it cannot drift apart.
//
// A value outside its table (only a cast can make one) has no text: NameAt returns null for it,
// and the writers then leave the attribute (or an element whose attribute is required) out
// instead of reading past the table. The caller's numeric codes become enumerators through
// CodeOf, which gives none for a code outside the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace pptx {

// One entry of a name table: a code and the text written for it.
template <class Code>
struct CodeName {
    Code code;
    const char* name;
};

namespace detail {
// Called only for an entry that does not name the enumerator of its position, or has no text.
// It is not constexpr (and never defined), so reaching it while a table is built at compile
// time is a compile error that names it.
void NameTableEntryOutOfStep();
}  // namespace detail

template <class Code, std::size_t N>
class NameTable {
    static_assert(std::is_enum_v<Code>, "a name table is indexed by an enumeration");
    using Value = std::underlying_type_t<Code>;

public:
    // Entry i must name the code of value i.
    consteval explicit NameTable(const CodeName<Code> (&entries)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<Value>(entries[i].code) != static_cast<Value>(i) || entries[i].name == nullptr) {
                detail::NameTableEntryOutOfStep();
            }
            names_[i] = entries[i].name;
        }
    }

    static constexpr std::size_t size() { return N; }

    // The text of a code; null for a value outside the table.
    constexpr const char* NameOf(Code code) const {
        const auto value = static_cast<Value>(code);
        return value >= 0 && static_cast<std::size_t>(value) < N ? names_[static_cast<std::size_t>(value)] : nullptr;
    }

    // The enumerator of a numeric code; none for a code outside the table.
    constexpr std::optional<Code> CodeOf(std::int32_t value) const {
        if (value < 0 || static_cast<std::size_t>(value) >= N) return std::nullopt;
        return static_cast<Code>(value);
    }

private:
    std::array<const char*, N> names_{};
};

// Builds a table, its length taken from the list: MakeNameTable<Underline>({{Underline::kNone,
// "none"}, ...}).
template <class Code, std::size_t N>
consteval NameTable<Code, N> MakeNameTable(const CodeName<Code> (&entries)[N]) {
    return NameTable<Code, N>(entries);
}

// The text of a code, null when it is outside the table.
template <class Code, std::size_t N>
constexpr const char* NameAt(const NameTable<Code, N>& table, Code code) {
    return table.NameOf(code);
}

// The text of a code that may be unset: null when it is unset or outside the table.
template <class Code, std::size_t N>
constexpr const char* NameAt(const NameTable<Code, N>& table, const std::optional<Code>& code) {
    return code ? table.NameOf(*code) : nullptr;
}

}  // namespace pptx
