#pragma once
// Starting a program under a reaper of its own, so that what it leaves behind stays findable and
// is reaped without this process adopting anything.
//
// Linux (services/linux/): the reaper is a process forked from this one that makes only system
// calls. It becomes the child subreaper of its descendants (prctl(PR_SET_CHILD_SUBREAPER)),
// starts the program in a process group of its own, reaps whatever ends below it, reports the
// program's end, signals the program's group or tree on request, and exits once nothing is left
// below it. Whatever it adopts is its program's. The Mac has no child subreaper (services/mac/):
// programs start directly there.

#include <cstdint>
#include <spawn.h>

namespace qrvn {

// A program started under its reaper.
struct ReaperStart {
    int32_t program = 0; // leads its own process group
    int32_t reaper = 0;  // a child of this process
    int reports = -1;    // read end: ReaperReport records; end of file once the reaper has ended
    int requests = -1;   // a socket, non-blocking: one request a byte, sent with MSG_NOSIGNAL
};

// What the reaper writes: first `started` (value: the program's id) or `failedToStart` (value:
// the error number), later `ended` (value: the wait status, as waitpid gives it).
struct ReaperReport {
    enum Kind : int32_t { started = 1, failedToStart = 2, ended = 3 };
    int32_t kind = 0;
    int32_t value = 0;
};

// Requests to the reaper: the signal number with one of these marks.
// `signalGroup`: to the program's process group (to the program alone once the group is gone,
// while the program is not reaped).
// `signalTree`: to each process below the reaper outside the program's group, children before
// grandchildren; for SIGKILL, the whole tree is first frozen with SIGSTOP, round after round,
// then killed, groups that only the tree can hold as wholes (see docs/ARCHITECTURE.md).
inline constexpr unsigned char signalGroupRequest = 0x40;
inline constexpr unsigned char signalTreeRequest = 0x80;

// Whether programs start under reapers here (Linux yes, the Mac no).
bool programsHaveReapers();

// Forks a reaper that starts `executable` with `argv` and `envp` (an environment, never null),
// the null device as standard input, `stdoutFd` and `stderrFd` as its outputs, no other
// descriptor, in a process group of its own, with default signal handling. Waits at most
// `reaperStartLimit` for the program's start. Throws PlatformError when it cannot be started.
ReaperStart startUnderReaper(const char* executable, char* const argv[], char* const envp[],
                             int stdoutFd, int stderrFd);

// Sends one request to a reaper, never waiting, and without SIGPIPE when it has ended.
void sendReaperRequest(int requests, unsigned char request);

// How long a start waits for the reaper to report (its fork and the program's exec).
inline constexpr int reaperStartLimitSeconds = 60;

} // namespace qrvn
