#pragma once
// The processes running in the simulated Mac, read from its /proc. A process may end while it is
// read; it then counts as not running.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qrvn::test {

// The command line of process `pid`, its arguments joined by blanks; empty once it has ended.
inline std::string commandLineOf(const std::string& pid) {
    std::string text;
    const int fd = ::open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20);)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    for (auto& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

// Whether a process other than this one has `part` in its command line.
inline bool processRuns(const std::string& part) {
    std::error_code error;
    const std::string self = std::to_string(::getpid());
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const auto pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        if (commandLineOf(pid).find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace qrvn::test
