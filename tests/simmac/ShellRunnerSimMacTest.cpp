// The live shell runner and process runner inside the simulated Mac: the login shell is the
// Mac's zsh, which reads the simulated ~/.zprofile.

#include "SimMac.h"

#include "services/LiveAccountRecord.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::homeFolder;
using test::writeTextFile;

// Google Test builds a new fixture for each TEST_F, so the tests share no runner objects. The
// order of the two members matters: `shell` is initialised from `process`, and members are
// initialised in the order of their declaration.
class ShellRunnerInSimulatedMac : public ::testing::Test {
protected:
    std::shared_ptr<LiveProcessRunner> process = std::make_shared<LiveProcessRunner>();
    ShellRunner shell{process};
};

TEST_F(ShellRunnerInSimulatedMac, LoginShellReadsTheZprofileAndTheMarkerCutsItsGreeting) {
    writeTextFile(homeFolder() / ".zprofile",
                  "echo 'Welcome back to your Mac!'\nexport QRVN_GREETING_SEEN=yes\n");

    // Run directly, zsh passes on what the profile prints, so the greeting is in the raw output.
    // This shows that the profile was read before the next check expects the greeting to be gone.
    const auto raw = process->run("/bin/zsh", {"-lc", "true"});
    EXPECT_EQ(raw.standardOutput, "Welcome back to your Mac!\n");

    // The variable's value proves that the same profile ran here too, while the text holds only
    // the command's own "yes" line.
    EXPECT_EQ(shell.run("echo \"$QRVN_GREETING_SEEN\""), (ShellRunner::Output{"yes\n", 0}));
}

TEST_F(ShellRunnerInSimulatedMac, ReportsTheCommandsStatus) {
    // Text and status are compared together: what the command printed before a failing exit must
    // be kept, here "partial" with status 3.
    EXPECT_EQ(shell.run("echo partial; exit 3"), (ShellRunner::Output{"partial\n", 3}));
}

TEST_F(ShellRunnerInSimulatedMac, LoginShellPathComesFromTheSystemPathFiles) {
    EXPECT_EQ(shell.run("echo $PATH").text, "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin\n");
}

TEST_F(ShellRunnerInSimulatedMac, ProgramsAnswerAsOnANewAppleSiliconMac) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        ProcessResult expected;
    } cases[] = {
        {"/usr/bin/sw_vers", {"-productVersion"}, {0, "15.3.1\n", ""}},
        {"/usr/sbin/sysctl", {"-in", "hw.optional.arm64"}, {0, "1\n", ""}},
        {"/usr/bin/uname", {"-m"}, {0, "arm64\n", ""}},
        {"/usr/sbin/dseditgroup",
         {"-o", "checkmember", "-m", "alex", "admin"},
         {0, "yes alex is a member of admin\n", ""}},
        {"/usr/bin/xcode-select",
         {"-p"},
         {2, "",
          "xcode-select: error: unable to get active developer directory, use `sudo "
          "xcode-select --switch path/to/Xcode.app` to set one (or see `man xcode-select`)\n"}},
        {"/usr/bin/which", {"python"}, {1, "", ""}},
        {"/usr/bin/which", {"python3"}, {0, "/usr/bin/python3\n", ""}},
    };
    // Each row compares exit code, standard output and standard error at once. A program that
    // fails is an ordinary result here, such as `which python` with status 1 and no text at all.
    for (const auto& c : cases)
        EXPECT_EQ(process->run(c.program, c.arguments), c.expected) << c.program;
}

TEST_F(ShellRunnerInSimulatedMac, StreamsLinesOfTheLoginShell) {
    auto stream = process->streamLines("/bin/zsh", {"-lc", "echo one; echo two >&2; exit 4"},
                                       std::nullopt, LiveProcessCancellation::make());
    std::vector<ProcessStreamEvent> events;
    while (auto event = stream.next())
        events.push_back(*event);
    // The line written to standard error arrives as a line event like the other, without its
    // newline, and the exit status is the last event before the stream ends.
    EXPECT_EQ(events, (std::vector{ProcessStreamEvent::line("one"), ProcessStreamEvent::line("two"),
                                   ProcessStreamEvent::exited(4)}));
}

TEST(SimulatedMacAccount, IsTheMacUserWithAPrivateTemporaryFolder) {
    EXPECT_EQ(getuid(), 501u);
    EXPECT_EQ(homeFolder(), "/Users/alex");
    EXPECT_EQ(LiveAccountRecord().currentAccount(), (AccountRecord{"alex", "/bin/zsh"}));

    const char* tmpdir = std::getenv("TMPDIR");
    // This has to be an ASSERT, since the stat call below must not be given a null path.
    ASSERT_NE(tmpdir, nullptr);
    struct stat info {};
    ASSERT_EQ(stat(tmpdir, &info), 0);
    EXPECT_EQ(info.st_uid, 501u);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions: 0700
    // gives access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
