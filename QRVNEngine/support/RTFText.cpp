#include "support/RTFText.h"

#include "support/Text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qrvn {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; 0 marks the unassigned ones.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Destinations whose contents are not body text.
constexpr std::string_view kHiddenDestinations[] = {
    "fonttbl",
    "colortbl",
    "stylesheet",
    "info",
    "pict",
    "object",
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    "footnote",
    "annotation",
    "fldinst",
    "listtable",
    "listoverridetable",
    "revtbl",
    "rsidtbl",
    "generator",
    "xmlnstbl",
    "themedata",
    "colorschememapping",
    "latentstyles",
    "datastore",
    "filetbl",
    "pgdsctbl",
    "mmathPr",
    "nonshppict",
    "bkmkstart",
    "bkmkend",
};

// A control word that stands for exactly one character of text.
struct SpecialCharacter {
    std::string_view word;
    char32_t character;
};

// Cells end in a tab and rows in a line feed, so "a\cell b\cell\row" reads as a, tab, b, tab, line
// feed.
constexpr SpecialCharacter kCharacterWords[] = {
    {"par", U'\n'},        {"sect", U'\n'},     {"page", U'\n'},     {"row", U'\n'},
    {"line", 0x2028},      {"tab", U'\t'},      {"cell", U'\t'},     {"emdash", 0x2014},
    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
    {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C},
    {"rdblquote", 0x201D},
};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of one hexadecimal digit in either case, or -1 for other characters, which readControl
// uses to detect a malformed or cut-off escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one document and is then spent, since position, group stack and text are never reset. The
// source is held as a view, so its bytes must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view rtf) : rtf_(rtf) {}

    std::string read() {
        while (pos_ < rtf_.size() && !ended_) {
            const char c = rtf_[pos_];
            if (c == '{') {
                ++pos_;
                // A brace ends the run of fallback characters, even when fewer came than the count
                // asked for.
                pendingSkip_ = 0;
                // The new group starts as a copy of its parent, so a group nested in a hidden
                // destination is hidden too, and changes made inside vanish at the closing brace.
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
            } else if (c == '}') {
                ++pos_;
                pendingSkip_ = 0;
                groups_.pop_back();
                // Closing the outermost group ends the document; bytes after it are not read. It
                // also stops the loop before another brace could pop an empty stack.
                ended_ = groups_.empty();
            } else if (c == '\\') {
                readControl();
            } else if (c == '\r' || c == '\n') {
                ++pos_; // line ends of the source are not text
            } else {
                ++pos_;
                // A plain byte is either swallowed as fallback or decoded as Windows-1252.
                if (!skipOne())
                    emit(windows1252Character(static_cast<unsigned char>(c)));
            }
        }
        flushSurrogate();
        return utf8(text_);
    }

