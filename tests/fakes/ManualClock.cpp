/*
 * Keeps a virtual time that the test moves and lets threads sleep against it. A sleeper records
 * its deadline and waits on the condition variable; advancing notifies it, and it removes its own
 * entry on waking. One mutex guards the time and the deadlines, and the wait helpers watch the
 * same condition variable, so each change to either must notify.
 */
#include "fakes/ManualClock.h"

namespace qrvn::test {

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto deadline = now_ + std::chrono::duration_cast<TimePoint::duration>(duration);
    auto entry = deadlines_.insert(deadline);
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    // Erasing by iterator removes this sleeper's entry alone, even when others share its deadline.
    deadlines_.erase(entry);
    changed_.notify_all();
    return reached;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<TimePoint::duration>(by);
    changed_.notify_all();
}

bool ManualClock::waitForSleepers(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pendingLocked() >= count; });
}

bool ManualClock::waitForSleeperDueIn(double seconds, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        const auto due = now_ + std::chrono::duration_cast<TimePoint::duration>(Seconds(seconds));
        const auto slack = std::chrono::milliseconds(1);
        auto first = deadlines_.lower_bound(due - slack);
        return first != deadlines_.end() && *first <= due + slack;
    });
}

int ManualClock::pendingLocked() const {
    // A deadline equal to now counts as reached, hence upper_bound.
    return static_cast<int>(std::distance(deadlines_.upper_bound(now_), deadlines_.end()));
}

int ManualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return pendingLocked();
}

double ManualClock::advanceInSteps(double total, double step, std::chrono::milliseconds idle) {
    double advanced = 0;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, which would
    // otherwise allow an eleventh for a total of 1.0.
    while (advanced < total - 1e-9) {
        if (!waitForSleepers(1, idle))
            break;
        advance(step);
        advanced += step;
    }
    return advanced;
}

} // namespace qrvn::test
