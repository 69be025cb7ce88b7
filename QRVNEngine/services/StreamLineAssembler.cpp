#include "services/StreamLineAssembler.h"

#include "support/Utf8.h"

namespace qrvn {

void StreamLineAssembler::feed(std::string_view bytes, std::vector<std::string>& lines) {
    for (char c : bytes) {
        if (pendingCarriageReturn_) {
            pendingCarriageReturn_ = false;
            if (c == '\n') { // CR LF ends the line like a line feed
                endLine(lines);
                continue;
            }
            endCarriageReturnLine(lines);
        }
        if (c == '\n')
            endLine(lines);
        else if (c == '\r')
            pendingCarriageReturn_ = true;
        else
            buffer_.push_back(c);
    }
}

void StreamLineAssembler::finish(std::vector<std::string>& lines) {
    if (pendingCarriageReturn_) {
        pendingCarriageReturn_ = false;
        endCarriageReturnLine(lines);
    }
    endLine(lines);
}

void StreamLineAssembler::endLine(std::vector<std::string>& lines) {
    if (!buffer_.empty() && isValidUTF8(buffer_) &&
        buffer_.find_first_not_of(" \t") != std::string::npos)
        lines.push_back(buffer_);
    buffer_.clear();
}

void StreamLineAssembler::endCarriageReturnLine(std::vector<std::string>& lines) {
    const auto now = clock_.now();
    const bool due =
        !lastCarriageReturnLine_ ||
        now - *lastCarriageReturnLine_ >= std::chrono::duration_cast<Clock::TimePoint::duration>(
                                              Seconds(carriageReturnInterval));
    if (!due) {
        buffer_.clear();
        return;
    }
    const auto before = lines.size();
    endLine(lines);
    if (lines.size() > before)
        lastCarriageReturnLine_ = now;
}

} // namespace qrvn
