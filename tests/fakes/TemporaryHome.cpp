/*
 * Swaps the HOME variable of the test process for a fresh folder, either for one object's lifetime
 * or for the rest of the run, and reads and writes files below such a folder. HOME is shared by
 * the whole process, so nested objects must end in reverse order for each to put back the value it
 * found. The file methods start from the stored path, not from HOME.
 */
#include "fakes/TemporaryHome.h"

#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace qrvn::test {

TemporaryHome::TemporaryHome()
    : path_(std::filesystem::canonical(makeTemporaryFolder("qrvn-home-"))) {
    // An unset HOME is kept as no value, so the destructor can unset it again instead of leaving
    // it empty.
    if (const char* home = std::getenv("HOME"))
        savedHome_ = home;
    setenv("HOME", path_.c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    if (savedHome_)
        setenv("HOME", savedHome_->c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code error;
    // A test may have taken rights away from the home folder, which would block the removal;
    // errors go into `error` because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

namespace {
std::filesystem::path runHome;
}

void givePrivateHomeToThisRun() {
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    runHome = std::filesystem::canonical(makeTemporaryFolder("qrvn-home-"));
    setenv("HOME", runHome.c_str(), 1);
    // Handlers registered later, and statics made later, run before this one.
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(runHome, error);
    });
}

std::filesystem::path TemporaryHome::write(const std::filesystem::path& relative,
                                           const std::string& bytes, unsigned mode) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the mode changes, even to a read-only one.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(file.c_str(), mode);
    return file;
}

std::optional<std::string> TemporaryHome::contents(const std::filesystem::path& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned TemporaryHome::mode(const std::filesystem::path& relative) const {
    struct stat st {};
    if (lstat((path_ / relative).c_str(), &st) != 0)
        return 0;
    // Keeps the set-user, set-group and sticky bits beside the nine access bits, and drops the
    // file type.
    return st.st_mode & 07777;
}

} // namespace qrvn::test
