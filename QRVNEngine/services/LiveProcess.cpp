#include "services/LiveProcess.h"

#include "services/posix/ChildSubreaper.h"
#include "services/posix/CloseOnExecPipe.h"
#include "services/posix/SpawnDescriptors.h"
#include "support/PlatformError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qrvn {

namespace {

// The termination status of a wait status: the exit code, or the signal that ended it.
int32_t terminationStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
}

// The reapers of the programs started here (services/posix/ChildSubreaper.h), and the one
// thread that reads their reports and reaps each reaper as it ends. This process waits for no
// child but its reapers, each by its id, so a child that other code started keeps its status.
class StartedPrograms final : public ProgramReapers {
public:
    static StartedPrograms& shared() {
        // Never destroyed: a stop's thread may still ask while the statics go.
        static auto* programs = new StartedPrograms;
        return *programs;
    }

    // Enters a program started under its reaper; returns its entry's number.
    uint64_t add(const ReaperStart& start) {
        std::lock_guard lock(mutex_);
        if (!reading_) {
            reading_ = true;
            std::thread([this] { readReports(); }).detach();
        }
        reapers_[++entries_] = Reaper{start};
        wake();
        return entries_;
    }

    // Blocks until the program has ended; its termination status.
    int32_t waitForEnd(uint64_t entry) {
        std::unique_lock lock(mutex_);
        const Reaper& reaper = reapers_.at(entry);
        changed_.wait(lock, [&] { return reaper.programEnded; });
        return reaper.status;
    }

    bool hasEnded(uint64_t entry) const {
        std::lock_guard lock(mutex_);
        return reapers_.at(entry).programEnded;
    }

    // Sends one request to the program's reaper while it lives.
    void request(uint64_t entry, unsigned char request) const {
        std::lock_guard lock(mutex_);
        send(reapers_.at(entry), request);
    }

    // The program's LiveProcess is gone: its entry goes once its reaper has ended.
    void release(uint64_t entry) {
        std::lock_guard lock(mutex_);
        auto it = reapers_.find(entry);
        if (it == reapers_.end())
            return;
        it->second.held = false;
        if (it->second.reaperEnded)
            reapers_.erase(it);
    }

    std::optional<bool> treeRuns(int32_t leader) const override {
        std::lock_guard lock(mutex_);
        const Reaper* reaper = find(leader);
        return reaper ? std::optional(!reaper->reaperEnded) : std::nullopt;
    }

    bool signalTree(int32_t leader, int signal) const override {
        std::lock_guard lock(mutex_);
        const Reaper* reaper = find(leader);
        if (!reaper)
            return false;
        send(*reaper, static_cast<unsigned char>(signalTreeRequest | signal));
        return true;
    }

private:
    StartedPrograms() {
        if (openCloseOnExecPipe(wake_, true) != 0)
            throw PlatformError::fromErrno(errno, "pipe");
    }

    struct Reaper {
        ReaperStart start;
        bool programEnded = false;
        int32_t status = 0;
        bool reaperEnded = false;
        bool held = true; // by the program's LiveProcess
    };

    // The newest entry of the program `leader` (an id is reused only once its program is
    // reaped, so an older entry has ended).
    const Reaper* find(int32_t leader) const {
        for (auto it = reapers_.rbegin(); it != reapers_.rend(); ++it)
            if (it->second.start.program == leader)
                return &it->second;
        return nullptr;
    }

    static void send(const Reaper& reaper, unsigned char request) {
        if (!reaper.reaperEnded)
            sendReaperRequest(reaper.start.requests, request);
    }

    void wake() {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }

