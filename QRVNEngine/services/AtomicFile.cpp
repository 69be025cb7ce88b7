/*
 * Replaces a file's whole contents by way of a temporary file, and also offers a plain in-place
 * write. Both atomic entry points lead to one routine and differ only in which mode argument they
 * fill. That routine follows links to the real file, settles the permission bits, then creates,
 * fills, syncs, closes and renames the temporary. A failure before the rename removes the
 * temporary and leaves the target's contents alone.
 */
#include "services/AtomicFile.h"

#include "services/posix/FileCreationMask.h"
#include "support/FileCreation.h"
#include "support/PlatformError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {

namespace {

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the
        // remaining 6 from offset 4.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, path);
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::filesystem::path resolveLinkTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // The bound turns a cycle such as a to b to a into ELOOP instead of an endless loop.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        // A missing item ends the walk too, which is how a dangling link yields the name to
        // create.
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::error_code ec;
        auto target = std::filesystem::read_symlink(current, ec);
        if (ec)
            return current;
        // A relative link counts from the link's own folder, not the working directory:
        // "/a/b/link" holding "../c" gives "/a/c".
        current = target.is_absolute() ? target : current.parent_path() / target;
        current = current.lexically_normal();
    }
    throw PlatformError(ELOOP,
                        "Too many levels of symbolic links at \u201c" + path.string() + "\u201d.",
                        path.string());
}

namespace {

// `forcedMode` set: the file gets exactly those bits, whatever the replaced file had.
void replaceFile(const std::filesystem::path& requested, std::string_view bytes,
                 std::optional<unsigned> newFileMode, std::optional<unsigned> forcedMode) {
    const auto target = resolveLinkTarget(requested);
    unsigned mode;
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw PlatformError::fromErrno(EISDIR, target.string());
        // The mask drops the file-type bits, so 0100644 becomes 0644.
        mode = forcedMode ? *forcedMode : existing.st_mode & 07777;
    } else if (forcedMode) {
        mode = *forcedMode;
    } else {
        // Only a new file needs the mask, which costs a read of the kernel's status.
        mode = newFileMode ? *newFileMode : 0666u & ~currentUmask();
    }
    removeLeftoverTemporaries(target);
    std::string templ = temporaryTemplateFor(target);
    // mkostemp writes the chosen name back into the string, which the rename and the clean-up then
    // use.
    int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, target.string());
    try {
        // The final permission bits go on before the first byte: a private file's copy is
        // never readable by others, not even while it is written.
        if (fchmod(fd, mode) != 0)
            throw PlatformError::fromErrno(errno, target.string());
        writeAll(fd, bytes, target.string());
        // Syncing before the rename keeps the target's name from pointing at data that the system
        // hasn't yet written out.
        if (fsync(fd) != 0)
            throw PlatformError::fromErrno(errno, target.string());
        if (::close(fd) != 0) {
            // The descriptor is given up even when close fails. Closing it again in the handler
            // could hit one that another thread has just opened.
            fd = -1;
            throw PlatformError::fromErrno(errno, target.string());
        }
        fd = -1;
        if (std::rename(templ.c_str(), target.c_str()) != 0)
            throw PlatformError::fromErrno(errno, target.string());
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(templ.c_str());
        throw;
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::optional<unsigned> newFileMode) {
    replaceFile(target, bytes, newFileMode, std::nullopt);
}

void writeFileAtomicallyWithMode(const std::filesystem::path& target, std::string_view bytes,
                                 unsigned mode) {
    replaceFile(target, bytes, std::nullopt, mode);
}

void writeFileInPlace(const std::filesystem::path& target, std::string_view bytes) {
    // Opening already empties the file, so a later failure leaves it short. The mode matters only
    // for a new file, less the umask.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, target.string());
    try {
        writeAll(fd, bytes, target.string());
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw PlatformError::fromErrno(errno, target.string());
}

} // namespace qrvn
