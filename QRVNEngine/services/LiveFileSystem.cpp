/*
 * Carries out the file operations on the real disk through POSIX calls and std::filesystem,
 * turning failures into errors that hold the errno value and the path. Reads share one loop that
 * accepts regular files only; reading a file whole adds a size cap, and reading text adds an
 * encoding check. Writes are handed to shared helpers chosen by atomicity and mode. Existence
 * checks follow symbolic links, while attributes, removal and moving act on the link itself.
 */
#include "services/LiveFileSystem.h"

#include "services/AtomicFile.h"
#include "support/FileCreation.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"
#include "support/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

namespace fs = std::filesystem;

// HOME counts only when it is an absolute path. When it is unset, empty or relative, the password
// database decides, and "/" is the last resort.
std::filesystem::path currentHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    std::vector<char> buffer(16384);
    struct passwd record {};
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return "/";
}

// Reads a regular file in pieces of 64 KiB, handing each to `consume`; anything else is refused
// (opening never waits on a FIFO). A failure of `consume` closes the file and passes up.
void readRegularFile(const fs::path& location, const FileSystemOperating::PieceConsumer& consume) {
    // O_CLOEXEC keeps the descriptor out of programs started while the file is being read.
    int fd = ::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, location.string());
    // The type is checked on the open descriptor, not on the path, so the answer holds for the
    // very file that is read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        throw PlatformError::fromErrno(e, location.string());
    }
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        // A read may return fewer bytes than asked for, so pieces can be shorter than the buffer;
        // only 0 means the end.
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close() may change errno.
            const int e = errno;
            ::close(fd);
            throw PlatformError::fromErrno(e, location.string());
        }
        if (n == 0)
            break;
        try {
            consume(buffer.data(), static_cast<std::size_t>(n));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
}

// A whole file's bytes: a regular file of at most kMaxFileReadBytes.
std::string readFileBytes(const fs::path& location) {
    std::string bytes;
    readRegularFile(location, [&](const std::uint8_t* piece, std::size_t count) {
        // Counts the bytes that arrive instead of trusting the size reported beforehand, so a file
        // that grows during the read is stopped too. Exactly the maximum passes; one byte more
        // throws, and readRegularFile closes the file on the way out.
        if (bytes.size() + count > LiveFileSystem::kMaxFileReadBytes)
            throw PlatformError::fromErrno(EFBIG, location.string());
        bytes.append(reinterpret_cast<const char*>(piece), count);
    });
    return bytes;
}

