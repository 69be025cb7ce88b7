#pragma once
// Watches one started program and stops it with the tree it started: SIGINT to the descendants
// outside its process group (children before grandchildren), then to its group (the program
// included); SIGTERM the same way when anything of the tree still runs after the grace period;
// SIGKILL to whatever still runs 2.0 s after that, with the process groups the tree alone makes
// up as wholes, repeated every 0.1 s while anything of the tree runs (it may be forking),
// `killRounds` times in all. A process seen in the tree stays in it when its parent ends. A
// program under a reaper of its own (Linux) is signalled through it: its tree is everything below
// the reaper, and SIGKILL freezes it first (services/posix/ChildSubreaper.h).

#include "services/ProcessCancellation.h"
#include "services/ProcessStops.h"
#include "support/Clock.h"

#include <functional>
#include <memory>
#include <mutex>

namespace qrvn {

class LiveProcessCancellation final : public ProcessCancellation,
                                      public std::enable_shared_from_this<LiveProcessCancellation> {
public:
    // Sends a signal to the program's descendants outside its group (the program's id given).
    using SignalDescendants = std::function<void(int32_t, int)>;
    // Whether a process of the program's tree, other than the program, still runs.
    using DescendantsRunning = std::function<bool(int32_t)>;

    static std::shared_ptr<LiveProcessCancellation>
    make(double grace = 5.0, ProcessStops& stops = ProcessStops::shared(),
         SignalDescendants signalDescendants = nullptr,
         std::shared_ptr<Clock> clock = Clock::system(),
         DescendantsRunning descendantsRunning = nullptr);

    // How long after the termination signal the tree gets SIGKILL.
    static constexpr double killAfterTerminate = 2.0;
    // How many times SIGKILL is sent at most, 0.1 s apart, to a tree that keeps running.
    static constexpr int killRounds = 10;

    // Remembers the started program; when a cancel came first, stops it at once.
    void attach(std::shared_ptr<StoppableProcess> process);
    // Begins the stop sequence, once.
    void cancel() override;

    double grace() const { return grace_; }

    // Polls until the program stops or the limit passes; true when it stopped.
    static bool waitForExit(StoppableProcess& process, double limitSeconds, Clock& clock);

private:
    LiveProcessCancellation(double grace, ProcessStops& stops, SignalDescendants signal,
                            std::shared_ptr<Clock> clock, DescendantsRunning running);
    void runStopSequence(const std::shared_ptr<StoppableProcess>& process);

    const double grace_;
    ProcessStops& stops_;
    const SignalDescendants signalDescendants_;
    const std::shared_ptr<Clock> clock_;
    const DescendantsRunning descendantsRunning_;

    std::mutex lock_;
    std::shared_ptr<StoppableProcess> process_;
    bool canceled_ = false;
    bool stopping_ = false;
};

} // namespace qrvn
