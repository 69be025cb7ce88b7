#pragma once
// Time as the engine sees it. Every wait of the engine goes through a Clock so that tests can
// run the timing rules on a virtual clock.

#include <chrono>
#include <memory>
#include <stop_token>

namespace qrvn {

using Seconds = std::chrono::duration<double>;

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Sleeps for the duration; returns false when the stop token ended the sleep early.
    virtual bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop = {}) = 0;

    bool sleepFor(Seconds seconds, std::stop_token stop = {}) {
        return sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(seconds),
                        std::move(stop));
    }

    // The real monotonic clock, shared by the whole application.
    static std::shared_ptr<Clock> system();
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    using Clock::sleepFor;
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop = {}) override;
};

} // namespace qrvn
