/*
 * Reads a major version with one pattern; a bare version is first wrapped in the quoted form that
 * pattern expects, so both entry points follow the same rules.
 */
#include "probing/JavaMajorVersion.h"

#include "support/Regex.h"

#include <charconv>

namespace qrvn {

namespace {

// A decimal number of ASCII digits that fits a signed 64-bit value.
std::optional<std::int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [next, error] = std::from_chars(text->data(), end, value);
    // from_chars stops at the first non-digit and accepts a minus sign, hence both checks; a
    // number too large for 64 bits arrives as an error.
    if (error != std::errc() || next != end || (*text)[0] == '-')
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> javaMajorVersion(std::string_view text) {
    static const Regex pattern(R"(version\s+"(\d+)(?:\.(\d+))?)");
    const auto match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    const auto major = decimal(match->group(1));
    if (!major)
        return std::nullopt;
    if (*major != 1)
        return major;
    // "1.8.0_402" gives 8, while a plain "1" has no second number and stays 1.
    return decimal(match->group(2)).value_or(1);
}

std::optional<std::int64_t> javaMajorVersionOfBareVersion(std::string_view version) {
    std::string wrapped = "version \"";
    wrapped += version;
    wrapped += "\"";
    return javaMajorVersion(wrapped);
}

} // namespace qrvn
