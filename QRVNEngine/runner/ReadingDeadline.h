#pragma once
// A time limit on reading a program's output: once `limit` has passed on the clock, `expire`
// runs once (it ends the reading, which stops the program's tree). Dismissed, without running
// `expire`, when the object goes away first.

#include "support/Clock.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace qrvn {

class ReadingDeadline {
public:
    ReadingDeadline(std::shared_ptr<Clock> clock, Seconds limit, std::function<void()> expire)
        : thread_(
              [clock = std::move(clock), limit, expire = std::move(expire)](std::stop_token stop) {
                  if (clock->sleepFor(limit, stop) && !stop.stop_requested())
                      expire();
              }) {}
    ReadingDeadline(const ReadingDeadline&) = delete;
    ReadingDeadline& operator=(const ReadingDeadline&) = delete;
    // Asks the waiting thread to stop and joins it: `expire` never runs after this returns.
    ~ReadingDeadline() = default;

private:
    std::jthread thread_;
};

} // namespace qrvn
