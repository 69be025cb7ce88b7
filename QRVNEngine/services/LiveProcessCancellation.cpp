#include "services/LiveProcessCancellation.h"

#include "services/ProcessTree.h"

#include <thread>

namespace qrvn {

namespace {
constexpr double kPollInterval = 0.1;
constexpr double kAfterTerminate = 2.0;
} // namespace

std::shared_ptr<LiveProcessCancellation>
LiveProcessCancellation::make(double grace, ProcessStops& stops, InterruptDescendants interrupt,
                              std::shared_ptr<Clock> clock) {
    if (!interrupt)
        interrupt = [](int32_t pid) { interruptProcessTree(pid); };
    return std::shared_ptr<LiveProcessCancellation>(
        new LiveProcessCancellation(grace, stops, std::move(interrupt), std::move(clock)));
}

LiveProcessCancellation::LiveProcessCancellation(double grace, ProcessStops& stops,
                                                 InterruptDescendants interrupt,
                                                 std::shared_ptr<Clock> clock)
    : grace_(grace), stops_(stops), interruptDescendants_(std::move(interrupt)),
      clock_(std::move(clock)) {}

void LiveProcessCancellation::attach(std::shared_ptr<StoppableProcess> process) {
    std::unique_lock lock(lock_);
    process_ = process;
    if (canceled_ && !stopping_) {
        stopping_ = true;
        lock.unlock();
        runStopSequence(process);
    }
}

void LiveProcessCancellation::cancel() {
    std::unique_lock lock(lock_);
    canceled_ = true;
    if (!stopping_ && process_) {
        stopping_ = true;
        auto process = process_;
        lock.unlock();
        runStopSequence(process);
    }
}

bool LiveProcessCancellation::waitForExit(StoppableProcess& process, double limitSeconds,
                                          Clock& clock) {
    const auto deadline =
        clock.now() + std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(limitSeconds));
    for (;;) {
        if (!process.isRunning())
            return true;
        if (clock.now() >= deadline)
            return false;
        clock.sleepFor(Seconds(kPollInterval));
    }
}

void LiveProcessCancellation::runStopSequence(const std::shared_ptr<StoppableProcess>& process) {
    if (!process->isRunning())
        return;
    stops_.add(process);
    interruptDescendants_(process->processIdentifier());
    process->interrupt();

    // The waits run on their own thread and never block the caller of cancel().
    std::thread([process, clock = clock_, &stops = stops_, grace = grace_] {
        if (!waitForExit(*process, grace, *clock)) {
            process->terminate();
            waitForExit(*process, kAfterTerminate, *clock);
        }
        stops.remove(process.get());
    }).detach();
}

} // namespace qrvn
