#pragma once
// A child program started with posix_spawn: the null device as standard input, its own
// process group, default signal handling, and no inherited descriptors beyond 0-2. Where the
// system has a child subreaper (Linux), it starts under a reaper of its own that adopts and
// reaps what it leaves behind (services/posix/ChildSubreaper.h); elsewhere it is this
// process's child.

#include "services/ProcessCancellation.h"
#include "services/ProcessRunning.h"
#include "services/ProcessTree.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

class LiveProcess final : public StoppableProcess {
public:
    // Starts the program with the given descriptors as its standard output and error.
    // Throws PlatformError when it cannot be started.
    static std::shared_ptr<LiveProcess> launch(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::optional<Environment>& environment,
                                               int stdoutFd, int stderrFd);
    ~LiveProcess() override;

    // The signals go to the program's whole process group, which it leads (through its reaper,
    // which knows when the group's id is no longer the program's).
    void interrupt() override;
    void terminate() override;
    void kill() override;
    bool isRunning() const override;
    int32_t processIdentifier() const override { return pid_; }

    // Blocks until the program has ended and returns its termination status (the exit code,
    // or the signal number for a program ended by a signal). Call from one thread only.
    int32_t waitUntilExit();

private:
    LiveProcess(int pid, std::optional<uint64_t> reaperEntry)
        : pid_(pid), reaperEntry_(reaperEntry) {}
    void signal(int sig);

    const int pid_;
    const std::optional<uint64_t> reaperEntry_; // among the reapers; none for a direct child
    // A direct child's state.
    mutable std::mutex mutex_;
    bool reaped_ = false;
    int32_t status_ = 0;
};

// The reapers of the programs started here (one object for the whole process).
std::shared_ptr<const ProgramReapers> reapersOfStartedPrograms();

// A pipe whose reading end is polled together with a cancel signal.
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;
    void fire();
    int fd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

// Reads `fd` until end of file, handing each chunk to `onBytes`. Returns false when the
// cancel signal fired first or reading failed; bytes already in the pipe when the signal fires
// are still handed over (a bounded number of reads, none waiting).
bool readChunks(int fd, const CancelSignal& cancel,
                const std::function<void(std::string_view)>& onBytes);
// The same, reading each chunk into the room `room` gives (for a reader that keeps the bytes).
bool readChunks(int fd, const CancelSignal& cancel, const std::function<std::span<char>()>& room,
                const std::function<void(std::string_view)>& onBytes);

} // namespace qrvn
