#pragma once
// A scan of JSON text, before it is parsed, for arrays and objects nested too deep: the parsers
// and the conversions after them recurse once per level.

#include <string_view>

namespace qrvn {

// Whether arrays and objects nest deeper than `bound` levels, counting brackets outside
// strings. Stops at the first level past the bound. Damaged text is scanned as it stands.
bool jsonNestsDeeperThan(std::string_view text, int bound);

} // namespace qrvn
