#pragma once
// The start or the end of a long text, counted in user-perceived characters (grapheme clusters),
// found without walking the rest of the text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qrvn {

// The length in bytes of the first `count` characters of the UTF-8 text; nothing when the text
// has no more than `count` characters. The work is bounded by the prefix, not by the text.
std::optional<std::size_t> graphemePrefixBytes(std::string_view text, std::size_t count);

// Where the last `count` characters of the UTF-8 text begin, in bytes; nothing when the text has
// no more than `count` characters. The work is bounded by the suffix, not by the text.
std::optional<std::size_t> graphemeSuffixStart(std::string_view text, std::size_t count);

} // namespace qrvn
