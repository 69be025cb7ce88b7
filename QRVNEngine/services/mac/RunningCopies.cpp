/*
 * Finds this user's processes that run from the same path as the caller, through libproc. Both
 * listRunningCopies and thisCopy go through copyAt, so their start times share one unit and can be
 * compared.
 */
#include "services/SingleCopy.h"

#include <libproc.h>
#include <sys/proc_info.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qrvn {

namespace {

std::string pathOf(int pid) {
    char path[PROC_PIDPATHINFO_MAXSIZE] = {};
    return proc_pidpath(pid, path, sizeof path) > 0 ? std::string(path) : std::string();
}

std::optional<RunningCopyLaunch> copyAt(int pid, const std::string& program, uid_t uid) {
    proc_bsdinfo info{};
    if (proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &info, sizeof info) != sizeof info)
        return std::nullopt;
    if (info.pbi_uid != uid || info.pbi_status == SZOMB || pathOf(pid) != program)
        return std::nullopt;
    // Microseconds in one number: 5 seconds and 20 microseconds become 5000020.
    const std::uint64_t start =
        static_cast<std::uint64_t>(info.pbi_start_tvsec) * 1000000 + info.pbi_start_tvusec;
    return RunningCopyLaunch{pid, start};
}

} // namespace

std::vector<RunningCopyLaunch> listRunningCopies() {
    std::vector<RunningCopyLaunch> copies;
    // pathOf gives an empty string on failure, so an empty path here would match every process
    // whose path cannot be read.
    const std::string program = pathOf(getpid());
    if (program.empty())
        return copies;
    std::vector<pid_t> pids(4096);
    const int count = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    // A failed call gives no positive count and skips the loop; the second bound keeps the index
    // inside the buffer.
    for (int i = 0; i < count && i < static_cast<int>(pids.size()); ++i)
        if (auto copy = copyAt(pids[i], program, getuid()))
            copies.push_back(*copy);
    return copies;
}

RunningCopyLaunch thisCopy() {
    const int pid = getpid();
    if (auto copy = copyAt(pid, pathOf(pid), getuid()))
        return *copy;
    return RunningCopyLaunch{pid, std::nullopt};
}

} // namespace qrvn
