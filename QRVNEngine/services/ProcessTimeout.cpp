#include "services/ProcessTimeout.h"
#include "support/Text.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessTree.h"

#include <algorithm>
#include <thread>

namespace qrvn {

TimedRunResult runProcessWithTimeout(ProcessRunning& runner, const std::string& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::optional<Environment>& environment,
                                     double timeLimitSeconds, std::shared_ptr<Clock> clock,
                                     std::size_t outputLimit) {
    // Both deadlines count from the call: starting the program, and the stop's first look at the
    // process table, may take a while on a busy machine.
    const auto after = [](double seconds) {
        return std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(seconds));
    };
    const auto limitPasses = clock->now() + after(timeLimitSeconds);
    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    auto stream = runner.streamLines(executable, arguments, environment, cancellation);
    OnceLatch latch;

    const auto sleepUntil = [&clock](Clock::TimePoint deadline, std::stop_token stop) {
        return clock->sleepFor(std::max(deadline - clock->now(), Clock::TimePoint::duration{}),
                               std::move(stop));
    };
    std::jthread timer([&](std::stop_token stop) {
        if (!sleepUntil(limitPasses, stop) || stop.stop_requested())
            return;
        {
            std::lock_guard lock(latch.lock);
            if (!latch.done)
                latch.done = true;
        }
        cancellation->cancel();
        // The stop sequence ends in SIGKILL; a process that left the tree may still hold the
        // output open, so the reading stops a second after the kill whatever happens.
        if (sleepUntil(limitPasses +
                           after(cancellation->grace() +
                                 LiveProcessCancellation::killAfterTerminate + readingAfterKill),
                       stop))
            stream.cancel();
    });

    std::vector<std::string> lines;
    std::size_t kept = 0;
    bool full = false;
    std::optional<int32_t> exitStatus;
    while (auto event = stream.next()) {
        if (auto line = event->as<ProcessStreamEvent::Line>()) {
            full = full || kept + line->text.size() > outputLimit;
            if (!full) {
                kept += line->text.size() + 1;
                lines.push_back(line->text);
            }
        } else if (auto exited = event->as<ProcessStreamEvent::Exited>()) {
            exitStatus = exited->code;
        } else {
            timer.request_stop();
            return TimedRunResult{-1, "", false};
        }
    }

    timer.request_stop();
    timer.join();
    std::lock_guard lock(latch.lock);
    if (latch.done)
        return TimedRunResult{-1, joined(lines, "\n"), false};
    latch.done = true;
    if (exitStatus)
        return TimedRunResult{*exitStatus, joined(lines, "\n"), true};
    return TimedRunResult{-1, joined(lines, "\n"), false};
}

} // namespace qrvn
