#pragma once
// Turns a program's output bytes into lines as they arrive. A line feed ends a line; so does a
// carriage return followed by a line feed. A bare carriage return (a redrawn progress line)
// ends a line too, but such lines get through at most once every 2.0 s; the others are
// dropped. Lines of only blanks and tabs, and lines that are not valid UTF-8, are dropped.

#include "support/Clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

class StreamLineAssembler {
public:
    explicit StreamLineAssembler(const Clock& clock) : clock_(clock) {}

    // Handles the bytes and appends the lines they complete.
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    // The output ended: whatever is buffered becomes a line, with no time condition.
    void finish(std::vector<std::string>& lines);

    static constexpr double carriageReturnInterval = 2.0;

private:
    void endLine(std::vector<std::string>& lines);
    void endCarriageReturnLine(std::vector<std::string>& lines);

    const Clock& clock_;
    std::string buffer_;
    bool pendingCarriageReturn_ = false;
    std::optional<Clock::TimePoint> lastCarriageReturnLine_;
};

} // namespace qrvn