    // Reads the reports of every reaper, for the life of the process.
    [[noreturn]] void readReports() {
        std::vector<pollfd> fds;
        std::vector<uint64_t> entries;
        for (;;) {
            fds.assign(1, {wake_[0], POLLIN, 0});
            entries.assign(1, 0);
            {
                std::lock_guard lock(mutex_);
                for (const auto& [entry, reaper] : reapers_)
                    if (!reaper.reaperEnded) {
                        fds.push_back({reaper.start.reports, POLLIN, 0});
                        entries.push_back(entry);
                    }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents) {
                char drained[64];
                while (::read(wake_[0], drained, sizeof drained) > 0) {
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents)
                    readReport(entries[i], fds[i].fd);
        }
    }

    void readReport(uint64_t entry, int fd) {
        ReaperReport report;
        ssize_t length = 0;
        while ((length = ::read(fd, &report, sizeof report)) < 0 && errno == EINTR) {
        }
        if (length == sizeof report) {
            if (report.kind != ReaperReport::ended)
                return;
            std::lock_guard lock(mutex_);
            auto& reaper = reapers_.at(entry);
            reaper.programEnded = true;
            reaper.status = terminationStatus(report.value);
            changed_.notify_all();
            return;
        }
        // The end of the reports: the reaper has ended, or ends now.
        pid_t reaperId = 0;
        {
            std::lock_guard lock(mutex_);
            reaperId = reapers_.at(entry).start.reaper;
        }
        int status = 0;
        while (::waitpid(reaperId, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(mutex_);
        auto it = reapers_.find(entry);
        auto& reaper = it->second;
        reaper.reaperEnded = true;
        if (!reaper.programEnded) { // the reaper was killed: its own end is all there is to tell
            reaper.programEnded = true;
            reaper.status = terminationStatus(status);
        }
        ::close(reaper.start.reports);
        ::close(reaper.start.requests);
        if (!reaper.held)
            reapers_.erase(it);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_; // a program or a reaper ended
    bool reading_ = false;
    uint64_t entries_ = 0;
    std::map<uint64_t, Reaper> reapers_;
    int wake_[2] = {-1, -1};
};

} // namespace

std::shared_ptr<const ProgramReapers> reapersOfStartedPrograms() {
    return std::shared_ptr<const ProgramReapers>(std::shared_ptr<void>(),
                                                 &StartedPrograms::shared());
}

std::shared_ptr<LiveProcess> LiveProcess::launch(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const std::optional<Environment>& environment,
                                                 int stdoutFd, int stderrFd) {
    std::vector<std::string> argvStore;
    argvStore.push_back(executable);
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    std::vector<char*> envp;
    if (environment) {
        for (const auto& [k, v] : *environment)
            envStore.push_back(k + "=" + v);
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    char* const* const environmentToPass = environment ? envp.data() : environ;

    if (programsHaveReapers()) {
        const ReaperStart started = startUnderReaper(executable.c_str(), argv.data(),
                                                     environmentToPass, stdoutFd, stderrFd);
        return std::shared_ptr<LiveProcess>(
            new LiveProcess(started.program, StartedPrograms::shared().add(started)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    const short descriptorFlags = limitInheritedDescriptors(actions);

    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    setProgramSpawnAttributes(attrs, descriptorFlags);

    pid_t pid = 0;
    const int rc =
        posix_spawn(&pid, executable.c_str(), &actions, &attrs, argv.data(), environmentToPass);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    if (rc != 0)
        throw PlatformError::fromErrno(rc, executable);
    return std::shared_ptr<LiveProcess>(new LiveProcess(pid, std::nullopt));
}

LiveProcess::~LiveProcess() {
    if (reaperEntry_) {
        StartedPrograms::shared().release(*reaperEntry_);
        return;
    }
    // Never leave a zombie behind that can be reaped now.
    std::lock_guard lock(mutex_);
    if (!reaped_) {
        int status = 0;
        waitpid(pid_, &status, WNOHANG);
    }
}

int32_t LiveProcess::waitUntilExit() {
    if (reaperEntry_)
        return StartedPrograms::shared().waitForEnd(*reaperEntry_);
    {
        std::lock_guard lock(mutex_);
        if (reaped_)
            return status_;
    }
    // Wait without reaping, so that no signal can reach a reused process id.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = terminationStatus(status);
    return status_;
}

bool LiveProcess::isRunning() const {
    if (reaperEntry_)
        return !StartedPrograms::shared().hasEnded(*reaperEntry_);
    std::lock_guard lock(mutex_);
    if (reaped_)
        return false;
    siginfo_t info{};
    info.si_pid = 0;
    // An ended program that is not reaped yet no longer runs.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
        return false;
    return true;
}

void LiveProcess::signal(int sig) {
    if (reaperEntry_) {
        // The reaper knows whether the group's id is still the program's.
        StartedPrograms::shared().request(*reaperEntry_,
                                          static_cast<unsigned char>(signalGroupRequest | sig));
        return;
    }
    // The group outlives its leader while a member runs, and its id is not reused meanwhile.
    std::lock_guard lock(mutex_);
    if (::kill(-pid_, sig) != 0 && !reaped_)
        ::kill(pid_, sig);
}

void LiveProcess::interrupt() {
    signal(SIGINT);
}
void LiveProcess::terminate() {
    signal(SIGTERM);
}
void LiveProcess::kill() {
    signal(SIGKILL);
}

CancelSignal::CancelSignal() {
    if (openCloseOnExecPipe(fds_, true) != 0)
        throw PlatformError::fromErrno(errno, "pipe");
}

CancelSignal::~CancelSignal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void CancelSignal::fire() {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(fds_[1], &b, 1);
}

bool readChunks(int fd, const CancelSignal& cancel,
                const std::function<void(std::string_view)>& onBytes) {
    std::vector<char> buffer(65536); // a whole pipe's worth at a time
    return readChunks(
        fd, cancel, [&] { return std::span<char>(buffer); }, onBytes);
}

bool readChunks(int fd, const CancelSignal& cancel, const std::function<std::span<char>()>& room,
                const std::function<void(std::string_view)>& onBytes) {
    // Reads of what is already buffered once the signal fires: a pipe holds 64 KiB by default,
    // so 16 reads take a full one even in small pieces, and a writer that keeps going cannot
    // hold the reader.
    constexpr int kReadsAfterCancel = 16;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents & POLLIN) {
            // What the program wrote before the signal still counts: take the bytes already in
            // the pipe (a bounded number of reads, none waiting), then stop.
            for (int reads = 0; reads < kReadsAfterCancel; ++reads) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN))
                    break;
                const std::span<char> buffer = room();
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                onBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            }
            return false;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const std::span<char> buffer = room();
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return false;
            }
            if (n == 0)
                return true;
            onBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
    }
}

} // namespace qrvn
