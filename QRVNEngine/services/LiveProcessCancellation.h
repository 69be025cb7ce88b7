#pragma once
// Watches one started program and stops it with its descendants: SIGINT to the descendants
// outside its process group, then to the program; SIGTERM when it still runs after the grace
// period; its registration in ProcessStops ends 2.0 s after that. No stronger signal follows.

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
    using InterruptDescendants = std::function<void(int32_t)>;

    static std::shared_ptr<LiveProcessCancellation>
    make(double grace = 5.0, ProcessStops& stops = ProcessStops::shared(),
         InterruptDescendants interruptDescendants = nullptr,
         std::shared_ptr<Clock> clock = Clock::system());

    // Remembers the started program; when a cancel came first, stops it at once.
    void attach(std::shared_ptr<StoppableProcess> process);
    // Begins the stop sequence, once.
    void cancel() override;

    double grace() const { return grace_; }

    // Polls until the program stops or the limit passes; true when it stopped.
    static bool waitForExit(StoppableProcess& process, double limitSeconds, Clock& clock);

private:
    LiveProcessCancellation(double grace, ProcessStops& stops, InterruptDescendants interrupt,
                            std::shared_ptr<Clock> clock);
    void runStopSequence(const std::shared_ptr<StoppableProcess>& process);

    const double grace_;
    ProcessStops& stops_;
    const InterruptDescendants interruptDescendants_;
    const std::shared_ptr<Clock> clock_;

    std::mutex lock_;
    std::shared_ptr<StoppableProcess> process_;
    bool canceled_ = false;
    bool stopping_ = false;
};

} // namespace qrvn
