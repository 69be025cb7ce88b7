/*
 * Stops a program and its descendants with rising signals once both a cancel and a process are
 * known, in either order. attach and cancel meet under lock_, and the one that completes the pair
 * sets stopping_ and runs the sequence, so it starts at most once. SIGINT goes out on the caller's
 * thread; the waits and later signals run on a detached thread that works on copies, so this
 * object may go away meanwhile. The process stays listed in stops_ until that thread is done.
 */
#include "services/LiveProcessCancellation.h"

#include "services/LiveProcess.h"
#include "services/ProcessTree.h"

#include <csignal>
#include <thread>

namespace qrvn {

namespace {
constexpr double kPollInterval = 0.1;

// Polls until `stopped` holds or the limit passes; true when it held.
template <class Stopped> bool waitUntil(Stopped stopped, double limitSeconds, Clock& clock) {
    const auto deadline =
        clock.now() + std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(limitSeconds));
    // The condition is tested before the deadline, so a limit of 0 still tests it once. A limit of
    // 0.1 s gives a test, one sleep and a second test.
    for (;;) {
        if (stopped())
            return true;
        if (clock.now() >= deadline)
            return false;
        clock.sleepFor(Seconds(kPollInterval));
    }
}
} // namespace

std::shared_ptr<LiveProcessCancellation>
LiveProcessCancellation::make(double grace, ProcessStops& stops, SignalDescendants signal,
                              std::shared_ptr<Clock> clock, DescendantsRunning running) {
    // A function the caller gave is kept and just the missing one is replaced. When both are
    // missing they share the one follower and what it remembers.
    if (!signal || !running) {
        // One follower per program: it remembers the tree as it was found.
        auto tree = std::make_shared<ProcessTreeFollower>(std::make_shared<SystemProcessTable>(),
                                                          reapersOfStartedPrograms());
        if (!signal)
            signal = [tree](int32_t pid, int sig) {
                // The follower gets two senders, one for a single process and one for a whole
                // group, which kill takes as a negative id.
                tree->signal(
                    pid, sig, [](int32_t p, int s) { ::kill(p, s); },
                    [](int32_t group, int s) { ::kill(-group, s); });
            };
        if (!running)
            running = [tree](int32_t pid) { return tree->runs(pid); };
    }
    return std::shared_ptr<LiveProcessCancellation>(new LiveProcessCancellation(
        grace, stops, std::move(signal), std::move(clock), std::move(running)));
}

LiveProcessCancellation::LiveProcessCancellation(double grace, ProcessStops& stops,
                                                 SignalDescendants signal,
                                                 std::shared_ptr<Clock> clock,
                                                 DescendantsRunning running)
    : grace_(grace), stops_(stops), signalDescendants_(std::move(signal)), clock_(std::move(clock)),
      descendantsRunning_(std::move(running)) {}

void LiveProcessCancellation::attach(std::shared_ptr<StoppableProcess> process) {
    std::unique_lock lock(lock_);
    process_ = process;
    if (canceled_ && !stopping_) {
        stopping_ = true;
        // Released first, so that signalling and the functions given to make do not run while
        // lock_ is held.
        lock.unlock();
        runStopSequence(process);
    }
}

void LiveProcessCancellation::cancel() {
    std::unique_lock lock(lock_);
    // With no process yet, this flag makes a later attach start the stop.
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
    return waitUntil([&] { return !process.isRunning(); }, limitSeconds, clock);
}

void LiveProcessCancellation::runStopSequence(const std::shared_ptr<StoppableProcess>& process) {
    const int32_t pid = process->processIdentifier();
    // The program may have ended while what it started in its tree still runs.
    if (!process->isRunning() && !descendantsRunning_(pid))
        return;
    // The thread below keeps a reference to stops_, not a copy, so the registry must outlive it.
    stops_.add(process);
    // Descendants come first: the interrupt may end the program, and its children then get another
    // parent and are harder to trace from pid.
    signalDescendants_(pid, SIGINT);
    process->interrupt();

    // The waits run on their own thread and never block the caller of cancel().
    std::thread([process, pid, clock = clock_, &stops = stops_, grace = grace_,
                 signal = signalDescendants_, running = descendantsRunning_] {
        auto treeEnded = [&] { return !process->isRunning() && !running(pid); };
        if (!waitUntil(treeEnded, grace, *clock)) {
            signal(pid, SIGTERM);
            process->terminate();
            // SIGKILL, then again every poll to what the tree forked meanwhile, a bounded number
            // of times.
            bool ended = waitUntil(treeEnded, killAfterTerminate, *clock);
            // With a grace of 5 s, SIGTERM goes out at about 5 s, the first SIGKILL at 7 s and the
            // tenth at 7.9 s; at about 8 s the thread gives up.
            for (int round = 0; !ended && round < killRounds; ++round) {
                signal(pid, SIGKILL);
                process->kill();
                ended = waitUntil(treeEnded, kPollInterval, *clock);
            }
        }
        stops.remove(process.get());
    }).detach();
}

} // namespace qrvn
