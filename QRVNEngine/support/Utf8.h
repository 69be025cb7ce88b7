#pragma once

#include <string_view>

namespace qrvn {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);
// True when every byte is below 0x80 (and so the bytes are valid UTF-8).
bool isASCII(std::string_view bytes);

} // namespace qrvn
