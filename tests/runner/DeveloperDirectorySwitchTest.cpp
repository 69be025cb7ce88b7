/*
 * Checks the step that points macOS at the Command Line Tools, with sudo and xcode-select played
 * by scripted programs. The fixture's runner and process are shared by the helpers and the tests:
 * a test scripts the programs, starts the switch, then compares the events and the commands that
 * ran. The switch is judged in two stages: sudo's status comes first, and only a status of 0 leads
 * to reading the setting back, which then decides. A cancelled step ends without a read-back,
 * whether the cancel comes before sudo starts or while it runs.
 */
#include "PrivilegedRemedyFixture.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

constexpr const char* kPrompt =
    "Enter your Mac password to fix which Command Line Tools your Mac uses.";
// With -A, sudo gets the password from a helper program instead of a terminal. The text must match
// the runner's command exactly, as the scripts are stored under it.
constexpr const char* kSwitch =
    "/usr/bin/sudo -A /usr/bin/xcode-select --switch /Library/Developer/CommandLineTools";
// Prints the developer folder now in use.
constexpr const char* kReadBack = "/usr/bin/xcode-select -p";
constexpr const char* kPointing = "Pointing macOS at the Command Line Tools (xcode-select --switch "
                                  "/Library/Developer/CommandLineTools)…";

class DeveloperDirectorySwitchTest : public test::PrivilegedRemedyFixture {
protected:
    // The switch as the Command Line Tools remedy runs it: in a cancellable task.
    Runner::Stream start() {
        auto [stream, continuation] = Runner::Stream::make();
        // Supplies the step that the switch runs under and ties it to the stream, so cancelling
        // the stream also stops sudo.
        Runner::cancellableTaskStream(
            continuation, runner,
            [](const auto& out, const Runner& r, const auto& step, std::stop_token) {
                r.switchDeveloperDirectory(kPrompt, *step, out);
            });
        // The move is needed: stream is a structured binding, which a plain return would try to
        // copy.
        return std::move(stream);
    }
    std::vector<Event> switchFolder() {
        auto stream = start();
        return test::readAll(stream);
    }
};

