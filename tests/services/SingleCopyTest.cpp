// One running copy: which older copy a new one hands over to, the copies read from the system,
// and the private folder of the hand-over socket.

#include "services/SingleCopy.h"

#include "fakes/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

// Launches decide when both are known, and the lower pid decides when they are equal or one is
// missing. {90, 3} beats {50, 8} because 3 < 8, despite its higher pid. A missing launch does not
// count as zero: {60, none} would then be older than {50, 500}, yet the answer is none.
TEST(EarliestOtherCopy, PicksTheOldestOtherCopyByLaunchThenByProcessId) {
    using C = RunningCopyLaunch;
    struct Case {
        const char* name;
        // A third value of true marks a copy as ended; a copy listed without it counts as live.
        // The list may contain the asking copy itself, which is never its own answer.
        std::vector<C> copies;
        C self;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"equal launches: the lower pid stays", {{40, 100}, {30, 100}}, {40, 100}, 30},
        {"equal launches, this copy's pid is lower: none",
         {{30, 100}, {40, 100}},
         {30, 100},
         std::nullopt},
        {"a launch missing: by pid alone", {{20, std::nullopt}, {50, 10}}, {50, 10}, 20},
        {"a launch missing, a higher pid: none",
         {{60, std::nullopt}, {50, 500}},
         {50, 500},
         std::nullopt},
        {"an ended copy is ignored", {{10, 1, true}, {50, 5}}, {50, 5}, std::nullopt},
        {"an ended copy is ignored, a live one still counts",
         {{10, 1, true}, {11, 2}, {50, 5}},
         {50, 5},
         11},
        {"this copy is the oldest: younger ones do not count",
         {{50, 5}, {60, 9}, {70, 12}},
         {50, 5},
         std::nullopt},
        {"launches decide before pids", {{90, 3}, {50, 8}}, {50, 8}, 90},
        {"several older: the earliest", {{80, 7}, {70, 2}, {60, 4}, {50, 9}}, {50, 9}, 70},
        {"equal launches among older ones: the lower pid",
         {{80, 2}, {70, 2}, {50, 9}},
         {50, 9},
         70},
        {"one copy listed twice, once without a launch: the first listing stays",
         {{70, std::nullopt}, {70, 2}, {90, 9}},
         {90, 9},
         70},
        {"equal others without launches: the lower pid",
         {{80, std::nullopt}, {70, std::nullopt}, {90, 1}},
         {90, 1},
         70},
        {"only this copy listed", {{50, 5}}, {50, 5}, std::nullopt},
        {"nothing listed", {}, {50, 5}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(earliestOtherCopy(c.copies, c.self), c.expected) << c.name;
}

// The name may itself contain ") S 1 2", so counting must start at the last parenthesis. Counted
// from the first one, the line that looks like fields would give 10 instead of 987654.
TEST(StartTimeFromStatLine, CountsFieldsAfterTheLastParenthesis) {
    // The state letter is the first field after the name and 18 numbers follow it, which makes
    // 987654 the 20th.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"plain name", "1234 (quorvane)" + tail, 987654},
        {"name with blanks and parentheses", "1234 (a) b (c) d)" + tail, 987654},
        {"name that looks like fields", "1234 (x) S 1 2 3 4 5 6 7 8)" + tail, 987654},
        {"no parenthesis", "1234 quorvane" + tail, std::nullopt},
        {"too few fields", "1234 (q) S 1 2 3", std::nullopt},
        {"start not a number", "1234 (q) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 9x 19",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startTimeFromStatLine(c.line), c.expected) << c.name;
}

TEST(RunningCopies, ListThisProcessAndAForkedCopyButNotOnceItEnded) {
    const RunningCopyLaunch self = thisCopy();
    ASSERT_TRUE(self.launch.has_value());
    // The pipe holds the child alive: its read blocks until the last write end is closed.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) { // the same program file: a copy, started later
        char byte;
        // Without this the child would hold a write end itself, and its read would not end when
        // the parent closes the other.
        close(go[1]);
        (void)!read(go[0], &byte, 1);
        // Leaves at once, so the child neither returns into the test run nor runs the exit
        // handlers it shares with the parent.
        _exit(0);
    }
    close(go[0]);
    auto copies = listRunningCopies();
    // Captures the list by reference, so after the second listing it searches the new one.
    const auto find = [&](std::int32_t pid) {
        return std::find_if(copies.begin(), copies.end(),
                            [pid](const RunningCopyLaunch& c) { return c.pid == pid; });
    };
    ASSERT_NE(find(self.pid), copies.end());
    EXPECT_EQ(find(self.pid)->launch, self.launch);
    ASSERT_NE(find(child), copies.end());
    ASSERT_TRUE(find(child)->launch.has_value());
    // Not strictly greater, because both processes can start within the same clock tick.
    EXPECT_GE(*find(child)->launch, *self.launch);
    // The child sees this process as the copy to hand over to (of the two: other test programs
    // of this build may run beside it).
    EXPECT_EQ(earliestOtherCopy({*find(self.pid), *find(child)}, *find(child)), self.pid);

    // Ended but not yet waited for (a zombie): no longer listed.
    close(go[1]);
    siginfo_t info{};
    // Blocks until the child has exited, but WNOWAIT leaves it unreaped, so the next listing meets
    // a zombie for certain. The waitpid at the end then removes it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    copies = listRunningCopies();
    EXPECT_EQ(find(child), copies.end());
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
}

