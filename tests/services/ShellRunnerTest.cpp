/*
 * Runs commands through a login shell and checks that just the command's own output and its exit
 * status come back. The shell is told to echo a marker line before the command, so whatever the
 * start-up files print lies ahead of the marker and is cut off. The cut is tested alone, then with
 * real shells under a temporary HOME, then with a scripted runner that starts no process. A shell
 * that gives no result comes back as empty text with status -1.
 */
#include "services/ShellRunner.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"
#include "services/LiveProcessRunner.h"
#include "support/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Text without a marker comes back whole, while a marker with no line break after it gives empty
// text. The rest of the marker's line goes too, so " trailing" is dropped. CR LF counts as one
// break: "\r\nx" gives "x", not "\nx".
TEST(TextAfterMarker, CutsAtTheFirstLineBreakAfterTheFirstMarker) {
    struct Case {
        std::string output, expected;
    } cases[] = {
        {"Welcome!\n__QRVN_CMD_OUTPUT__\n3.2.1\n", "3.2.1\n"},
        {"__QRVN_CMD_OUTPUT__", ""},
        {"greeting only\n", "greeting only\n"},
        {"__QRVN_CMD_OUTPUT__\r\nx", "x"},
        {"__QRVN_CMD_OUTPUT__\rx", "x"},
        {"__QRVN_CMD_OUTPUT__ trailing\u2028x", "x"},
        {"__QRVN_CMD_OUTPUT__\u0085x", "x"},
        {"__QRVN_CMD_OUTPUT__\na\n__QRVN_CMD_OUTPUT__\nb", "a\n__QRVN_CMD_OUTPUT__\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textAfterMarker(c.output), c.expected) << c.output;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn

namespace qrvn {
namespace QRVN_UNITY_ID {

class ShellRunnerLoginShell : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = makeTemporaryFolder("qrvn-home-");
        const char* old = std::getenv("HOME");
        oldHome_ = old ? old : "";
        // Set before any shell starts, because a child process takes its environment from this
        // one.
        setenv("HOME", home_.c_str(), 1);
        std::ofstream(home_ / ".zprofile")
            << "echo 'Welcome to your Mac!'\nexport QRVN_GREETED=yes\n";
    }
    void TearDown() override {
        setenv("HOME", oldHome_.c_str(), 1);
        std::filesystem::remove_all(home_);
    }
    std::filesystem::path home_;
    std::string oldHome_;
};

TEST_F(ShellRunnerLoginShell, ReadsTheStartUpFilesAndDropsWhatTheyPrint) {
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    // The "yes" proves that .zprofile was read, since the variable is exported there.
    EXPECT_EQ(shell.run("echo 5.9; echo $QRVN_GREETED"), (ShellRunner::Output{"5.9\nyes\n", 0}));
    EXPECT_EQ(shell.run("exit 3"), (ShellRunner::Output{"", 3}));
    EXPECT_EQ(shell.run("echo only-stderr >&2"), (ShellRunner::Output{"", 0}));
}

TEST_F(ShellRunnerLoginShell, ADaemonStartedByTheStartUpFilesDoesNotHoldTheRun) {
    auto clock = std::make_shared<test::ManualClock>();
    test::PidFile pids;
    // Opening the file again replaces the greeting from SetUp. The background sleep inherits the
    // shell's output pipe, so the pipe stays open after the shell has exited.
    std::ofstream(home_ / ".zprofile") << "sleep 30 & echo $! > " << pids.path() << "\n";
    ShellRunner shell{std::make_shared<LiveProcessRunner>(clock)};
    std::optional<ShellRunner::Output> output;
    // The run blocks until the manual clock moves, so it needs a thread of its own while this one
    // moves the clock.
    std::jthread caller([&] { output = shell.run("echo 5.9"); });
    // Advancing before the runner sleeps would set its deadline after the jump, and nothing would
    // move the clock again.
    ASSERT_TRUE(clock->waitForSleeperDueIn(LiveProcessRunner::pipeWaitAfterExit));
    clock->advance(LiveProcessRunner::pipeWaitAfterExit);
    caller.join();
    EXPECT_EQ(output, (ShellRunner::Output{"5.9\n", 0}));
}

TEST(ShellRunner, AShellPastItsTimeLimitCountsAsOneThatCouldNotStart) {
    auto runner = std::make_shared<test::FakeProcessRunner>();
    runner->onTimeLimitPassed("/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; brew --version");
    // A good answer is scripted for the same command line, so the -1 below shows that the time
    // limit wins over it.
    runner->on("/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; brew --version",
               {0, "__QRVN_CMD_OUTPUT__\n4.4\n", ""});
    EXPECT_EQ(ShellRunner{runner}.run("brew --version"), (ShellRunner::Output{"", -1}));
    runner->onTimeLimitPassed("/bin/zsh -lc command -v brew");
    EXPECT_FALSE(runInLoginShell(*runner, "command -v brew"));
    EXPECT_EQ(runner->timeLimits(), std::vector<double>(2, kLoginShellTimeLimit.count()));
}

TEST(ShellRunner, AShellThatCannotStartGivesEmptyTextAndMinusOne) {
    auto runner = std::make_shared<test::FakeProcessRunner>(); // knows no program: launch fails
    ShellRunner shell{runner};
    EXPECT_EQ(shell.run("brew --version"), (ShellRunner::Output{"", -1}));
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0].commandLine(),
              "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; brew --version");
    EXPECT_FALSE(runner->calls()[0].environment) << "the login shell inherits the environment";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
