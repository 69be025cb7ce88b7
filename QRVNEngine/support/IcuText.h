#pragma once
// Conversions between UTF-8 text and ICU's strings, for the ICU-based helpers.

#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace qrvn::icutext {

inline icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace qrvn::icutext
