#include "services/ProcessTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace qrvn {

namespace {

// The entry of /proc/<name>/stat; none when the process ended meanwhile. A line is at most a
// few hundred bytes (the name is cut at 15 characters by the kernel).
std::optional<ProcessTableEntry> readStat(const char* name) {
    char path[64];
    if (std::strlen(name) > 20)
        return std::nullopt;
    std::strcpy(path, "/proc/");
    std::strcat(path, name);
    std::strcat(path, "/stat");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char line[1024];
    ssize_t length = 0;
    while ((length = ::read(fd, line, sizeof line)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    return parseProcessStat(std::string_view(line, static_cast<std::size_t>(length)));
}

} // namespace

// One /proc/<pid>/stat per process, read with one system call each.
std::vector<ProcessTableEntry> SystemProcessTable::readProcessTable() const {
    std::vector<ProcessTableEntry> table;
    DIR* proc = opendir("/proc");
    if (!proc)
        return table;
    while (dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9' || name[std::strspn(name, "0123456789")] != '\0')
            continue;
        if (auto read = readStat(name))
            table.push_back(*read);
    }
    closedir(proc);
    return table;
}

} // namespace qrvn