TEST_F(DeveloperDirectorySwitchTest, JudgesTheSwitchBySudosStatusThenByTheReadBack) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> sudo;
        std::optional<std::string> readBack; // nothing: xcode-select -p cannot start
        std::vector<Event> after;            // the events after the opening line
    };
    // The read-back must equal the folder once its line feed is removed, so a trailing slash
    // already fails. Words about a password count as a refusal only with a failing status: the
    // same line gives completed(0) after exited(0) and canceled after exited(1).
    const std::vector<Case> cases = {
        {"the folder and a line feed",
         {Line::exited(0)},
         "/Library/Developer/CommandLineTools\n",
         {Event::completionField("clt_path", "switch_only"), Event::completed(0)}},
        {"a trailing slash is another folder",
         {Line::exited(0)},
         "/Library/Developer/CommandLineTools/\n",
         {Event::completed(1)}},
        {"Xcode still selected",
         {Line::exited(0)},
         "/Applications/Xcode.app/Contents/Developer\n",
         {Event::completed(1)}},
        {"the setting cannot be read", {Line::exited(0)}, std::nullopt, {Event::completed(1)}},
        {"password words with status 0 are no refusal",
         {Line::line("sudo: a password is required"), Line::exited(0)},
         "/Library/Developer/CommandLineTools\n",
         {Event::output("sudo: a password is required"),
          Event::completionField("clt_path", "switch_only"), Event::completed(0)}},
        {"a dismissed dialog",
         {Line::line("0:0: execution error: User canceled. (-128)"),
          Line::line("sudo: a password is required"), Line::exited(1)},
         "/Library/Developer/CommandLineTools\n",
         {Event::output("0:0: execution error: User canceled. (-128)"),
          Event::output("sudo: a password is required"), Event::canceled()}},
        {"the switch fails: its status, its own lines",
         {Line::line("xcode-select: error: invalid developer directory"), Line::exited(2)},
         "/Library/Developer/CommandLineTools\n",
         {Event::output("xcode-select: error: invalid developer directory"), Event::completed(2)}},
        {"sudo cannot start",
         {Line::failedToStart("No such file or directory")},
         "/Library/Developer/CommandLineTools\n",
         {Event::output("Couldn't change the developer tools setting: No such file or directory"),
          Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, since scripts and recorded calls would otherwise carry over.
        // The runner has to be pointed at it as well.
        process = std::make_shared<test::FakeProcessRunner>();
        runner.process = process;
        process->onStream(kSwitch, c.sudo);
        if (c.readBack)
            process->on(kReadBack, ProcessResult{0, *c.readBack, ""});
        std::vector<Event> expected{Event::output(kPointing)};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(switchFolder(), expected);
        // The session's files must be gone after every outcome, failures included.
        expectSessionCleanedUp();
        // Only a switch that went through is read back, within its time limit.
        const bool switched = c.sudo.back() == Line::exited(0);
        EXPECT_EQ(callsOf(kReadBack).size(), switched ? 1u : 0u);
        if (switched) {
            // The list holds a single entry, so the read-back is limited to ten seconds and sudo
            // itself runs without a limit.
            EXPECT_EQ(process->timeLimits(), std::vector<double>{10.0});
        }
    }
}

// sudo's 0 alone is not trusted: a setting that could not be read in time gives status 1, without
// a further message.
TEST_F(DeveloperDirectorySwitchTest, AReadBackPastItsTimeLimitIsNoSwitch) {
    process->onStream(kSwitch, {Line::exited(0)});
    process->onTimeLimitPassed(kReadBack);
    EXPECT_EQ(switchFolder(), (std::vector<Event>{Event::output(kPointing), Event::completed(1)}));
}

TEST_F(DeveloperDirectorySwitchTest, ASessionThatCannotBePreparedStartsNothing) {
    // Uses the real file system except for writing strings, which preparing the session needs. The
    // failure must surface before sudo is started.
    runner.fs = std::make_shared<test::FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(), [](std::string_view operation, const std::string&) {
            if (operation == "writeString")
                throw PlatformError(ENOSPC, "The disk is full.");
        });
    EXPECT_EQ(switchFolder(),
              (std::vector<Event>{
                  Event::output("Couldn't change the developer tools setting: The disk is full."),
                  Event::completed(-1)}));
    EXPECT_TRUE(process->calls().empty());
}

TEST_F(DeveloperDirectorySwitchTest, CancellingWhileSudoRunsEndsCanceledAndCleansUp) {
    // sudo runs until the step's cancel stops it, then exits 0: still canceled, no read-back.
    process->onHangingStream(kSwitch, {}, 0);
    auto stream = start();
    bool ended = false;
    EXPECT_EQ(stream.nextFor(std::chrono::seconds(10), &ended), Event::output(kPointing));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The opening line is sent before sudo starts. Cancelling right after it could stop the step
    // too early and miss the case meant here.
    while (callsOf("/usr/bin/sudo").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Taken while the session is still open, because the path is needed after the cancel to see
    // the folder disappear.
    const auto folder = sessionFolder();
    stream.cancel(); // the reader walks away
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The clean-up happens on the task's side after cancel returns, so the test polls for it, for
    // ten seconds at most.
    while (std::filesystem::exists(folder) && std::chrono::steady_clock::now() < stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(callsOf(kReadBack).empty());
}

TEST_F(DeveloperDirectorySwitchTest, AStepCancelledBeforeItsStartAsksForNoPassword) {
    auto [stream, continuation] = Runner::Stream::make();
    CancellableProcess step;
    step.cancel();
    // Runs on the test's own thread, so a local step is enough.
    runner.switchDeveloperDirectory(kPrompt, step, continuation);
    // Not even the opening line is sent, because the cancel is noticed first.
    EXPECT_EQ(test::readAll(stream), std::vector<Event>{Event::canceled()});
    EXPECT_TRUE(process->calls().empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
