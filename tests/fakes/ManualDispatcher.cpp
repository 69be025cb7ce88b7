/*
 * Queues work under a key of due time and posting number, and runs it on the thread that calls
 * runDue or advance. Both take one item at a time through takeDue, which holds the lock only while
 * it removes the item. Time comes from the shared ManualClock, so moving that clock makes work due
 * but does not run it.
 */
#include "fakes/ManualDispatcher.h"

#include <optional>

namespace qrvn::test {

ManualDispatcher::ManualDispatcher(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

void ManualDispatcher::post(std::function<void()> work) {
    postAfter(std::chrono::nanoseconds(0), std::move(work));
}

void ManualDispatcher::postAfter(std::chrono::nanoseconds delay, std::function<void()> work) {
    const auto due = clock_->now() + std::chrono::duration_cast<Clock::TimePoint::duration>(
                                         std::max(delay, std::chrono::nanoseconds(0)));
    std::lock_guard lock(mutex_);
    // The number breaks ties: two items due at the same instant run in the order they were posted.
    queue_.emplace(std::pair(due, nextOrder_++), std::move(work));
}

std::function<void()> ManualDispatcher::takeDue(Clock::TimePoint until) {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.first > until)
        return {};
    auto work = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    return work;
}

std::optional<Clock::TimePoint> ManualDispatcher::earliestDue() const {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    return queue_.begin()->first.first;
}

std::size_t ManualDispatcher::runDue() {
    std::size_t ran = 0;
    // The clock is read again for each item, since work may move it. An empty function means
    // nothing is due.
    while (auto work = takeDue(clock_->now())) {
        work(); // run outside the lock: work may post more
        ++ran;
    }
    return ran;
}

void ManualDispatcher::advance(double seconds) {
    const auto target = clock_->now() + std::chrono::duration_cast<Clock::TimePoint::duration>(
                                            Seconds(std::max(seconds, 0.0)));
    runDue();
    while (const auto due = earliestDue()) {
        if (*due > target)
            break;
        if (*due > clock_->now())
            clock_->advance(
                std::chrono::duration_cast<std::chrono::nanoseconds>(*due - clock_->now()));
        runDue();
    }
    // Work may have moved the clock past the target already; it is never moved back.
    if (target > clock_->now())
        clock_->advance(
            std::chrono::duration_cast<std::chrono::nanoseconds>(target - clock_->now()));
    runDue();
}

std::size_t ManualDispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace qrvn::test
