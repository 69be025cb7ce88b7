/*
 * Decides which readings of a running download reach the caller's callback, and words them for
 * display. A callback made by gate passes each reading through shouldReport, which stores it and
 * measures it against the last reported size; takeUnreportedProgress, called afterwards, hands out
 * a final reading that was held back. Both work on the same fields under one mutex.
 */
#include "homebrew/ProgressThrottle.h"

#include <algorithm>
#include <charconv>

namespace qrvn {

namespace {

constexpr std::int64_t mebibyte = 1'048'576;
constexpr std::int64_t stepWithoutTotal = 5 * mebibyte;

// One decimal, always with a point whatever the process's locale.
std::string megabytes(std::int64_t bytes) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(bytes) / mebibyte,
                      std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

} // namespace

bool ProgressThrottle::shouldReport(std::int64_t received, std::optional<std::int64_t> total) {
    std::lock_guard guard(lock_);
    latest_ = Progress{received, total};
    // A reading that reaches the total skips the step test, so completion is reported however
    // small the last advance was.
    if (!(total && received >= *total)) {
        // A known 200 MiB gives steps of 10 MiB; for 10 MiB a twentieth would be half a MiB, so
        // the 1 MiB floor applies.
        const std::int64_t step = total ? std::max(*total / 20, mebibyte) : stepWithoutTotal;
        if (received - lastReported_ < step)
            return false;
    }
    lastReported_ = received;
    return true;
}

std::optional<ProgressThrottle::Progress> ProgressThrottle::takeUnreportedProgress() {
    std::lock_guard guard(lock_);
    // Strictly greater, so a download that received nothing yields no reading.
    if (latest_ && latest_->received > lastReported_) {
        lastReported_ = latest_->received;
        return latest_;
    }
    return std::nullopt;
}

DownloadProgress ProgressThrottle::gate(DownloadProgress report) {
    return [this, report = std::move(report)](std::int64_t received,
                                              std::optional<std::int64_t> total) {
        // shouldReport comes first so that the reading is recorded even when the callback is
        // empty. Its lock is released before the callback runs.
        if (shouldReport(received, total) && report)
            report(received, total);
    };
}

std::string downloadProgressText(std::int64_t received, std::optional<std::int64_t> total) {
    if (!total || *total <= 0)
        return "Downloaded " + megabytes(received) + " MB";
    return "Downloaded " + megabytes(received) + " MB of " + megabytes(*total) + " MB";
}

} // namespace qrvn
