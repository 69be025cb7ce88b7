#pragma once
// A virtual clock for tests: time moves only when the test advances it.

#include "support/Clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace qrvn::test {

class ManualClock final : public Clock {
public:
    TimePoint now() const override;
    using Clock::sleepFor;
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop = {}) override;

    void advance(std::chrono::nanoseconds by);
    void advance(double seconds) {
        advance(std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds)));
    }
    // Waits (in real time, at most `timeout`) until at least `count` threads sleep on the clock
    // with a deadline still ahead (threads woken by an advance no longer count).
    bool waitForSleepers(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits (in real time, at most `timeout`) until a thread sleeps on the clock with its
    // deadline `seconds` after now (within a millisecond).
    bool waitForSleeperDueIn(double seconds,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int sleepers() const;
    // Advances in steps of `step`, each once a sleeper waits, until `total` has passed or no
    // sleeper turns up within `idle` of real time. Returns the virtual time advanced.
    double advanceInSteps(double total, double step,
                          std::chrono::milliseconds idle = std::chrono::milliseconds(500));

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    TimePoint now_{std::chrono::hours(1000)};
    std::multiset<TimePoint> deadlines_; // of threads asleep on the clock
    int pendingLocked() const;
};

} // namespace qrvn::test
