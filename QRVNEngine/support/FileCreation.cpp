/*
 * Creates a file so that readers find either nothing or the finished content at its name.
 * createFileExclusively clears old temporaries, writes and syncs a new one in the target's
 * directory, then moves it to the target name without replacing anything. The shared name pattern
 * lets removeLeftoverTemporaries recognise what temporaryTemplateFor produced, so the two must
 * change together.
 */
#include "support/FileCreation.h"

#include "support/PlatformError.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

namespace {

constexpr std::string_view kTemporaryMarker = ".qrvn-";
constexpr std::size_t kTemplateSuffixLength = 6; // the XXXXXX of mkostemp

// Loops because write() may accept only part of the bytes; `done` marks where the next call
// resumes. A call interrupted by a signal before writing is simply repeated.
void writeAll(int fd, std::string_view bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, path);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Renames `from` to `to` unless any entry (a link too, which is not followed) has that name.
void moveIntoFreeName(const std::string& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // These two codes mean the flag or the call is unsupported, so link() is tried; others, EEXIST
    // included, are final.
    if (errno != EINVAL && errno != ENOSYS)
        throw PlatformError::fromErrno(errno, to.string());
#endif
    // Where the file system cannot rename without replacing: link() fails on any entry at
    // the name, then the temporary goes.
    if (::link(from.c_str(), to.c_str()) != 0)
        throw PlatformError::fromErrno(errno, to.string());
    ::unlink(from.c_str());
}

} // namespace

std::string temporaryTemplateFor(const std::filesystem::path& target) {
    auto dir = target.parent_path();
    // A bare file name has no parent, and opendir() needs a real directory name.
    if (dir.empty())
        dir = ".";
    return (dir / ("." + target.filename().string() + std::string(kTemporaryMarker) + "XXXXXX"))
        .string();
}

void removeLeftoverTemporaries(const std::filesystem::path& target) {
    auto dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    const std::string prefix = "." + target.filename().string() + std::string(kTemporaryMarker);
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return;
    const int dirFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // For the target "notes" the prefix ".notes.qrvn-" has 12 characters, so only names of
        // exactly 18 are considered.
        if (name.size() != prefix.size() + kTemplateSuffixLength ||
            name.substr(0, prefix.size()) != prefix)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

void createFileExclusively(const std::filesystem::path& target, std::string_view bytes,
                           unsigned mode) {
    struct stat st {};
    // An early refusal before any disk work; an entry that appears later is still caught by
    // moveIntoFreeName.
    if (::lstat(target.c_str(), &st) == 0)
        throw PlatformError::fromErrno(EEXIST, target.string());
    removeLeftoverTemporaries(target);
    std::string temporary = temporaryTemplateFor(target);
    // mkostemp overwrites the X's in place, so `temporary` names the real file from here on.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, target.string());
    try {
        // mkostemp gives 0600 at most; the final bits go on before any byte is written.
        if (::fchmod(fd, mode) != 0)
            throw PlatformError::fromErrno(errno, target.string());
        writeAll(fd, bytes, target.string());
        if (::fsync(fd) != 0)
            throw PlatformError::fromErrno(errno, target.string());
        const int closed = ::close(fd);
        // Cleared before the result is checked, so the handler below can't close the descriptor
        // twice.
        fd = -1;
        if (closed != 0)
            throw PlatformError::fromErrno(errno, target.string());
        moveIntoFreeName(temporary, target);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace qrvn
