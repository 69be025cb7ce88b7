/*
 * Decodes UTF-8 with ICU to trim, split, count and re-case text. Trimming and the line and word
 * splitters walk the bytes one code point at a time, test each with a character predicate and copy
 * slices of the original bytes, so the kept text is unchanged even where it is malformed. Case
 * mapping and grapheme clusters convert the whole text to an ICU string and back instead;
 * splitAtCharacter and graphemeCount are built on those clusters. No state is kept between calls.
 */
#include "support/Text.h"
#include "support/IcuText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace qrvn {

namespace {

// Decodes one code point at `i` (advancing it); malformed bytes give U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(s, index, length, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Code point that ends just before `end`, and where it starts.
char32_t previousCodePoint(std::string_view text, std::size_t& end) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto index = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(s, 0, index, c);
    end = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Moves `begin` forward and then `end` back while `drop` accepts the character there. The second
// loop stops at `begin`, so text made only of dropped characters gives an empty string.
template <class Predicate> std::string trimmedBy(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding advances a copy, so `begin` still points at the first kept character when the
        // loop breaks.
        std::size_t next = begin;
        if (!drop(nextCodePoint(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!drop(previousCodePoint(text, previous)))
            break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

using icutext::toUTF8;
using icutext::unicode;

} // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // These control characters have general category Cc, so the separator test below would miss
    // them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isSpaceOrTab(char32_t c) {
    return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string trimmed(std::string_view text) {
    return trimmedBy(text, isWhitespaceOrNewline);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    return trimmedBy(text, isSpaceOrTab);
}

std::vector<std::string> splitLines(std::string_view text, bool keepEmpty) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    auto emit = [&](std::size_t end) {
        if (keepEmpty || end > start)
            lines.emplace_back(text.substr(start, end - start));
    };
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t c = nextCodePoint(text, i);
        if (!isNewline(c))
            continue;
        emit(at);
        // Without this step "a\r\nb" would give an empty line between the two: "\r" is at 1, `i`
        // moves from 2 to 3, and the next line starts at "b".
        if (c == U'\r' && i < text.size() && text[i] == '\n')
            ++i;
        start = i;
    }
    // Text after the last line end is a line too. With keepEmpty, "a\n" gives "a" and "", and
    // empty text gives one empty line.
    emit(text.size());
    return lines;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        if (!isWhiteSpace(nextCodePoint(text, i)))
            continue;
        // In a run of white space `at` equals `start`, so no empty word is added.
        if (at > start)
            words.emplace_back(text.substr(start, at - start));
        start = i;
    }
    if (text.size() > start)
        words.emplace_back(text.substr(start));
    return words;
}

std::vector<std::string> splitAtCharacter(std::string_view text, std::string_view separator,
                                          bool keepEmpty) {
    std::vector<std::string> parts;
    std::string current;
    // The separator is compared with whole clusters: a comma followed by a combining accent does
    // not match ",", and a separator of two clusters or none matches nothing.
    for (auto& cluster : graphemeClusters(text)) {
        if (cluster == separator) {
            if (keepEmpty || !current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next part
            // is gathered.
            current.clear();
        } else {
            current += cluster;
        }
    }
    if (keepEmpty || !current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::string lowercased(std::string_view text) {
    // The root locale keeps "I" mapping to "i" even where the user's language is Turkish.
    return toUTF8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    return toUTF8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    if (text.empty())
        return clusters;
    const icu::UnicodeString u = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // No break data: fall back to code points.
        for (char32_t c : codePoints(text))
            clusters.push_back(utf8(std::u32string_view(&c, 1)));
        return clusters;
    }
    // The iterator refers to `u` without owning it, so `u` must stay alive and unchanged through
    // the loop.
    it->setText(u);
    int32_t start = it->first();
    // Boundaries are UTF-16 offsets into `u`, not byte offsets into `text`, so each cluster is cut
    // from `u`.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        clusters.push_back(toUTF8(u.tempSubStringBetween(start, end)));
    return clusters;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemeClusters(text).size();
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    // substr clamps its length, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    // The size test must come first: the subtraction would wrap around for a longer suffix and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(nextCodePoint(text, i));
    return out;
}

std::string utf8(std::u32string_view points) {
    std::string out;
    for (char32_t c : points) {
        uint8_t buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        // Surrogates and values above U+10FFFF have no UTF-8 form; each is written as the three
        // bytes of U+FFFD.
        if (error) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return out;
}

} // namespace qrvn
