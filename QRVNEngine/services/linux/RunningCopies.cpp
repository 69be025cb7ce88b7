/*
 * Finds this user's processes that run the same program file as the caller, by way of /proc.
 * listRunningCopies takes the device and inode behind /proc/self/exe as the measure, and copyAt
 * tests each numeric folder against them before it takes the start time from the stat line. The
 * caller's own process is not filtered out; thisCopy describes it by itself.
 */
#include "services/SingleCopy.h"

#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

namespace {

// A stat line is far shorter; a longer one is not read whole.
constexpr std::size_t kStatLineLimit = 4096;

std::optional<std::string> statLine(const std::string& proc) {
    std::ifstream stat(proc + "/stat");
    std::string line(kStatLineLimit, '\0');
    stat.getline(line.data(), static_cast<std::streamsize>(line.size()));
    if (!stat)
        return std::nullopt;
    // gcount includes the newline that getline took out: 300 characters count as 301 and are cut
    // back to 300.
    line.resize(static_cast<std::size_t>(stat.gcount() > 0 ? stat.gcount() - 1 : 0));
    return line;
}

// The state letter after the name; '\0' when damaged.
char stateOf(const std::string& line) {
    // The name may hold parentheses itself, so the last one counts: in "12 (a) b) S 1" it is at 8
    // and the state at 10.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return '\0';
    return line[close + 2];
}

std::optional<RunningCopyLaunch> copyAt(std::int32_t pid, const struct stat& program, uid_t uid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat owner {};
    if (stat(proc.c_str(), &owner) != 0 || owner.st_uid != uid)
        return std::nullopt;
    struct stat exe {};
    if (stat((proc + "/exe").c_str(), &exe) != 0 || exe.st_dev != program.st_dev ||
        exe.st_ino != program.st_ino)
        return std::nullopt;
    // The process can end between these reads; a stat line that is gone by now just means no copy.
    const auto line = statLine(proc);
    if (!line)
        return std::nullopt;
    const char state = stateOf(*line);
    if (state == '\0' || state == 'Z' || state == 'X')
        return std::nullopt;
    return RunningCopyLaunch{pid, startTimeFromStatLine(*line)};
}

} // namespace

std::vector<RunningCopyLaunch> listRunningCopies() {
    std::vector<RunningCopyLaunch> copies;
    struct stat program {};
    if (stat("/proc/self/exe", &program) != 0)
        return copies;
    const uid_t uid = getuid();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc)
        return copies;
    while (const dirent* entry = readdir(proc.get())) {
        std::int32_t pid = 0;
        const std::string_view name(entry->d_name);
        // Nine digits at most keep the number below 2^31, so neither stol nor the cast can
        // overflow.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos ||
            name.size() > 9)
            continue;
        pid = static_cast<std::int32_t>(std::stol(std::string(name)));
        if (auto copy = copyAt(pid, program, uid))
            copies.push_back(*copy);
    }
    return copies;
}

RunningCopyLaunch thisCopy() {
    const auto pid = static_cast<std::int32_t>(getpid());
    const auto line = statLine("/proc/self");
    return RunningCopyLaunch{pid, line ? startTimeFromStatLine(*line) : std::nullopt};
}

} // namespace qrvn
