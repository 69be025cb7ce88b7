/*
 * Judges a silent step by whether the volume's free space has moved between two readings:
 * confirmsStall compares each reading with the stored baseline, and distance gives their
 * difference.
 */
#include "progress/StallGate.h"

namespace qrvn {

namespace {

// |a - b| without overflow, whatever the readings.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
    // Unsigned subtraction wraps instead of overflowing: -1 and 2 give 3.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}

} // namespace

bool StallGate::confirmsStall(Clock::TimePoint now) {
    const auto reading = space ? space->availableCapacity(path) : std::nullopt;
    if (!reading) {
        baseline.reset();
        baselineAt.reset();
        return true; // no proof of disk activity
    }
    if (baseline && baselineAt) {
        if (Seconds(now - *baselineAt).count() < probeInterval)
            return false;
        const auto moved = distance(*reading, *baseline);
        baseline = reading;
        baselineAt = now;
        // Movement in either direction counts; exactly 4,194,304 bytes means no stall.
        return moved < static_cast<std::uint64_t>(movementBytes);
    }
    baseline = reading;
    baselineAt = now;
    return false;
}

} // namespace qrvn
