#pragma once

#include "services/FileSystemOperating.h"

namespace qrvn {

// The file system of this machine, through std::filesystem and POSIX calls.
class LiveFileSystem final : public FileSystemOperating {
public:
    // `readString` and `readData` read regular files only, and fail (EFBIG) past this size.
    static constexpr std::size_t kMaxFileReadBytes = 64u << 20;

    bool fileExists(const std::string& path) const override;
    std::pair<bool, bool> fileExistsIsDirectory(const std::string& path) const override;
    bool isExecutableFile(const std::string& path) const override;
    bool isWritableFile(const std::string& path) const override;
    Location homeDirectory() const override;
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
    // Regular files only, without a size limit (the caller keeps no more than a piece).
    void readInPieces(const Location& location, const PieceConsumer& consume) const override;
    void writeData(const std::vector<std::uint8_t>& data, const Location& location,
                   bool atomically) override;
    void writeString(const std::string& text, const Location& location, bool atomically) override;
    void writePrivateData(const std::vector<std::uint8_t>& data, const Location& location) override;
    void createFile(const std::vector<std::uint8_t>& data, const Location& location,
                    unsigned permissions) override;
};

// The current user's home folder: $HOME when it is an absolute path, else the account record's.
std::filesystem::path currentHomeDirectory();

// The whole file's bytes. Throws PlatformError.
std::string readFileBytes(const std::filesystem::path& location);

} // namespace qrvn
