#include "services/posix/ChildSubreaper.h"

#include "services/ProcessTree.h"
#include "services/posix/CloseOnExecPipe.h"
#include "services/posix/SpawnDescriptors.h"
#include "support/PlatformError.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace qrvn {

bool programsHaveReapers() {
    return true;
}

namespace {
namespace reaping {

// Everything from here to startUnderReaper runs in the forked reaper: system calls, and stack or
// static buffers only. Another thread of this process may have held the allocator's lock at the
// fork, so nothing allocates.

constexpr int reportsFd = 3;
constexpr int requestsFd = 4;
constexpr int maximumTree = 4096;      // processes handled by one look; more take more looks
constexpr long killLoopNanos = 2'000'000'000; // one freeze-and-kill request's rounds at most
constexpr long roundPauseNanos = 1'000'000;   // between two rounds, for the kills to land

char* appendText(char* at, const char* text) {
    while (*text)
        *at++ = *text++;
    *at = '\0';
    return at;
}

char* appendNumber(char* at, long number) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        *at++ = digits[--count];
    *at = '\0';
    return at;
}

long nowNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// The processes below the reaper, generation by generation.
struct Tree {
    int32_t pids[maximumTree];
    int32_t groups[maximumTree];   // 0 when the process is gone
    int32_t sessions[maximumTree]; // -1 when the process is gone
    bool running[maximumTree];     // neither gone nor a zombie
    int count = 0;
};
Tree tree; // the reaper has one thread

struct State {
    pid_t program = 0;
    pid_t session = 0; // the reaper's, which is this process's
    bool programReaped = false;
    bool childless = false;
};

void report(ReaperReport::Kind kind, int32_t value) {
    const ReaperReport record{kind, value};
    while (::write(reportsFd, &record, sizeof record) < 0 && errno == EINTR) {
    }
}

// Adds the numbers of a "children" file of /proc to the tree.
void appendChildrenFrom(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    long number = -1;
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        for (ssize_t i = 0; i <= length; ++i) {
            const bool digit = i < length && buffer[i] >= '0' && buffer[i] <= '9';
            if (digit) {
                number = (number < 0 ? 0 : number * 10) + (buffer[i] - '0');
            } else if (number >= 0 && i < length) {
                if (tree.count < maximumTree && number > 1 && number < (1L << 30))
                    tree.pids[tree.count++] = static_cast<int32_t>(number);
                number = -1;
            }
        }
        if (length <= 0)
            break;
    }
    if (number >= 0 && tree.count < maximumTree && number > 1 && number < (1L << 30))
        tree.pids[tree.count++] = static_cast<int32_t>(number);
    ::close(fd);
}

struct DirectoryEntry { // linux_dirent64
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Adds the children of every thread of `pid` to the tree.
void appendChildren(pid_t pid) {
    char taskFolder[64];
    appendText(appendNumber(appendText(taskFolder, "/proc/"), pid), "/task");
    const int folder = ::open(taskFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    alignas(8) char entries[2048];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (length <= 0)
            break;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + at);
            at += entry->length;
            if (entry->name[0] < '0' || entry->name[0] > '9')
                continue;
            char children[128];
            char* end = appendText(appendText(children, taskFolder), "/");
            for (int i = 0; entry->name[i] && i < 16; ++i)
                *end++ = entry->name[i];
            appendText(end, "/children");
            appendChildrenFrom(children);
        }
    }
    ::close(folder);
}

