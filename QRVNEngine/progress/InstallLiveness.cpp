/*
 * Compares each free-space reading with the one before it, which the tracker holds.
 */
#include "progress/InstallLiveness.h"

#include <limits>

namespace qrvn {

namespace {

// |a - b| without overflow; a difference past the type's range saturates.
std::int64_t distance(std::int64_t a, std::int64_t b) {
    // Subtracting as unsigned avoids signed overflow: the largest value against the smallest gives
    // 2^64 - 1, which is then capped at 2^63 - 1.
    const std::uint64_t d = a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                   : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(d > most ? most : d);
}

} // namespace

std::optional<std::int64_t>
InstallLiveness::Tracker::recordReading(std::optional<std::int64_t> reading) {
    // Reading and replacing the previous value under one lock means concurrent callers never
    // compare against the same reading twice.
    const std::lock_guard guard(lock_);
    const auto previous = last_;
    last_ = reading;
    if (!reading || !previous)
        return std::nullopt;
    return distance(*reading, *previous);
}

std::optional<std::int64_t> InstallLiveness::diskMovement(Tracker& tracker) const {
    const std::optional<std::int64_t> reading =
        space ? space->availableCapacity(path) : std::nullopt;
    return tracker.recordReading(reading);
}

} // namespace qrvn
