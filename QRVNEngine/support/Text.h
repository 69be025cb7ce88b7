#pragma once
// Unicode-aware text helpers on UTF-8 strings: trimming, line and word splitting, case mapping
// and user-perceived characters (grapheme clusters). Invalid UTF-8 sequences are read as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// White space and line ends in the sense of the platform's "whitespaces and newlines" set:
// the separators (general category Z*), U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// Spaces and tabs only: general category Zs and U+0009.
bool isSpaceOrTab(char32_t c);
// A line end: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
// The Unicode White_Space property (what splits words).
bool isWhiteSpace(char32_t c);

// Removes white space and line ends (isWhitespaceOrNewline) from both ends.
std::string trimmed(std::string_view text);
// Removes spaces and tabs (isSpaceOrTab) from both ends.
std::string trimmedSpacesAndTabs(std::string_view text);

// Splits at line ends; "\r\n" counts as one. Empty lines are dropped unless keepEmpty.
std::vector<std::string> splitLines(std::string_view text, bool keepEmpty = false);
// Splits at every white-space character (isWhiteSpace), dropping empty words.
std::vector<std::string> splitWords(std::string_view text);
// Splits at every character (grapheme cluster) equal to `separator`.
std::vector<std::string> splitAtCharacter(std::string_view text, std::string_view separator,
                                          bool keepEmpty);

// Full Unicode case mapping, independent of the user's locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The user-perceived characters of the text, in order.
std::vector<std::string> graphemeClusters(std::string_view text);
std::size_t graphemeCount(std::string_view text);

// Byte-wise comparisons of UTF-8 text.
bool contains(std::string_view text, std::string_view part);
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// The code points of UTF-8 text, and back.
std::u32string codePoints(std::string_view text);
std::string utf8(std::u32string_view codePoints);

} // namespace qrvn