// Looks at everything below the reaper: its children, then theirs, and so on.
void lookAtTree() {
    tree.count = 0;
    appendChildren(::getpid());
    for (int i = 0; i < tree.count; ++i) {
        const pid_t pid = tree.pids[i];
        char path[64];
        appendText(appendNumber(appendText(path, "/proc/"), pid), "/stat");
        char line[1024];
        ssize_t length = -1;
        if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
            while ((length = ::read(fd, line, sizeof line)) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
        const auto entry = length > 0
                               ? parseProcessStat(std::string_view(line, std::size_t(length)))
                               : std::nullopt;
        // A session whose leader is outside this process's pid namespace (a container's)
        // reads as 0, which is not a process gone: that is -1.
        const pid_t session = entry ? ::getsid(pid) : -1;
        tree.groups[i] = session >= 0 ? entry->groupId : 0;
        tree.sessions[i] = session;
        tree.running[i] = session >= 0 && !entry->zombie;
        if (entry)
            appendChildren(pid);
    }
}

// Whether the group of tree member `i` holds only processes of the tree: a group of a session
// made in the tree (only the tree's processes can be in it while the reaper lives), or the
// program's group, whose id a member still holds. Never the group of this process.
bool isOwnGroup(const State& state, int i) {
    const pid_t group = tree.groups[i];
    return group > 1 && (tree.sessions[i] != state.session || group == state.program);
}

void signalMembers(const State& state, int signal) {
    for (int i = 0; i < tree.count; ++i) {
        if (!tree.running[i])
            continue;
        ::kill(tree.pids[i], signal);
        if (isOwnGroup(state, i))
            ::kill(-tree.groups[i], signal);
    }
}

void reapChildren(State& state) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid < 0 && errno == EINTR)
            continue;
        if (pid < 0 && errno == ECHILD)
            state.childless = true;
        if (pid <= 0)
            return;
        if (pid == state.program) {
            state.programReaped = true;
            report(ReaperReport::ended, status);
        }
    }
}

// SIGKILL to the whole tree, frozen first: each round stops every running process it finds
// (with the groups only the tree holds, which also stops what they fork meanwhile), looks again
// to find what was forked before the stop landed, and kills all it finds. A stopped process
// forks nothing and leaves no orphan behind while it is looked at.
void freezeAndKill(State& state) {
    const long giveUp = nowNanos() + killLoopNanos;
    do {
        lookAtTree();
        bool anyRunning = false;
        for (int i = 0; i < tree.count; ++i)
            anyRunning = anyRunning || tree.running[i];
        if (!anyRunning)
            return;
        signalMembers(state, SIGSTOP);
        lookAtTree();
        signalMembers(state, SIGKILL);
        reapChildren(state);
        const timespec pause{0, roundPauseNanos};
        ::nanosleep(&pause, nullptr);
        reapChildren(state);
    } while (nowNanos() < giveUp);
}

void handleRequest(State& state, unsigned char request) {
    const int number = request & 0x3f;
    if (request & signalGroupRequest) {
        if (!state.programReaped) {
            if (::kill(-state.program, number) != 0)
                ::kill(state.program, number);
            return;
        }
        // The group's id stays the program's only while a member holds it.
        lookAtTree();
        for (int i = 0; i < tree.count; ++i)
            if (tree.groups[i] == state.program) {
                ::kill(-state.program, number);
                return;
            }
    } else if (request & signalTreeRequest) {
        if (number == SIGKILL) {
            freezeAndKill(state);
            return;
        }
        lookAtTree();
        for (int i = 0; i < tree.count; ++i)
            if (tree.running[i] && tree.groups[i] != state.program)
                ::kill(tree.pids[i], number);
    }
}

