#include "services/LiveProcess.h"

#include "services/posix/CloseOnExecPipe.h"
#include "services/posix/SpawnDescriptors.h"
#include "support/PlatformError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qrvn {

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
    int rc = posix_spawn(&pid, executable.c_str(), &actions, &attrs, argv.data(),
                         environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    if (rc != 0)
        throw PlatformError::fromErrno(rc, executable);
    return std::shared_ptr<LiveProcess>(new LiveProcess(pid));
}

LiveProcess::~LiveProcess() {
    std::lock_guard lock(mutex_);
    if (!reaped_) {
        // Never leave a zombie behind: reap when it has ended, or leave it to init.
        int status = 0;
        waitpid(pid_, &status, WNOHANG);
    }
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
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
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
