#pragma once
// A fresh private folder made the home folder (HOME) for the life of the object, so that the
// live file system's home-relative reads and writes land in it. HOME and the folder are put
// back and removed at the end.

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
    // Writes a file under the home folder (its folders created), with the given mode.
    std::filesystem::path write(const std::string& relative, const std::string& contents,
                                unsigned mode = 0644) const;
    // The file's bytes; none when it cannot be read.
    std::optional<std::string> read(const std::string& relative) const;

private:
    std::filesystem::path path_;
    std::optional<std::string> savedHome_;
};

} // namespace qrvn::test
