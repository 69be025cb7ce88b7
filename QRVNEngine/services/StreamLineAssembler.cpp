/*
 * Splits a byte stream into lines across reads of any size, limiting how often progress lines
 * ended by a bare carriage return get through. A line that lies whole in one read is recorded as a
 * place in it; other text gathers in the buffer until its end arrives. What a carriage return
 * means depends on the byte after it, which may come in a later read, so two flags carry the open
 * question from one feed to the next.
 */
#include "services/StreamLineAssembler.h"

#include "support/Utf8.h"

#include <cstring>

namespace qrvn {

namespace {

bool isSendable(std::string_view line, bool knownUTF8) {
    return !line.empty() && line.find_first_not_of(" \t") != std::string_view::npos &&
           (knownUTF8 || isValidUTF8(line));
}

void emit(std::string&& line, AssembledLines& lines) {
    if (isSendable(line, false)) {
        lines.entries.push_back({lines.owned.size(), line.size(), true});
        lines.owned.push_back(std::move(line));
    }
}

// The entry holds an offset into `bytes`, so the caller must keep those bytes for as long as it
// reads the entry's text.
void emitSpan(std::string_view bytes, const char* begin, const char* end, AssembledLines& lines,
              bool knownUTF8) {
    const std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (isSendable(line, knownUTF8))
        lines.entries.push_back(
            {static_cast<std::size_t>(begin - bytes.data()), line.size(), false});
}

// Owned strings are moved out, so `assembled` must not be read afterwards.
void copyOut(std::string_view bytes, AssembledLines& assembled, std::vector<std::string>& lines) {
    for (const auto& entry : assembled.entries)
        lines.push_back(entry.isOwned ? std::move(assembled.owned[entry.offset])
                                      : std::string(assembled.text(entry, bytes)));
}

const char* find(const char* begin, const char* end, char c) {
    const void* at = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
    return at ? static_cast<const char*>(at) : end;
}

// Where a piece of a long line ends: at the limit, or up to three bytes before it so that the
// next piece does not start inside a character.
std::size_t pieceLength(std::string_view text, std::size_t limit) {
    // Reads text[limit], so the text must be longer than the limit. With a three-byte character
    // starting at limit - 1, text[limit] is a continuation byte, and the cut moves back to limit -
    // 1. If all four positions hold continuation bytes the text is not UTF-8, and the cut stays at
    // the limit.
    std::size_t cut = limit;
    auto continuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    while (cut > limit - 3 && continuation(cut))
        --cut;
    return continuation(cut) ? limit : cut;
}

} // namespace

void StreamLineAssembler::append(const char* begin, const char* end, AssembledLines& lines) {
    buffer_.append(begin, end);
    std::size_t start = 0;
    // Strictly greater: a line of exactly maxLineLength stays whole, and pieceLength has a byte to
    // look at past the limit. The pieces are erased together after the loop, so the remainder is
    // shifted only once.
    while (buffer_.size() - start > maxLineLength) {
        const std::size_t length =
            pieceLength(std::string_view(buffer_).substr(start), maxLineLength);
        emit(buffer_.substr(start, length), lines);
        start += length;
    }
    buffer_.erase(0, start);
}

void StreamLineAssembler::feed(std::string_view bytes, std::vector<std::string>& lines) {
    AssembledLines assembled;
    feed(bytes, assembled);
    copyOut(bytes, assembled, lines);
}

void StreamLineAssembler::finish(std::vector<std::string>& lines) {
    AssembledLines assembled;
    finish(assembled);
    // No bytes are needed here, because finishing emits only from the buffer and so yields owned
    // entries alone.
    copyOut({}, assembled, lines);
}

void StreamLineAssembler::feed(std::string_view bytes, AssembledLines& lines) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* carriageReturn = nullptr; // the next one at or after p, or end
    std::optional<Clock::TimePoint> now;
    const bool ascii = isASCII(bytes); // then no line of this read needs checking on its own
    while (p < end) {
        // The line went out at its carriage return. A line feed now completes that same break, so
        // it is swallowed and the earlier time restored; otherwise the line would count against
        // the next progress line.
        if (sentCarriageReturnLine_) {
            sentCarriageReturnLine_ = false;
            if (*p == '\n') {
                lastCarriageReturnLine_ = beforeSentCarriageReturnLine_;
                ++p;
                continue;
            }
        }
        if (heldCarriageReturnLine_) {
            heldCarriageReturnLine_ = false;
            if (*p == '\n') {
                endLine(lines);
                ++p;
                continue;
            }
            // Any other byte shows that the held line was a progress line that came too soon, so
            // it is dropped before the new text is added.
            buffer_.clear();
        }
        // The position is kept between rounds, so a read with many line feeds and no carriage
        // return is searched for one only once.
        if (!carriageReturn || carriageReturn < p)
            carriageReturn = find(p, end, '\r');
        const char* lineFeed = find(p, carriageReturn, '\n');
        const char* stop = lineFeed < carriageReturn ? lineFeed : carriageReturn;
        if (stop == end) {
            append(p, end, lines);
            return;
        }
        // Only with an empty buffer does the line begin in this read. Longer lines take the other
        // path, where append cuts them.
        if (*stop == '\n' && buffer_.empty() && std::size_t(stop - p) <= maxLineLength) {
            emitSpan(bytes, p, stop, lines, ascii); // the usual case: a whole line in this read
        } else {
            append(p, stop, lines);
            if (*stop == '\n') {
                endLine(lines);
            } else {
                // The clock is read at most once per feed, and only if a carriage return ends a
                // line.
                if (!now)
                    now = clock_.now();
                endCarriageReturnLine(*now, lines);
            }
        }
        p = stop + 1;
    }
}

void StreamLineAssembler::finish(AssembledLines& lines) {
    sentCarriageReturnLine_ = false;
    // A progress line still held when the output ends got no line feed, so it is dropped rather
    // than sent.
    if (heldCarriageReturnLine_) {
        heldCarriageReturnLine_ = false;
        buffer_.clear();
    }
    endLine(lines);
}

void StreamLineAssembler::endLine(AssembledLines& lines) {
    emit(std::move(buffer_), lines);
    // Lines that emit rejects are not moved from, so without this their text would run into the
    // next line.
    buffer_.clear();
}

void StreamLineAssembler::endCarriageReturnLine(Clock::TimePoint now, AssembledLines& lines) {
    // With a progress line sent at 10.0 s, one at 11.5 s is held and one at 12.0 s is due. A held
    // line leaves the time unchanged, so a steady flow cannot postpone the next one.
    const bool due =
        !lastCarriageReturnLine_ ||
        now - *lastCarriageReturnLine_ >=
            std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(carriageReturnInterval));
    if (!due) {
        heldCarriageReturnLine_ = true;
        return;
    }
    const auto before = lines.size();
    endLine(lines);
    // A blank or invalid line adds no entry, so it does not start a new interval.
    if (lines.size() > before) {
        sentCarriageReturnLine_ = true;
        beforeSentCarriageReturnLine_ = lastCarriageReturnLine_;
        lastCarriageReturnLine_ = now;
    }
}

} // namespace qrvn
