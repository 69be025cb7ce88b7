#pragma once
// A fresh, empty home folder for a test that uses the live file system or real programs:
// HOME points at it while the object lives; then HOME is restored and the folder removed.

#include <filesystem>
#include <optional>
#include <string>

namespace qrvn::test {

class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file's bytes, or nothing when it cannot be read.
    std::optional<std::string> contents(const std::filesystem::path& relative) const;
    // Writes a file (and its folders) under the home folder.
    void write(const std::filesystem::path& relative, const std::string& bytes) const;
    // The permission bits of the item, links not followed.
    unsigned mode(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
    std::optional<std::string> savedHome_;
};

} // namespace qrvn::test