TEST(RunningCopies, AnotherProgramIsNoCopy) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The five seconds bound how long the child can outlive a test that stops early.
        execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait, bounded, until the child runs the other program.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    // Until execl takes effect the child still runs this test's own program file and would rightly
    // be listed as a copy. 500 rounds of 2 ms make the wait about one second at most.
    for (int i = 0; i < 500 && fs::read_symlink(exe).filename() != "sleep"; ++i)
        usleep(2000);
    const auto copies = listRunningCopies();
    EXPECT_TRUE(std::none_of(copies.begin(), copies.end(),
                             [&](const RunningCopyLaunch& c) { return c.pid == child; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

class HandOverFolder : public ::testing::Test {
protected:
    // The mode given at creation is narrowed by the umask, so chmod sets the exact bits, including
    // the sticky bit of 01777.
    std::string folder(const std::string& name, mode_t mode) {
        const std::string path = home_.path().string() + "/" + name;
        fs::create_directory(path);
        chmod(path.c_str(), mode);
        return path;
    }
    test::TemporaryHome home_;
    uid_t uid_ = getuid();
};

// The runtime folder is taken if its path is absolute and it is a private folder of the given
// user. Otherwise a folder named after the user id is made under the temporary one, or used again
// if it is already there, as the later calls do.
TEST_F(HandOverFolder, TheRuntimeFolderWhenItIsPrivateElseOurOwnUnderTheTemporaryFolder) {
    const std::string runtime = folder("runtime", 0700);
    const std::string temporary = folder("tmp", 01777);
    EXPECT_EQ(handOverFolder(runtime.c_str(), temporary, uid_), runtime);

    const std::string own = temporary + "/qrvn-" + std::to_string(uid_);
    const std::string open = folder("runtime-open", 0755);
    EXPECT_EQ(handOverFolder(open.c_str(), temporary, uid_), own);
    struct stat info {};
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    // The mask keeps the permission and special bits and drops the file type that st_mode also
    // holds.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(handOverFolder(nullptr, temporary, uid_), own);    // no runtime folder
    EXPECT_EQ(handOverFolder("relative", temporary, uid_), own); // not absolute
    // What this process creates belongs to uid_, so for uid_ + 1 the owner does not match and
    // neither choice is left.
    EXPECT_EQ(handOverFolder(runtime.c_str(), temporary, uid_ + 1), std::nullopt)
        << "another user's folders are never used";
}

TEST_F(HandOverFolder, AnOpenOrLinkedFolderOfOursIsRefusedNotChanged) {
    const std::string temporary = folder("tmp", 01777);
    const std::string own = temporary + "/qrvn-" + std::to_string(uid_);
    fs::create_directory(own);
    chmod(own.c_str(), 0777);
    EXPECT_EQ(handOverFolder(nullptr, temporary, uid_), std::nullopt);
    struct stat info {};
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    // The mode is still 0777: a folder that is too open is refused, not tightened and then used.
    EXPECT_EQ(info.st_mode & 07777, 0777u);

    fs::remove(own);
    // The target is private and ours, so the link itself is the sole reason for the refusal. A
    // check that followed links would see mode 0700 and accept it.
    const std::string elsewhere = folder("elsewhere", 0700);
    fs::create_directory_symlink(elsewhere, own);
    EXPECT_EQ(handOverFolder(nullptr, temporary, uid_), std::nullopt);
    const std::string linkedRuntime = home_.path().string() + "/runtime-link";
    fs::create_directory_symlink(elsewhere, linkedRuntime);
    // The fallback path is still a link here as well, so the test asks just that the linked
    // runtime path is not handed back.
    EXPECT_NE(handOverFolder(linkedRuntime.c_str(), temporary, uid_), linkedRuntime);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
