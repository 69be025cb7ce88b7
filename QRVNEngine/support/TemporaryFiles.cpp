/*
 * Creates temporary files and folders under names made from a prefix and a random UUID, inside a
 * folder that belongs to the user alone. That folder is settled anew on each call: $TMPDIR itself
 * if it passes the privacy check, else a per-user folder below it or below /tmp. Creation relies
 * on system calls that fail when the name exists, and such a clash is retried with a new UUID up
 * to 16 times. Other errors are thrown as PlatformError.
 */
#include "support/TemporaryFiles.h"

#include "support/PlatformError.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

namespace {

// A folder we may put secrets in: a real folder (no link), owned by us, closed to others.
bool isPrivateFolder(const std::filesystem::path& path) {
    struct stat st {};
    // lstat reports a link as a link, so one that points to a suitable folder is still refused.
    if (lstat(path.c_str(), &st) != 0)
        return false;
    // The mask covers all group and other bits: 0700 passes, while 0755 leaves 055 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The private folder "<base>/qrvn-<uid>". When something else already sits at that name (a
// folder planted by another user or left open to others, a link), a fresh folder of our own
// "<base>/qrvn-<uid>-XXXXXX" (mkdtemp) takes its place for the rest of the run; the planted
// one is never used.
std::filesystem::path privateFolderIn(const std::filesystem::path& base) {
    auto folder = base / ("qrvn-" + std::to_string(geteuid()));
    // An existing name is expected from earlier runs; the check below decides whether it can be
    // used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw PlatformError::fromErrno(errno, folder.string());
    if (isPrivateFolder(folder))
        return folder;
    static std::mutex mutex;
    // Replacement folders by base, shared by all threads under the mutex, so that later calls
    // reuse one instead of making another. An entry is checked again before use, as the folder may
    // have been removed or changed since.
    static std::map<std::string, std::filesystem::path> replacements;
    std::lock_guard lock(mutex);
    if (const auto found = replacements.find(base.string());
        found != replacements.end() && isPrivateFolder(found->second))
        return found->second;
    std::string templ = folder.string() + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the final name over the X's in the
    // string, which is then stored and returned.
    if (!mkdtemp(templ.data()))
        throw PlatformError::fromErrno(errno, folder.string());
    replacements[base.string()] = templ;
    return templ;
}

std::filesystem::path makeTemporaryFolderIn(const std::filesystem::path& base,
                                            const std::string& prefix) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto path = base / (prefix + makeUUIDString());
        if (mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            throw PlatformError::fromErrno(errno, path.string());
    }
    throw PlatformError(EEXIST, "Could not create a unique temporary folder.");
}

} // namespace

std::filesystem::path privateTemporaryDirectory() {
    std::filesystem::path base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        std::filesystem::path p(tmp);
        // A relative $TMPDIR is ignored in favour of /tmp, since its meaning would change with the
        // working directory.
        if (p.is_absolute()) {
            if (isPrivateFolder(p))
                return p;
            base = std::move(p);
        }
    }
    return privateFolderIn(base);
}

// A colon separates the entries of PATH, so a folder with one in its path could not be listed
// there. The prefix is part of both candidate paths and must not contain a colon itself.
std::filesystem::path makeTemporaryFolderForPath(const std::string& prefix) {
    auto folder = makeTemporaryFolder(prefix);
    if (folder.string().find(':') == std::string::npos)
        return folder;
    std::error_code ignored;
    // The rejected folder is still empty. Failing to remove it only leaves it behind, so the error
    // is dropped.
    std::filesystem::remove(folder, ignored);
    return makeTemporaryFolderIn(privateFolderIn("/tmp"), prefix);
}

std::string makeUUIDString() {
    // One engine per thread, so no lock is needed.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> dist;
    std::uint64_t hi = dist(engine), lo = dist(engine);
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 10
    // 32 hex digits, 4 hyphens and the closing NUL.
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

std::filesystem::path makeTemporaryFolder(const std::string& prefix) {
    return makeTemporaryFolderIn(privateTemporaryDirectory(), prefix);
}

std::filesystem::path makeTemporaryFile(const std::string& prefix, const std::string& suffix) {
    auto base = privateTemporaryDirectory();
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto path = base / (prefix + makeUUIDString() + suffix);
        // O_EXCL makes an existing name, even a dangling link, fail with EEXIST instead of being
        // opened.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Only the path is handed out, so the caller opens the file again and is the one to
            // delete it.
            close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw PlatformError::fromErrno(errno, path.string());
    }
    throw PlatformError(EEXIST, "Could not create a unique temporary file.");
}

} // namespace qrvn
