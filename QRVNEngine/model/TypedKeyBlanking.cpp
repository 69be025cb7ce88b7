/*
 * Replaces typed MCP keys in text with a fixed mark, also where a key's characters appear escaped.
 * Keys are gathered from the remediations and broken into characters, each held with its possible
 * spellings; matching then walks the text and tracks the places a key may have reached. A line
 * blanker builds on this for text that arrives in pieces: it holds back a long enough piece whose
 * end could be the start of a key and blanks it together with the next one. Its lines must be
 * passed in order, and finish() called after the last to release a held piece.
 */
#include "model/TypedKeyBlanking.h"

#include "support/Text.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace qrvn {

namespace {

std::string hexDigits(unsigned value, int digits, bool upper) {
    char text[16];
    // The width comes from the digits argument and pads with zeros: 0x1B with 4 digits gives
    // "001b". It is a minimum, so a larger value is not shortened.
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

// The byte length of the UTF-8 character that starts with `lead` (1 for a byte that starts none).
std::size_t characterLength(unsigned char lead) {
    // The lead byte only claims a length; the bytes after it may be missing or wrong, so the
    // caller has to check them.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The one-letter escapes of strings and of the shell's $'…' for control characters (a sign
// after a backslash is added for every sign below).
std::string_view letterEscape(char32_t c) {
    // The views point at string literals and so stay valid; an empty view means that the character
    // has no letter escape.
    switch (c) {
    case 0x07:
        return "\\a";
    case 0x08:
        return "\\b";
    case 0x09:
        return "\\t";
    case 0x0A:
        return "\\n";
    case 0x0B:
        return "\\v";
    case 0x0C:
        return "\\f";
    case 0x0D:
        return "\\r";
    case 0x1B:
        return "\\e";
    default:
        return {};
    }
}

// Every spelling of one character (see the header), the character itself first.
std::vector<std::string> spellings(std::string_view character) {
    std::vector<std::string> all;
    const auto add = [&](std::string spelling) {
        if (std::find(all.begin(), all.end(), spelling) == all.end())
            all.push_back(std::move(spelling));
    };
    add(std::string(character));
    const char32_t c = codePoints(character).front(); // one whole character
    for (const bool upper : {false, true}) {
        if (c < 0x10000) {
            add("\\u" + hexDigits(c, 4, upper));
        } else {
            const char32_t offset = c - 0x10000;
            add("\\u" + hexDigits(0xD800 + (offset >> 10), 4, upper) + "\\u" +
                hexDigits(0xDC00 + (offset & 0x3FF), 4, upper));
            add("\\U" + hexDigits(c, 8, upper));
        }
        if (c < 0x20 || (c >= 0x7F && c < 0x100))
            add("\\x" + hexDigits(c, 2, upper));
    }
    if (c < 0x20 || c == 0x7F) {
        // Always three digits, so a newline becomes "\012".
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
        add(octal);
    }
    if (const auto escape = letterEscape(c); !escape.empty())
        add(std::string(escape));
    // Printable ASCII other than letters and digits, with the space included. Letters are left out
    // because a backslash before one can mean something else, as in "\n".
    const bool sign = c >= 0x20 && c < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
                      !(c >= 'A' && c <= 'Z');
    if (sign)
        add(std::string("\\") + static_cast<char>(c));
    if (c == '\'') {
        // Inside a single-quoted shell string a quote is written by closing the string, adding a
        // quoted or escaped quote and opening it again.
        add("'\\''");
        add("'\"'\"'");
    }
    return all;
}

} // namespace

std::vector<std::string> typedMCPKeys(const std::vector<SetupRemediation>& remediations) {
    std::vector<std::string> keys;
    for (const auto& remedy : remediations) {
        const auto* mcp = remedy.as<SetupRemediation::AddMCPServer>();
        if (!mcp || !mcp->apiKey)
            continue;
        std::string key = trimmed(*mcp->apiKey);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }
    // Longer keys come first, so replacing them in this order cannot break up a long key that
    // contains a shorter one; keys of equal length keep their offer order. TypedKeys does not rely
    // on the order, as occurrenceAt takes the longest match.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return keys;
}

TypedKeys::TypedKeys(const std::vector<std::string>& keys) {
    for (const auto& text : keys) {
        if (text.empty())
            continue;
        Key key;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t length = characterLength(static_cast<unsigned char>(text[at]));
            // A character cut off by the end of the key, or otherwise invalid, shrinks to one
            // byte, so the loop still advances and no byte of the key is lost.
            if (at + length > text.size() ||
                !isValidUTF8(std::string_view(text).substr(at, length)))
                length = 1; // a byte that is not UTF-8 stands for itself
            const auto character = std::string_view(text).substr(at, length);
            key.push_back(length == 1 && static_cast<unsigned char>(character[0]) >= 0x80
                              ? Unit{std::string(character)}
                              : spellings(character));
            at += length;
        }
        // Marks the first byte of each spelling of the key's first character, which lets blankInto
        // skip other bytes cheaply. The key has at least one unit here because empty texts were
        // passed over.
        for (const auto& spelling : key.front())
            startsKey_[static_cast<unsigned char>(spelling.front())] = true;
        keys_.push_back(std::move(key));
    }
}

TypedKeys::TypedKeys(const std::vector<SetupRemediation>& remediations)
    : TypedKeys(typedMCPKeys(remediations)) {}

// Matches unit by unit, carrying a set of offsets. For the key "a/b" and the text "a\/b" the
// places go from 0 to 1, then 3, then 4, so the length is 4. A length of 0 means that no key
// starts here.
TypedKeys::Occurrence TypedKeys::occurrenceAt(std::string_view text, std::size_t at) const {
    // The places an occurrence may have reached after each character of the key: a character
    // may be spelled in several ways, of several lengths.
    Occurrence found;
    const std::string_view rest = text.substr(at);
    std::vector<std::size_t> reached;
    std::vector<std::size_t> next;
    for (const auto& key : keys_) {
        reached.assign(1, 0);
        for (const auto& unit : key) {
            next.clear();
            for (const std::size_t place : reached) {
                const std::string_view tail = rest.substr(place);
                for (const auto& spelling : unit) {
                    // The text ends inside this spelling, or right before it when the tail is
                    // empty, so more text could still complete the key.
                    if (tail.size() < spelling.size()) {
                        if (std::string_view(spelling).starts_with(tail))
                            found.cut = true;
                    } else if (tail.starts_with(spelling) &&
                               std::find(next.begin(), next.end(), place + spelling.size()) ==
                                   next.end()) {
                        next.push_back(place + spelling.size());
                    }
                }
            }
            reached.swap(next);
            if (reached.empty())
                break;
        }
        // An empty set means that the key failed partway. Otherwise the furthest place wins,
        // across spellings and keys, so that no rest of a longer key is left behind.
        if (!reached.empty())
            found.length =
                std::max(found.length, *std::max_element(reached.begin(), reached.end()));
    }
    return found;
}

// Limits where an occurrence may start, not where it ends: a key that starts before stop is
// blanked whole, and the returned position may lie beyond stop. The cut flag is only ever set to
// true, so the caller must clear it first.
std::size_t TypedKeys::blankInto(std::string_view text, std::size_t from, std::size_t stop,
                                 std::string& out, bool* cut) const {
    stop = std::min(stop, text.size());
    std::size_t at = from;
    while (at < stop) {
        // Bytes that start no key go over in one piece.
        std::size_t plain = at;
        while (plain < stop && !startsKey_[static_cast<unsigned char>(text[plain])])
            ++plain;
        out.append(text.substr(at, plain - at));
        at = plain;
        if (at == stop)
            break;
        const auto occurrence = occurrenceAt(text, at);
        if (cut && occurrence.cut)
            *cut = true;
        if (occurrence.length > 0) {
            out += kBlankedKey;
            at += occurrence.length;
        } else {
            out += text[at++];
        }
    }
    return at;
}

std::string TypedKeys::blanked(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    blankInto(text, 0, text.size(), out);
    return out;
}

std::string blankedMCPKeys(std::string_view text,
                           const std::vector<SetupRemediation>& remediations) {
    return TypedKeys(remediations).blanked(text);
}

std::vector<std::string> TypedKeyLineBlanker::line(std::string text) {
    std::vector<std::string> ready;
    std::size_t skip = 0;
    if (held_) {
        // The held piece is blanked with this line after it; an occurrence that starts in the
        // piece is blanked whole there, and this line goes on after it.
        std::string joined = std::move(*held_);
        // Moving the string out leaves the optional engaged, so it is reset here; take() may fill
        // it again with the new line.
        held_.reset();
        const std::size_t boundary = joined.size();
        joined += text;
        std::string first;
        first.reserve(boundary);
        // Counts the bytes of the new line that belong to a key begun in the held piece. With
        // "xxab" held, "cd" arriving and the key "abcd", blanking ends at 6 and the boundary is 4,
        // so 2 bytes are skipped.
        skip = keys_.blankInto(joined, heldSkip_, boundary, first) - boundary;
        ready.push_back(std::move(first));
    }
    take(std::move(text), skip, ready);
    return ready;
}

void TypedKeyLineBlanker::take(std::string text, std::size_t skip,
                               std::vector<std::string>& ready) {
    // The test for skip > 0 lets an empty line through as an empty line when no key ran into it.
    if (skip > 0 && skip >= text.size())
        return; // the whole line was the rest of a key
    if (keys_.empty()) {
        ready.push_back(std::move(text));
        return;
    }
    std::string out;
    out.reserve(text.size());
    bool cut = false;
    keys_.blankInto(text, skip, text.size(), out, &cut);
    // The original text is held rather than the blanked output, because the start of a key must
    // still be readable when the next line is joined to it. Lines below the minimum length are
    // passed on at once.
    if (cut && text.size() >= minimumPieceLength_) {
        held_ = std::move(text);
        heldSkip_ = skip;
        return;
    }
    ready.push_back(std::move(out));
}

// Nothing more can follow, so the held piece is blanked by itself, leaving out the leading bytes
// already covered by the mark before it. Without this call a piece still held would never be
// output.
std::vector<std::string> TypedKeyLineBlanker::finish() {
    std::vector<std::string> ready;
    if (held_) {
        std::string out;
        keys_.blankInto(*held_, heldSkip_, held_->size(), out);
        ready.push_back(std::move(out));
        held_.reset();
    }
    return ready;
}

} // namespace qrvn
