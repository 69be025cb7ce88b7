/*
 * Checks the script that writeTerminalCommandFile puts in a folder: its exact text, its mode, how
 * it quotes the command, and which names and folders it refuses. Each test starts with a path
 * inside a temporary folder of its own, and most leave it to the function to create the folder
 * there. Tear-down removes the parent, and with it whatever a test put beside that folder. The
 * files are real, and one test runs a line of the script in the real zsh.
 */
#include "services/TerminalCommandFile.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

class TerminalCommandFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = makeTemporaryFolder("qrvn-term-") / "Quorvane-terminal"; }
    void TearDown() override { fs::remove_all(folder_.parent_path()); }
    fs::path folder_;
};

TEST_F(TerminalCommandFileTest, WritesTheExactScriptExecutableByAllWritableByTheOwner) {
    const auto file = writeTerminalCommandFile("try-git", "git --version", folder_);
    EXPECT_EQ(file, folder_ / "try-git.command");
    EXPECT_EQ(readFileBytes(file),
              "#!/bin/zsh\ncd ~ || exit 1\nclear\nprintf '%s\\n\\n' 'git --version'\n"
              "exec \"${SHELL:-/bin/zsh}\" -l\n");
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(TerminalCommandFileTest, ACommandWithQuotesIsPrintedExactlyAndNotRun) {
    // Once C++ has read the literal, the command holds single quotes, a backslash, a variable and
    // a command substitution. Wrong quoting in the script would change the printed text or create
    // the file in /tmp.
    const std::string command = "echo 'it'\\''s' \"$HOME\" $(touch /tmp/should-not-exist)";
    const auto file = writeTerminalCommandFile("quotes", command, folder_);
    // Run only the printing line of the file.
    std::string text = readFileBytes(file);
    const auto start = text.find("printf");
    // Cuts from "printf" up to the line's end, which leaves out the `exec` line that would start a
    // login shell. With -f, zsh skips the user's start-up files, so they add nothing to the
    // output.
    const auto line = text.substr(start, text.find('\n', start) - start);
    auto result = LiveProcessRunner().run("/bin/zsh", {"-fc", line});
    EXPECT_EQ(result.standardOutput, command + "\n\n");
    EXPECT_FALSE(fs::exists("/tmp/should-not-exist"));
}

TEST_F(TerminalCommandFileTest, TheSameNameOverwritesTheEarlierFile) {
    writeTerminalCommandFile("n", "first", folder_);
    const auto file = writeTerminalCommandFile("n", "second", folder_);
    EXPECT_NE(readFileBytes(file).find("'second'"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(TerminalCommandFileTest, UnsuitableNamesAreRefusedAndNothingIsWritten) {
    for (const std::string name : {"", "two words", "a.b", "../x", "caf\u00e9", "line\nbreak"})
        EXPECT_THROW(writeTerminalCommandFile(name, "ls", folder_), PlatformError) << name;
    // Even the folder must be absent, so a name has to be checked before the folder is made.
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(TerminalCommandFileTest, TheFolderIsMadePrivateAndALinkInItsPlaceIsRefused) {
    fs::create_directories(folder_);
    // Sets a wider mode explicitly, whatever the umask, so 0700 below can only come from the
    // function.
    chmod(folder_.c_str(), 0755);
    writeTerminalCommandFile("tool", "tool --help", folder_);
    struct stat st {};
    lstat(folder_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted where the folder goes leads nowhere: nothing is written behind it.
    const auto elsewhere = folder_.parent_path() / "elsewhere";
    const auto linked = folder_.parent_path() / "linked";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, linked);
    EXPECT_THROW(writeTerminalCommandFile("tool", "tool --help", linked), PlatformError);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
