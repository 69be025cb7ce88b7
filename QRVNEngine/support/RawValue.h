#pragma once
// Text raw values of payload-less enumerations. An enumeration opts in by specialising
// RawValues<E> with a `table` of (case, raw value) pairs; then rawValue(e), fromRawValue<E>(text)
// (exact, case-sensitive; any other text gives nothing) and printing work for it.

#include <optional>
#include <ostream>
#include <string_view>

namespace qrvn {

template <class E> struct RawValues;

template <class E>
concept HasRawValues = requires {
    RawValues<E>::table;
};

template <HasRawValues E> constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawValues<E>::table)
        if (c == value)
            return raw;
    return {};
}

template <HasRawValues E> constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : RawValues<E>::table)
        if (text == raw)
            return c;
    return std::nullopt;
}

template <HasRawValues E> std::ostream& operator<<(std::ostream& os, E value) {
    return os << rawValue(value);
}

} // namespace qrvn