private:
    struct Group {
        int unicodeSkip = 1; // characters of fallback after "\uN"
        bool hidden = false; // inside a destination that is not body text
    };

    // Consumes one fallback character after "\uN"; true when one was due.
    bool skipOne() {
        if (pendingSkip_ <= 0)
            return false;
        --pendingSkip_;
        return true;
    }

    void readControl() {
        ++pos_; // the backslash
        if (pos_ >= rtf_.size())
            return;
        const char c = rtf_[pos_];
        if (isLetter(c)) {
            readControlWord();
            return;
        }
        ++pos_;
        if (c == '\'') {
            const int high = pos_ < rtf_.size() ? hexValue(rtf_[pos_]) : -1;
            const int low = pos_ + 1 < rtf_.size() ? hexValue(rtf_[pos_ + 1]) : -1;
            // Without two hex digits only the backslash and quote are consumed, and whatever
            // follows is read as ordinary input.
            if (high < 0 || low < 0)
                return;
            pos_ += 2;
            // The escape counts as a single fallback character. For example "\'e9" gives 14 * 16 +
            // 9 = 233, which is U+00E9.
            if (!skipOne())
                emit(windows1252Character(static_cast<unsigned char>(high * 16 + low)));
            return;
        }
        if (skipOne())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            emit(static_cast<char32_t>(c));
            break;
        case '\n':
        case '\r':
            // For a backslash before CR LF only the CR is consumed here; read() then drops the LF,
            // so one line feed results.
            emit(U'\n');
            break;
        case '~':
            emit(0x00A0);
            break;
        case '_':
            emit(0x2011);
            break;
        case '*':
            // Hides the rest of this group, whatever destination word follows.
            groups_.back().hidden = true;
            break;
        default: // "\-" (optional hyphen) and the other symbols show nothing
            break;
        }
    }

    // Reads a run of letters, an optional signed number and one optional space, then acts on the
    // word. Words not handled below add nothing, which is how formatting disappears.
    void readControlWord() {
        const std::size_t start = pos_;
        while (pos_ < rtf_.size() && isLetter(rtf_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word = rtf_.substr(start, pos_ - start);

        std::optional<long long> parameter;
        bool negative = false;
        // A minus sign belongs to the word only when a digit follows; otherwise it stays in the
        // input as text.
        if (pos_ + 1 < rtf_.size() && rtf_[pos_] == '-' && isDigit(rtf_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ < rtf_.size() && isDigit(rtf_[pos_])) {
            long long value = 0;
            // Digits after the tenth are consumed but not counted, so the value cannot overflow.
            for (int digits = 0; pos_ < rtf_.size() && isDigit(rtf_[pos_]); ++digits, ++pos_)
                if (digits < 10)
                    value = value * 10 + (rtf_[pos_] - '0');
            parameter = negative ? -value : value;
        }
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the control word

        if (word == "bin") { // binary data follows, whether or not it is being skipped
            // The raw bytes may contain braces and backslashes, so they are jumped over before any
            // skipping is considered. A missing or negative length counts as 0, and one beyond the
            // input stops at its end.
            pos_ = std::min(rtf_.size(),
                            pos_ + static_cast<std::size_t>(std::max(0LL, parameter.value_or(0))));
            // The word together with its data uses up one fallback character.
            skipOne();
            return;
        }
        if (skipOne())
            return;
        if (word == "u" && parameter) {
            emitUnicode(*parameter);
            pendingSkip_ = groups_.back().unicodeSkip;
            return;
        }
        if (word == "uc") {
            // Applies to the current group and to groups opened later inside it; the outer count
            // returns when the group closes.
            groups_.back().unicodeSkip =
                static_cast<int>(std::clamp(parameter.value_or(1), 0LL, 16LL));
            return;
        }
        for (const auto& destination : kHiddenDestinations)
            if (word == destination) {
                groups_.back().hidden = true;
                return;
            }
        for (const auto& special : kCharacterWords)
            if (word == special.word) {
                emit(special.character);
                return;
            }
    }

    void emitUnicode(long long parameter) {
        if (parameter < 0)
            parameter += 65536;
        if (parameter < 0 || parameter > 0xFFFF) {
            emit(0xFFFD);
            return;
        }
        const auto unit = static_cast<char32_t>(parameter);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate still waiting here has no partner, so it is replaced before the new
            // one takes its place.
            flushSurrogate();
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_) {
                const char32_t combined =
                    0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
                // Cleared before emit(), which would otherwise add a replacement character for the
                // half just used.
                highSurrogate_ = 0;
                emit(combined);
            } else {
                emit(0xFFFD);
            }
            return;
        }
        emit(unit);
    }

    // Replaces an unpaired high surrogate with U+FFFD. It calls append() and not emit(), since
    // emit() calls this method.
    void flushSurrogate() {
        if (highSurrogate_) {
            highSurrogate_ = 0;
            append(0xFFFD);
        }
    }

    // The route for finished characters; it first settles a surrogate left waiting, which keeps
    // the output in source order. Skipped fallback does not come through here, so it may stand
    // between the two halves of a pair.
    void emit(char32_t c) {
        flushSurrogate();
        append(c);
    }

    // The one place where text is added, and so where hidden groups and NUL characters are
    // filtered out.
    void append(char32_t c) {
        if (!groups_.empty() && !groups_.back().hidden && c != 0)
            text_.push_back(c);
    }

    std::string_view rtf_;
    std::size_t pos_ = 0;
    std::vector<Group> groups_;
    bool ended_ = false;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    std::u32string text_;
};

} // namespace

// Outside 0x80 to 0x9F a byte equals its code point. Within it, 0x80 gives U+20AC, while 0x81 has
// a 0 entry and stays 0x81.
char32_t windows1252Character(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F && kWindows1252High[byte - 0x80] != 0)
        return kWindows1252High[byte - 0x80];
    return byte;
}

std::optional<std::string> plainTextFromRTF(std::string_view rtf) {
    // The check also guarantees that the first byte opens a group, which the reader relies on
    // whenever it uses the top of the group stack.
    if (!hasPrefix(rtf, "{\\rtf"))
        return std::nullopt;
    return Reader(rtf).read();
}

} // namespace qrvn