// stat follows links, so a link whose target is gone counts as missing, as does a path this
// process may not reach.
bool LiveFileSystem::fileExists(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::pair<bool, bool> LiveFileSystem::fileExistsIsDirectory(const std::string& path) const {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {false, false};
    return {true, S_ISDIR(st.st_mode)};
}

bool LiveFileSystem::isExecutableFile(const std::string& path) const {
    return fileExists(path) && access(path.c_str(), X_OK) == 0;
}

bool LiveFileSystem::isWritableFile(const std::string& path) const {
    // A missing item gives false here as well, since access() fails for it.
    return access(path.c_str(), W_OK) == 0;
}

FileSystemOperating::Location LiveFileSystem::homeDirectory() const {
    return currentHomeDirectory();
}

std::string LiveFileSystem::resolvingSymlinksInPath(const std::string& path) const {
    std::error_code ec;
    // Resolves the part of the path that exists and appends the rest. With "/a/link" pointing to
    // "/b", "/a/link/new" becomes "/b/new" even before "new" exists.
    auto resolved = fs::weakly_canonical(path, ec);
    if (ec || resolved.empty())
        return path;
    return resolved.string();
}

// The domain and the `appropriateFor` location have no influence on the result. For
// `itemReplacement`, `create` is not consulted either.
FileSystemOperating::Location LiveFileSystem::urlForDirectory(SearchPathDirectory directory,
                                                              SearchPathDomain,
                                                              const std::optional<Location>&,
                                                              bool create) {
    if (directory == SearchPathDirectory::itemReplacement)
        return makeTemporaryFolder("qrvn-replace-");
    if (directory == SearchPathDirectory::caches) {
        auto folder = homeDirectory() / "Library" / "Caches";
        if (create)
            createDirectory(folder, true);
        return folder;
    }
    auto folder = homeDirectory() / "Library" / "Application Support";
    if (create)
        createDirectory(folder, true);
    return folder;
}

void LiveFileSystem::createDirectory(const Location& location, bool withIntermediateDirectories) {
    if (withIntermediateDirectories) {
        std::error_code ec;
        // A folder that is already there is no error in this branch, unlike with the plain mkdir
        // below, which fails with EEXIST.
        fs::create_directories(location, ec);
        if (ec)
            throw PlatformError::fromErrno(ec.value(), location.string());
        if (!fs::is_directory(location))
            throw PlatformError::fromErrno(EEXIST, location.string());
        return;
    }
    // The process's umask takes bits away from 0777; with umask 022 the folder gets 0755.
    if (mkdir(location.c_str(), 0777) != 0)
        throw PlatformError::fromErrno(errno, location.string());
}

std::vector<std::string> LiveFileSystem::contentsOfDirectory(const std::string& path) const {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        throw PlatformError::fromErrno(errno, path);
    std::vector<std::string> names;
    // Names come in the order the file system delivers them, unsorted, and include hidden entries.
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

// lstat describes a link itself, so callers can tell it from the file it points to.
FileAttributes LiveFileSystem::attributesOfItem(const std::string& path) const {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        throw PlatformError::fromErrno(errno, path);
    FileAttributes a;
    a.type = S_ISREG(st.st_mode)   ? FileType::regular
             : S_ISDIR(st.st_mode) ? FileType::directory
             : S_ISLNK(st.st_mode) ? FileType::symbolicLink
                                   : FileType::other;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.modificationDate = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky:
    // 0100644 becomes 0644.
    a.posixPermissions = st.st_mode & 07777;
    a.ownerAccountID = st.st_uid;
    return a;
}

void LiveFileSystem::setAttributes(const FileAttributeChanges& attributes,
                                   const std::string& path) {
    // Without a permission value nothing happens. chmod follows links, so for a link the target's
    // mode changes.
    if (attributes.posixPermissions && chmod(path.c_str(), *attributes.posixPermissions) != 0)
        throw PlatformError::fromErrno(errno, path);
}

void LiveFileSystem::removeItem(const Location& location) {
    struct stat st {};
    // remove_all reports no error for a missing item, so this check is what makes one fail. Using
    // lstat lets a link with a missing target still be removed; the target of a link is left
    // alone.
    if (lstat(location.c_str(), &st) != 0)
        throw PlatformError::fromErrno(errno, location.string());
    std::error_code ec;
    fs::remove_all(location, ec);
    if (ec)
        throw PlatformError::fromErrno(ec.value(), location.string());
}

void LiveFileSystem::moveItem(const Location& from, const Location& to) {
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0)
        throw PlatformError::fromErrno(errno, from.string());
    // RENAME_NOREPLACE makes the existence check and the rename one step, so an entry that appears
    // at the destination just before is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // EEXIST concerns the destination, so the error names that path; other failures name the
    // source.
    if (errno != EXDEV)
        throw PlatformError::fromErrno(errno, errno == EEXIST ? to.string() : from.string());
    // Another volume: copy, then remove the original.
    if (lstat(to.c_str(), &st) == 0)
        throw PlatformError::fromErrno(EEXIST, to.string());
    std::error_code ec;
    // Links are copied as links; otherwise the contents of their targets would be copied in their
    // place.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // A failed copy takes its partial result away and leaves the source in place, as the source is
    // removed only after the copy has succeeded.
    if (ec) {
        fs::remove_all(to);
        throw PlatformError::fromErrno(ec.value(), to.string());
    }
    fs::remove_all(from, ec);
}

std::string LiveFileSystem::readString(const Location& location) const {
    std::string bytes = readFileBytes(location);
    // Text that is not valid UTF-8 is refused, not repaired, so a caller that edits and writes
    // back cannot alter bytes it did not understand.
    if (!isValidUTF8(bytes))
        throw PlatformError(EILSEQ,
                            "The file \u201c" + location.filename().string() +
                                "\u201d couldn\u2019t be opened because the text encoding of its "
                                "contents can\u2019t be determined.",
                            location.string());
    return bytes;
}

// Has the same size cap as readString but no encoding check, so any bytes are accepted.
std::vector<std::uint8_t> LiveFileSystem::readData(const Location& location) const {
    std::string bytes = readFileBytes(location);
    return {bytes.begin(), bytes.end()};
}

void LiveFileSystem::writeData(const std::vector<std::uint8_t>& data, const Location& location,
                               bool atomically) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (atomically)
        writeFileAtomically(location, bytes);
    else
        writeFileInPlace(location, bytes);
}

void LiveFileSystem::writeString(const std::string& text, const Location& location,
                                 bool atomically) {
    if (atomically)
        writeFileAtomically(location, text);
    else
        writeFileInPlace(location, text);
}

// Passes the mode along with the write. The inherited default sets it afterwards, which leaves a
// moment when the file still has another mode.
void LiveFileSystem::writePrivateData(const std::vector<std::uint8_t>& data,
                                      const Location& location) {
    writeFileAtomicallyWithMode(
        location, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0600);
}

// Hands creation to one call, where the inherited default checks first and writes later, leaving a
// gap in which another process could create the entry.
void LiveFileSystem::createFile(const std::vector<std::uint8_t>& data, const Location& location,
                                unsigned permissions) {
    createFileExclusively(location,
                          std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                          permissions);
}

// Skips the cap of readFileBytes, since only one buffer is held at a time whatever the file's
// size.
void LiveFileSystem::readInPieces(const Location& location, const PieceConsumer& consume) const {
    readRegularFile(location, consume);
}

} // namespace qrvn
