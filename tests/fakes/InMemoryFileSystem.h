#pragma once
// An in-memory file system for tests: files with contents and permission bits, folders,
// and a home folder. Paths are absolute; parents are created as needed.

#include "services/FileSystemOperating.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace qrvn::test {

class InMemoryFileSystem final : public FileSystemOperating {
public:
    explicit InMemoryFileSystem(std::string home = "/Users/tester");

    // Test set-up.
    void addFile(const std::string& path, const std::string& contents = "", unsigned mode = 0644);
    void addExecutable(const std::string& path, const std::string& contents = "") {
        addFile(path, contents, 0755);
    }
    void addDirectory(const std::string& path);
    // A symbolic link at `path` to `target` (absolute, or relative to the link's folder). The
    // existence tests, reads, writes and folder listings follow links; a dangling link does
    // not exist.
    void addSymbolicLink(const std::string& path, const std::string& target);
    // Copies the folders and regular files under a folder on disk to `path`.
    void addFilesFrom(const std::filesystem::path& folderOnDisk, const std::string& path);
    std::optional<std::string> contents(const std::string& path) const;
    // Makes the item at `path` refuse writes in isWritableFile (as a folder of another owner).
    void makeReadOnly(const std::string& path);

    bool fileExists(const std::string& path) const override;
    std::pair<bool, bool> fileExistsIsDirectory(const std::string& path) const override;
    bool isExecutableFile(const std::string& path) const override;
    // An existing folder unless made read-only; a file with its owner's write bit.
    bool isWritableFile(const std::string& path) const override;
    Location homeDirectory() const override { return home_; }
    std::string resolvingSymlinksInPath(const std::string& path) const override;
    Location urlForDirectory(SearchPathDirectory directory, SearchPathDomain domain,
                             const std::optional<Location>& appropriateFor, bool create) override;
    void createDirectory(const Location& location, bool withIntermediateDirectories) override;
    std::vector<std::string> contentsOfDirectory(const std::string& path) const override;
    FileAttributes attributesOfItem(const std::string& path) const override;
    void setAttributes(const FileAttributeChanges& attributes, const std::string& path) override;
    void removeItem(const Location& location) override;
    void moveItem(const Location& from, const Location& to) override;
    std::string readString(const Location& location) const override;
    std::vector<std::uint8_t> readData(const Location& location) const override;
    void writeData(const std::vector<std::uint8_t>& data, const Location& location,
                   bool atomically) override;
    void writeString(const std::string& text, const Location& location, bool atomically) override;

private:
    struct File {
        std::string contents;
        unsigned mode = 0644;
    };
    static std::string normal(const std::string& path);
    void addParentsLocked(const std::string& path);
    bool existsLocked(const std::string& path) const;
    // The path with its links replaced by their targets (normalised).
    std::string resolvedLocked(const std::string& path) const;

    mutable std::mutex mutex_;
    std::string home_;
    std::map<std::string, File> files_;
    std::set<std::string> directories_;
    std::map<std::string, unsigned> directoryModes_; // set through setAttributes; 0755 otherwise
    std::map<std::string, std::string> links_;       // link path → target as given
    std::set<std::string> readOnly_;
    int replacementCounter_ = 0;
};

} // namespace qrvn::test
