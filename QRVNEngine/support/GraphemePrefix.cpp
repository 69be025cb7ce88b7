/*
 * Finds byte offsets that cut UTF-8 text after its first, or before its last, so many grapheme
 * clusters. Both functions step an ICU character iterator from the relevant end and fall back to
 * counting code points when ICU can't be set up. An empty result tells the caller that nothing
 * needs cutting.
 */
#include "support/GraphemePrefix.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace qrvn {

namespace {

// Without break data: code points, each starting at a byte that is no continuation byte.
std::optional<std::size_t> codePointPrefixBytes(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Compares before counting, so it stops at the start of the code point after the prefix:
        // in "aéb" with a count of 2, that is "b" at byte 3.
        if (seen++ == count)
            return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> graphemePrefixBytes(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return std::nullopt; // never more characters than bytes
    // ICU's break offsets are 32-bit, so only the part they can address is examined.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        text = text.substr(0, static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    UErrorCode status = U_ZERO_ERROR;
    // The break iterator reads the UTF-8 bytes in place; its offsets are byte offsets.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        &utext_close);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it || !utext)
        return codePointPrefixBytes(text, count);
    it->setText(utext.get(), status);
    if (U_FAILURE(status))
        return codePointPrefixBytes(text, count);
    // An "e" with a combining acute accent (3 bytes) followed by "x" gives 3 for a count of 1. A
    // count of 0 skips the loop and gives 0.
    int32_t end = it->first();
    for (std::size_t i = 0; i < count; ++i) {
        end = it->next();
        if (end == icu::BreakIterator::DONE)
            return std::nullopt;
    }
    // One more step tells a text that ends here from one that goes on; `end` keeps the earlier
    // boundary.
    if (it->next() == icu::BreakIterator::DONE)
        return std::nullopt; // exactly `count` characters
    return static_cast<std::size_t>(end);
}

std::optional<std::size_t> graphemeSuffixStart(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return std::nullopt;
    std::size_t skipped = 0; // a text too long for ICU's offsets is read from its end
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        skipped = text.size() - static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
        // The cut may land inside a multi-byte character, so the tail is moved on to a code
        // point's first byte.
        while (skipped < text.size() && (static_cast<unsigned char>(text[skipped]) & 0xC0) == 0x80)
            ++skipped;
    }
    const std::string_view tail = text.substr(skipped);
    auto codePointStart = [&]() -> std::optional<std::size_t> {
        std::size_t seen = 0;
        for (std::size_t i = tail.size(); i-- > 0;) {
            if ((static_cast<unsigned char>(tail[i]) & 0xC0) == 0x80)
                continue;
            // Reaching byte 0 of the whole text means nothing precedes the suffix; in a shortened
            // tail, skipped text still does.
            if (++seen == count)
                return i == 0 && skipped == 0 ? std::nullopt : std::optional(skipped + i);
        }
        return std::nullopt;
    };
    // The empty suffix starts at the end. This comes before the fallback, whose counter is raised
    // before it is compared and so wouldn't match 0.
    if (count == 0)
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, tail.data(), static_cast<int64_t>(tail.size()), &status),
        &utext_close);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it || !utext)
        return codePointStart();
    it->setText(utext.get(), status);
    if (U_FAILURE(status))
        return codePointStart();
    int32_t start = it->last();
    for (std::size_t i = 0; i < count; ++i) {
        start = it->previous();
        if (start == icu::BreakIterator::DONE)
            return std::nullopt;
    }
    if (start == 0 && skipped == 0)
        return std::nullopt; // exactly `count` characters
    // Offsets from ICU are relative to the tail, so the skipped bytes are added back.
    return skipped + static_cast<std::size_t>(start);
}

} // namespace qrvn
