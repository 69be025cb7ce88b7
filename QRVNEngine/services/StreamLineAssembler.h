#pragma once
// Turns a program's output bytes into lines as they arrive. A line feed ends a line; so does a
// carriage return followed by a line feed (the line is sent once, as a plain line). A bare
// carriage return (a redrawn progress line) ends a line when it arrives, but such lines get
// through at most once every 2.0 s, counted from the last line a bare carriage return sent; the
// others are dropped. A line that a carriage return sent and a line feed then follows was a plain
// line after all: it does not hold back the next progress line. Lines
// of only blanks and tabs, and lines that are not valid UTF-8, are dropped. A line longer than
// 1 MiB is handed over in pieces of 1 MiB (cut between characters).

#include "support/Clock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// The lines completed by feeding some bytes, in order. A line that lies whole in those bytes is
// kept as its place in them (no copy); the others are strings of their own.
struct AssembledLines {
    struct Entry {
        std::size_t offset; // in the bytes fed, or in `owned`
        std::size_t length;
        bool isOwned;
    };
    std::vector<Entry> entries;
    std::vector<std::string> owned;

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void clear() {
        entries.clear();
        owned.clear();
    }
    // The line's text; `bytes` are those fed.
    std::string_view text(const Entry& entry, std::string_view bytes) const {
        return entry.isOwned ? std::string_view(owned[entry.offset])
                             : bytes.substr(entry.offset, entry.length);
    }
};

class StreamLineAssembler {
public:
    explicit StreamLineAssembler(const Clock& clock) : clock_(clock) {}

    // Handles the bytes and appends the lines they complete.
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    // The same, keeping the lines that lie whole in `bytes` as places in them.
    void feed(std::string_view bytes, AssembledLines& lines);
    // The output ended: whatever is buffered becomes a line, with no time condition.
    void finish(std::vector<std::string>& lines);
    void finish(AssembledLines& lines);

    static constexpr double carriageReturnInterval = 2.0;
    static constexpr std::size_t maxLineLength = std::size_t{1} << 20;
    // A piece of a longer line is at least this long (it ends between characters).
    static constexpr std::size_t minPieceLength = maxLineLength - 3;

private:
    void append(const char* begin, const char* end, AssembledLines& lines);
    void endLine(AssembledLines& lines);
    void endCarriageReturnLine(Clock::TimePoint now, AssembledLines& lines);

    const Clock& clock_;
    std::string buffer_;
    // The buffer holds a carriage-return line that came too soon: a line feed right after it
    // still sends it (CR LF), any other byte drops it.
    bool heldCarriageReturnLine_ = false;
    std::optional<Clock::TimePoint> lastCarriageReturnLine_;
    // The last line was sent when its carriage return arrived: a line feed right after it makes
    // it a CR LF line, and the interval counts from `beforeSentCarriageReturnLine_` again.
    bool sentCarriageReturnLine_ = false;
    std::optional<Clock::TimePoint> beforeSentCarriageReturnLine_;
};

} // namespace qrvn
