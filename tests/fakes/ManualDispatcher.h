#pragma once
// The user-interface thread for tests: work posted to it waits in a queue until the test runs
// it, and delayed work falls due on a ManualClock. Posting is safe from any thread; running
// happens on the test's thread.
//
//   auto clock = std::make_shared<test::ManualClock>();
//   test::ManualDispatcher main(clock);
//   main.postAfter(1s, work);
//   main.advance(1.0); // moves the clock and runs the work at its due time

#include "fakes/ManualClock.h"
#include "support/MainDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qrvn::test {

class ManualDispatcher final : public MainDispatcher {
public:
    explicit ManualDispatcher(std::shared_ptr<ManualClock> clock);

    void post(std::function<void()> work) override;
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;

    // Runs the work due by the clock's now, in order of due time and then of posting, including
    // work that falls due meanwhile. Returns how many ran.
    std::size_t runDue();
    // Moves the clock forward by `seconds`, stopping at each due time on the way to run the work
    // due then, and ends with runDue().
    void advance(double seconds);
    // Work waiting, due or not.
    std::size_t pending() const;

    ManualClock& clock() { return *clock_; }

private:
    std::shared_ptr<ManualClock> clock_;
    mutable std::mutex mutex_;
    // By due time, then posting order.
    std::multimap<std::pair<Clock::TimePoint, std::uint64_t>, std::function<void()>> queue_;
    std::uint64_t nextOrder_ = 0;

    // The earliest work due by `until`, taken out of the queue.
    std::function<void()> takeDue(Clock::TimePoint until);
    std::optional<Clock::TimePoint> earliestDue() const;
};

} // namespace qrvn::test
