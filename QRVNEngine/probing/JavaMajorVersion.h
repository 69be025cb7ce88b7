#pragma once
// The one parser of Java version texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

// The major version that a text of the form `java -version` prints states ("version" + white
// space + a double quote + digits [+ "." + digits]); 1.x counts as x. Nothing when the text
// states none.
std::optional<std::int64_t> javaMajorVersion(std::string_view text);

// The major version of a bare version string ("21.0.2", "1.8.0_402"), read the same way.
std::optional<std::int64_t> javaMajorVersionOfBareVersion(std::string_view version);

} // namespace qrvn
