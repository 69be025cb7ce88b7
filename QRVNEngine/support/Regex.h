#pragma once
// Regular expressions with ICU pattern syntax on UTF-8 text. A Regex compiles its pattern once
// and may be shared between threads (each search uses its own matcher); keep long-lived ones as
// function-local statics. A pattern that does not compile gives a Regex that matches nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct RegexMatch {
    // Byte offsets of the whole match in the searched text.
    std::size_t begin = 0;
    std::size_t end = 0;
    // groups[0] is the whole match; a group that took no part in the match is absent.
    std::vector<std::optional<std::string>> groups;

    const std::string& text() const { return *groups.front(); }
    // The group's text, or nothing when it took no part (or does not exist).
    std::optional<std::string> group(std::size_t index) const {
        return index < groups.size() ? groups[index] : std::nullopt;
    }
};

class Regex {
public:
    // Option bits, as the platform's regular-expression options name them.
    enum Option : std::uint32_t {
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };

    explicit Regex(std::string_view pattern, std::uint32_t options = 0);

    bool isValid() const { return pattern_ != nullptr; }

    // The first match anywhere in the text.
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    // Every non-overlapping match, in order.
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    // Whether the pattern matches somewhere in the text.
    bool containsMatch(std::string_view text) const;
    // Whether the pattern matches the whole text.
    bool matchesWhole(std::string_view text) const;
    // Replaces every match with the template ($0-$9 and ${name} refer to groups, "\" escapes).
    // An invalid pattern or template leaves the text unchanged.
    std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Compiled; // the ICU pattern; immutable, so shared between copies and threads
    std::shared_ptr<const Compiled> pattern_;
};

} // namespace qrvn
