/*
 * Decides which running copy is the oldest and finds a private folder for the hand-over. Copies
 * are ordered by launch value, which can be parsed from a process stat line, with the process id
 * as the tie-break. The folder is either the runtime folder or one made under the temporary
 * folder, and each must pass the same ownership and mode check.
 */
#include "services/SingleCopy.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

namespace qrvn {

bool startedBefore(const RunningCopyLaunch& a, const RunningCopyLaunch& b) {
    // Launch 500 with pid 90 comes before launch 700 with pid 20; if either launch is missing, pid
    // 20 comes first.
    if (a.launch && b.launch && *a.launch != *b.launch)
        return *a.launch < *b.launch;
    return a.pid < b.pid;
}

std::optional<std::int32_t> earliestOtherCopy(const std::vector<RunningCopyLaunch>& copies,
                                              const RunningCopyLaunch& self) {
    const RunningCopyLaunch* best = nullptr;
    for (const auto& copy : copies) {
        if (copy.ended || copy.pid == self.pid || !startedBefore(copy, self))
            continue;
        if (!best || startedBefore(copy, *best))
            best = &copy;
    }
    if (!best)
        return std::nullopt;
    return best->pid;
}

std::optional<std::uint64_t> startTimeFromStatLine(std::string_view line) {
    const auto close = line.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    // The first word after the name raises the count from 2 to 3, so field 22 is the twentieth
    // word.
    std::string_view rest = line.substr(close + 1);
    // The fields after the name start at field 3 (the state).
    int field = 2;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        const std::string_view word = rest.substr(0, end);
        if (++field == 22) {
            std::uint64_t value = 0;
            const auto [next, error] =
                std::from_chars(word.data(), word.data() + word.size(), value);
            // Digits must fill the whole word: "12x" stops early and a value beyond 64 bits gives
            // an error, and both yield none.
            if (error != std::errc() || next != word.data() + word.size())
                return std::nullopt;
            return value;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

namespace {

bool isPrivateFolder(const std::string& path, uid_t uid) {
    struct stat info {};
    // lstat does not follow a link, so a link to a suitable folder fails S_ISDIR. The mask 07777
    // also covers the set-id and sticky bits, so mode 01700 is refused.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
           (info.st_mode & 07777) == 0700;
}

} // namespace

std::optional<std::string> handOverFolder(const char* runtimeFolder,
                                          const std::string& temporaryFolder, uid_t uid) {
    if (runtimeFolder && *runtimeFolder == '/' && isPrivateFolder(runtimeFolder, uid))
        return std::string(runtimeFolder);
    if (temporaryFolder.empty() || temporaryFolder.front() != '/')
        return std::nullopt;
    std::string folder = temporaryFolder;
    // "/tmp//" becomes "/tmp", giving "/tmp/qrvn-501" for uid 501.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/qrvn-" + std::to_string(uid);
    // mkdir gives at most 0700 whatever the mask; an existing entry is only checked, never
    // changed, so another user's folder or link there is refused.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // Needed after a successful mkdir too, as the umask may have taken bits away from 0700.
    if (!isPrivateFolder(folder, uid))
        return std::nullopt;
    return folder;
}

} // namespace qrvn