// The descriptors the reaper keeps: the program's outputs as 1 and 2, the null device as 0,
// the report and request pipes as 3 and 4; every other descriptor of this process is closed.
void arrangeDescriptors(int stdoutFd, int stderrFd, int reports, int requests) {
    const int kept[4] = {::fcntl(stdoutFd, F_DUPFD, 10), ::fcntl(stderrFd, F_DUPFD, 10),
                         ::fcntl(reports, F_DUPFD, 10), ::fcntl(requests, F_DUPFD, 10)};
    for (int i = 0; i < 4; ++i)
        if (kept[i] < 0 || ::dup2(kept[i], i + 1) < 0)
            ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0)
        ::_exit(127);
    if (::syscall(SYS_close_range, 5U, ~0U, 0U) != 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t last = limit.rlim_cur < (1U << 20) ? limit.rlim_cur : (1U << 20);
        for (rlim_t fd = 5; fd < last; ++fd)
            ::close(static_cast<int>(fd));
    }
    ::fcntl(reportsFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(requestsFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(requestsFd, F_SETFL, O_NONBLOCK);
}

[[noreturn]] void runReaper(const char* executable, char* const argv[], char* const envp[],
                            int stdoutFd, int stderrFd, int reports, int requests) {
    arrangeDescriptors(stdoutFd, stderrFd, reports, requests);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // The reaper stays in this process's group: the keys of a terminal do not end it, and a
    // reader gone leaves it writing into nothing.
    for (int ignored : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(ignored, SIG_IGN);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &children, nullptr);
    const int childEnded = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    setProgramSpawnAttributes(attributes, 0);
    State state;
    state.session = ::getsid(0);
    const int error = childEnded < 0
                          ? errno
                          : ::posix_spawn(&state.program, executable, nullptr, &attributes, argv,
                                          envp);
    if (error != 0) {
        report(ReaperReport::failedToStart, error);
        ::_exit(127);
    }
    report(ReaperReport::started, state.program);
    ::dup2(0, 1); // the outputs are the program's alone now
    ::dup2(0, 2);

    bool requestsOpen = true;
    for (;;) {
        reapChildren(state);
        if (state.childless && state.programReaped)
            ::_exit(0);
        pollfd fds[2] = {{childEnded, POLLIN, 0}, {requestsOpen ? requestsFd : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents) {
            signalfd_siginfo drained[16];
            while (::read(childEnded, drained, sizeof drained) > 0) {
            }
        }
        if (fds[1].revents) {
            unsigned char requestBytes[64];
            const ssize_t length = ::read(requestsFd, requestBytes, sizeof requestBytes);
            if (length == 0)
                requestsOpen = false; // this process let go of the program
            // Each kind of request once a batch: the rounds of a stop may queue several.
            bool handled[256] = {};
            for (ssize_t i = 0; i < length; ++i)
                if (!std::exchange(handled[requestBytes[i]], true))
                    handleRequest(state, requestBytes[i]);
        }
    }
}

} // namespace reaping

void closeBoth(int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

void sendReaperRequest(int requests, unsigned char request) {
    [[maybe_unused]] auto sent = ::send(requests, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

ReaperStart startUnderReaper(const char* executable, char* const argv[], char* const envp[],
                             int stdoutFd, int stderrFd) {
    // Requests go over a socket, sent without SIGPIPE: the reaper may have ended meanwhile.
    int reports[2], requests[2];
    if (openCloseOnExecPipe(reports, false) != 0)
        throw PlatformError::fromErrno(errno, "pipe");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) {
        const int error = errno;
        closeBoth(reports);
        throw PlatformError::fromErrno(error, "socketpair");
    }
    ::shutdown(requests[0], SHUT_WR);
    ::shutdown(requests[1], SHUT_RD);
    const pid_t reaper = ::fork();
    if (reaper == 0)
        reaping::runReaper(executable, argv, envp, stdoutFd, stderrFd, reports[1], requests[0]);
    const int forkError = errno;
    ::close(reports[1]);
    ::close(requests[0]);
    if (reaper < 0) {
        ::close(reports[0]);
        ::close(requests[1]);
        throw PlatformError::fromErrno(forkError, executable);
    }
    ::fcntl(requests[1], F_SETFL, O_NONBLOCK);

    ReaperReport first;
    ssize_t length = -1;
    const long giveUp = reaping::nowNanos() + reaperStartLimitSeconds * 1'000'000'000L;
    for (long left = giveUp - reaping::nowNanos(); left > 0;
         left = giveUp - reaping::nowNanos()) {
        pollfd ready{reports[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left / 1'000'000 + 1));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled > 0)
            while ((length = ::read(reports[0], &first, sizeof first)) < 0 && errno == EINTR) {
            }
        break;
    }
    if (length == sizeof first && first.kind == ReaperReport::started)
        return {first.value, reaper, reports[0], requests[1]};

    ::close(reports[0]);
    ::close(requests[1]);
    if (length < 0)
        ::kill(reaper, SIGKILL); // it did not answer in time
    while (::waitpid(reaper, nullptr, 0) < 0 && errno == EINTR) {
    }
    const int error = length == sizeof first && first.kind == ReaperReport::failedToStart
                          ? first.value
                          : (length < 0 ? ETIMEDOUT : EIO);
    throw PlatformError::fromErrno(error, executable);
}

} // namespace qrvn
