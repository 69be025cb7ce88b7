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

// The programs started here whose LiveProcess lives, with their start times where orphans are
// adopted. The lock is held from a program's start until it is entered, and while a program or
// an orphan is reaped, so a program's own waiter always sees its end.
//
// An adopted orphan is a child of this process that is no program started here and not yet
// reaped, and stands outside this process's own group: every child this program makes outside
// its group is started here, and what other code forks keeps the group (so a child that other
// code waits for is never reaped here).
class StartedPrograms final : public OrphanAdoption {
public:
    static StartedPrograms& shared() {
        // Never destroyed: a stop's thread may still ask while the statics go.
        static auto* programs = new StartedPrograms;
        return *programs;
    }

    // Starts a program with `start` (its id, or 0) and enters it; returns its entry's number.
    template <class Start> uint64_t launch(Start start) {
        const bool adopting = adoptOrphanedDescendants();
        std::lock_guard lock(mutex_);
        if (adopting && !reaping_) {
            reaping_ = true;
            std::thread([this] { reapOrphans(); }).detach();
        }
        const pid_t pid = start();
        if (pid <= 0)
            return 0;
        started_[++entries_] = {pid,
                                adopting ? SystemProcessTable::startTimeOf(pid) : std::nullopt};
        children_.notify_all();
        return entries_;
    }

    // Runs `reap` (the program's own waitpid) under the lock; the entry stays while the
    // program's LiveProcess lives, and its orphans still count for it.
    template <class Reap> void reaped(uint64_t entry, Reap reap) {
        std::lock_guard lock(mutex_);
        reap();
        if (const auto it = started_.find(entry); it != started_.end())
            it->second.reaped = true;
    }

    // Runs `reap` (a last waitpid without waiting) and forgets the program.
    template <class Reap> void forget(uint64_t entry, Reap reap) {
        std::lock_guard lock(mutex_);
        reap();
        started_.erase(entry);
    }

    std::set<int32_t> adoptedFrom(int32_t leader,
                                  const std::vector<ProcessTableEntry>& table) const override {
        std::set<int32_t> adopted;
        const pid_t self = ::getpid();
        std::lock_guard lock(mutex_);
        std::optional<uint64_t> leaderStarted;
        std::set<int32_t> groups; // of the programs held here
        for (const auto& [number, program] : started_) {
            groups.insert(program.pid);
            if (program.pid == leader && program.started)
                leaderStarted =
                    std::min(program.started.value(), leaderStarted.value_or(*program.started));
        }
        if (!leaderStarted)
            return adopted; // not started here, or orphans are not adopted
        for (const auto& entry : table) {
            if (entry.parentPid != self || !isOrphan(entry.pid))
                continue;
            if (entry.zombie) {
                reap(entry.pid);
                continue;
            }
            // A member of a program's group is that program's; any other orphan that began
            // after the program may be its (with several at once, it counts for each).
            if (groups.count(entry.groupId) ? entry.groupId == leader
                                            : entry.startTime >= *leaderStarted)
                adopted.insert(entry.pid);
        }
        return adopted;
    }

private:
    struct Program {
        pid_t pid = 0;
        std::optional<uint64_t> started;
        bool reaped = false;
    };

    // Whether the child `pid` is an adopted orphan. getpgid answers for an ended child as well.
    bool isOrphan(pid_t pid) const {
        for (const auto& [number, program] : started_)
            if (program.pid == pid && !program.reaped)
                return false;
        const pid_t group = ::getpgid(pid);
        return group > 0 && group != ::getpgrp();
    }

    // Reaps `pid` when it is an ended orphan; true when it was.
    bool reap(pid_t pid) const {
        siginfo_t info{};
        return pid > 0 && isOrphan(pid) &&
               ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid && ::waitpid(pid, nullptr, WNOHANG) == pid;
    }

    // The reaper of ended orphans, for the life of the process: a fast-forking tree leaves one
    // with every fork. It waits for any child to end without reaping it; an orphan it reaps,
    // another child it leaves to its own waiter, looking again 10 ms later (orphans behind such
    // a child are reaped at a stop's next look meanwhile).
    [[noreturn]] void reapOrphans() {
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
                const int error = errno;
                std::unique_lock lock(mutex_);
                if (error == ECHILD) // no child now: wait for the next start
                    children_.wait_for(lock, std::chrono::seconds(1));
                continue;
            }
            std::unique_lock lock(mutex_);
            if (reap(info.si_pid))
                continue;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable children_; // a program started
    bool reaping_ = false;
    uint64_t entries_ = 0;
    std::map<uint64_t, Program> started_;
};

} // namespace

std::shared_ptr<const OrphanAdoption> orphansOfStartedPrograms() {
    return std::shared_ptr<const OrphanAdoption>(std::shared_ptr<void>(),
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    const short descriptorFlags = limitInheritedDescriptors(actions);

    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attrs, &all);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setpgroup(&attrs, 0);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                         POSIX_SPAWN_SETPGROUP | descriptorFlags);

    pid_t pid = 0;
    int rc = 0;
    const uint64_t entry = StartedPrograms::shared().launch([&] {
        rc = posix_spawn(&pid, executable.c_str(), &actions, &attrs, argv.data(),
                         environment ? envp.data() : environ);
        return rc == 0 ? pid : pid_t{0};
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    if (rc != 0)
        throw PlatformError::fromErrno(rc, executable);
    return std::shared_ptr<LiveProcess>(new LiveProcess(pid, entry));
}

LiveProcess::~LiveProcess() {
    std::lock_guard lock(mutex_);
    // Never leave a zombie behind: reap when it has ended; one that ends later is reaped like an
    // orphan where orphans are adopted.
    StartedPrograms::shared().forget(entry_, [this] {
        if (!reaped_) {
            int status = 0;
            waitpid(pid_, &status, WNOHANG);
        }
    });
}

int32_t LiveProcess::waitUntilExit() {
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
    StartedPrograms::shared().reaped(entry_, [&] {
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    });
    reaped_ = true;
    status_ = WIFEXITED(status)     ? WEXITSTATUS(status)
              : WIFSIGNALED(status) ? WTERMSIG(status)
                                    : status;
    return status_;
}

bool LiveProcess::isRunning() const {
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
