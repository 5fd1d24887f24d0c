// The number of fields of an aggregate, for checks that a list of its fields is complete:
// FieldCount<T>() is the largest number of initialisers that T's aggregate initialisation
// accepts. KeyHoldsEveryField<T> is true when T::Key() returns a tuple of as many values as T
// has fields.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

namespace pptx {

namespace detail {
// Converts to the type of whatever field it initialises.
struct AnyField {
    template <class T>
    operator T() const;  // NOLINT(google-explicit-constructor): never called, only named
};
}  // namespace detail

template <class T, class... Fields>
constexpr std::size_t FieldCount() {
    if constexpr (requires { T{Fields{}..., detail::AnyField{}}; }) {
        return FieldCount<T, Fields..., detail::AnyField>();
    } else {
        return sizeof...(Fields);
    }
}

template <class T>
inline constexpr bool KeyHoldsEveryField =
    FieldCount<T>() == std::tuple_size_v<decltype(std::declval<const T&>().Key())>;

}  // namespace pptx
