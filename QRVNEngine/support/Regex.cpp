/*
 * Runs ICU regular expressions on UTF-8 text. ICU works in UTF-16, so each search converts its
 * input, runs a matcher of its own over it, and converts the results back to UTF-8 strings and
 * byte offsets. The constructor compiles the pattern once and leaves the pointer null on failure;
 * the searches test for that first. ICU errors are not reported to the caller but end as no match,
 * or as unchanged text when replacing.
 */
#include "support/Regex.h"
#include "support/IcuText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qrvn {

// Defined here so that the header needs no ICU types.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

using icutext::toUTF8;
using icutext::unicode;

// Translates the option bits one by one, because their values are this class's own and not ICU's.
// Bits without a counterpart here are ignored.
uint32_t icuFlags(uint32_t options) {
    uint32_t flags = 0;
    if (options & Regex::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::useUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & Regex::useUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// Maps UTF-16 indices of the searched text to byte offsets of its UTF-8 form.
class OffsetMap {
public:
    explicit OffsetMap(const icu::UnicodeString& text) : text_(text) {}
    // Converts the text before the index and measures it: in "é1", index 1 gives 2, since "é"
    // takes two bytes in UTF-8. Each call converts from the start again, so its cost grows with
    // the index.
    std::size_t bytes(int32_t index) const { return toUTF8(text_.tempSubString(0, index)).size(); }

private:
    // Only a reference, so the converted text must outlive the map.
    const icu::UnicodeString& text_;
};

// Copies the matcher's present match into a result that no longer depends on the matcher or its
// input. Call it only after a successful find().
RegexMatch currentMatch(icu::RegexMatcher& matcher, const OffsetMap& offsets) {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    match.begin = offsets.bytes(matcher.start(status));
    match.end = offsets.bytes(matcher.end(status));
    const int32_t count = matcher.groupCount();
    // ICU's group count leaves out group 0, the whole match, hence the inclusive bound.
    for (int32_t g = 0; g <= count; ++g) {
        // ICU calls do nothing when handed a failed status, so it is reset to keep one group's
        // error from spreading to the next.
        status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        // ICU reports a start of -1 for a group that took no part. An absent entry keeps later
        // groups at their own index, and differs from a group that matched the empty string.
        if (U_FAILURE(status) || start < 0) {
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        match.groups.emplace_back(toUTF8(matcher.group(g, status)));
    }
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern, std::uint32_t options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicode(pattern), icuFlags(options), parseError, status));
    if (U_SUCCESS(status) && compiled)
        pattern_ = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    if (!pattern_)
        return std::nullopt;
    // The matcher refers to this string without copying it, so it has to be a named local that
    // lives as long as the matcher.
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(input, status));
    // The status is tested again after find(), because the search itself can fail, for example on
    // reaching an ICU limit.
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    return currentMatch(*matcher, OffsetMap(input));
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> matches;
    if (!pattern_)
        return matches;
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return matches;
    const OffsetMap offsets(input);
    // ICU moves on after an empty match, so the loop ends for patterns such as "a*" too. An error
    // midway keeps the matches found so far.
    while (matcher->find(status) && U_SUCCESS(status))
        matches.push_back(currentMatch(*matcher, offsets));
    return matches;
}

bool Regex::containsMatch(std::string_view text) const {
    return firstMatch(text).has_value();
}

bool Regex::matchesWhole(std::string_view text) const {
    if (!pattern_)
        return false;
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    // Unlike find(), matches() must cover the input from start to end: "a" is found in "ab" but
    // does not match all of it.
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

std::string Regex::replacingMatches(std::string_view text,
                                    std::string_view replacementTemplate) const {
    if (!pattern_)
        return std::string(text);
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::string(text);
    // An error in the template, such as a reference to a group that does not exist, shows up in
    // the status here and leads to the original text below.
    const icu::UnicodeString result = matcher->replaceAll(unicode(replacementTemplate), status);
    if (U_FAILURE(status))
        return std::string(text);
    return toUTF8(result);
}

} // namespace qrvn
