#pragma once
// File-system access. Paths are absolute path strings; "locations" are file paths too.
// Failing operations throw PlatformError with the system's description.

#include "support/PlatformError.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

enum class FileType { regular, directory, symbolicLink, other };

struct FileAttributes {
    FileType type = FileType::other;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modificationDate{};
    unsigned posixPermissions = 0; // the permission bits (e.g. 0644)
    unsigned ownerAccountID = 0;
};

// What setAttributes may change; in practice only the permission bits.
struct FileAttributeChanges {
    std::optional<unsigned> posixPermissions;
};

enum class SearchPathDirectory { applicationSupport, itemReplacement, caches };
enum class SearchPathDomain { user };

class FileSystemOperating {
public:
    using Location = std::filesystem::path;
    virtual ~FileSystemOperating() = default;

    virtual bool fileExists(const std::string& path) const = 0;
    // Whether an item exists, and whether it is a folder.
    virtual std::pair<bool, bool> fileExistsIsDirectory(const std::string& path) const = 0;
    virtual bool isExecutableFile(const std::string& path) const = 0;
    // Whether this process may write the item there (for a folder: create entries in it).
    // Never fails. The default suits file systems without permissions: an item that exists.
    virtual bool isWritableFile(const std::string& path) const { return fileExists(path); }
    virtual Location homeDirectory() const = 0;
    // The path with the symbolic links in it resolved, as far as its items exist; the path
    // itself when nothing resolves. Never fails. File systems without links keep the default.
    virtual std::string resolvingSymlinksInPath(const std::string& path) const { return path; }

    virtual Location urlForDirectory(SearchPathDirectory directory, SearchPathDomain domain,
                                     const std::optional<Location>& appropriateFor,
                                     bool create) = 0;
    virtual void createDirectory(const Location& location, bool withIntermediateDirectories) = 0;
    virtual std::vector<std::string> contentsOfDirectory(const std::string& path) const = 0;
    virtual FileAttributes attributesOfItem(const std::string& path) const = 0;
    virtual void setAttributes(const FileAttributeChanges& attributes, const std::string& path) = 0;
    virtual void removeItem(const Location& location) = 0;
    virtual void moveItem(const Location& from, const Location& to) = 0;
    virtual std::string readString(const Location& location) const = 0;
    virtual std::vector<std::uint8_t> readData(const Location& location) const = 0;
    // Reading a file of any size: its bytes are handed to `consume` piece by piece, in order,
    // and only one piece is held at a time. Throws PlatformError. The default reads the file
    // whole with readData, which suits file systems in memory.
    using PieceConsumer = std::function<void(const std::uint8_t* bytes, std::size_t count)>;
    virtual void readInPieces(const Location& location, const PieceConsumer& consume) const {
        const auto data = readData(location);
        if (!data.empty())
            consume(data.data(), data.size());
    }
    virtual void writeData(const std::vector<std::uint8_t>& data, const Location& location,
                           bool atomically) = 0;
    virtual void writeString(const std::string& text, const Location& location,
                             bool atomically) = 0;
    // Replaces the file whole, in one step, with one that only its owner may read and write
    // (mode 0600 from its first byte, whatever the replaced file's mode). The default suits
    // file systems without other readers.
    virtual void writePrivateData(const std::vector<std::uint8_t>& data, const Location& location) {
        writeData(data, location, true);
        setAttributes(FileAttributeChanges{0600}, location.string());
    }
    // Creates a file that must not exist yet: any entry at the location (a symbolic link too,
    // which is never followed) fails with EEXIST. The file appears whole, with `permissions`
    // from its first byte. The default suits file systems without other readers or links.
    virtual void createFile(const std::vector<std::uint8_t>& data, const Location& location,
                            unsigned permissions) {
        if (fileExists(location.string()))
            throw PlatformError::fromErrno(EEXIST, location.string());
        writeData(data, location, true);
        setAttributes(FileAttributeChanges{permissions}, location.string());
    }
};

} // namespace qrvn
