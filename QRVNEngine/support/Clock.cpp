#include "support/Clock.h"

#include <condition_variable>
#include <mutex>

namespace qrvn {

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

bool SystemClock::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // wait_until with a stop token wakes on a stop request as well as at the deadline.
    return !cv.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

} // namespace qrvn
