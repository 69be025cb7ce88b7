#pragma once
// A small reader of RTF documents that keeps only their plain characters, enough for plain
// documents such as licence agreements: groups, control words and symbols, paragraph and line
// breaks, "\'hh" escapes in the Windows-1252 code page, "\uN" with the "\ucN" fallback skip,
// and destinations that hold no body text ("\fonttbl", "\colortbl", "\*" groups and the like),
// which are left out. Formatting is dropped.

#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

// The plain text of an RTF document as UTF-8: "\par" (and a backslash before a line end) gives
// a line feed, "\line" a line separator (U+2028), "\tab" a tab. Nothing when the bytes do not
// begin with "{\rtf". A document cut short yields the text read up to its end.
std::optional<std::string> plainTextFromRTF(std::string_view rtf);

// The character of a byte in the Windows-1252 code page; the five unassigned bytes keep their
// own value.
char32_t windows1252Character(unsigned char byte);

} // namespace qrvn
