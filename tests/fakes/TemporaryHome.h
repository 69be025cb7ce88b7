#pragma once
// A fresh, private home folder for a test that uses the live file system or real programs:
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
    // Writes a file under the home folder (its folders created), with the given mode.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& bytes,
                                unsigned mode = 0644) const;
    // The file's bytes, or nothing when it cannot be read.
    std::optional<std::string> contents(const std::filesystem::path& relative) const;
    // The permission bits of the item, links not followed; 0 when it is missing.
    unsigned mode(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
    std::optional<std::string> savedHome_;
};

// Points HOME at a fresh private folder for the rest of this test program's run, so that no test
// writes to the home of the machine's user; the folder goes when the program exits, after
// whatever the program saves on its way out. A death test's child keeps its parent's.
void givePrivateHomeToThisRun();

} // namespace qrvn::test
