#include "services/RunningCopy.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace qrvn {

namespace {

// The state letter of /proc/<pid>/stat; '\0' when the process is gone or the line is damaged.
char processState(const std::string& proc) {
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return '\0';
    // pid (comm) state ...; comm may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return '\0';
    return line[close + 2];
}

} // namespace

bool isRunningCopyOfThisApplication(int32_t pid) {
    if (pid <= 0)
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    const char state = processState(proc);
    if (state == '\0' || state == 'Z' || state == 'X')
        return false;
    // stat follows the exe link to the program file itself, even when that file was replaced
    // or removed since the process started.
    struct stat theirs {};
    struct stat ours {};
    if (stat((proc + "/exe").c_str(), &theirs) != 0 || stat("/proc/self/exe", &ours) != 0)
        return false;
    return theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
}

} // namespace qrvn
