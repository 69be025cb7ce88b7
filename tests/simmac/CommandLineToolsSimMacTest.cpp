// The Command Line Tools install with the live services inside simulated Macs: Software Update,
// sudo with the password dialog, the developer tools' programs and Apple's catalogue on the
// simulated internet.

#include "SimMac.h"
#include "SimMacProcesses.h"
#include "SimulatedInternet.h"

#include "fakes/EditionInForce.h"
#include "fakes/StreamReading.h"
#include "model/CommandLineToolsFailure.h"
#include "model/ProductConfig.h"
#include "runner/CommandLineToolsRemedy.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// While this file exists, softwareupdate -l offers the Command Line Tools. The tests read it as a
// trace of the listing step: absent after a run that finished or never listed, still there after a
// cancel in the middle of the first listing.
const fs::path kMarker = "/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress";
// Compared whole with the last output line, so the curly apostrophe has to match too. It is the
// expected ending for a failed download on both a new and a damaged Mac, and for a missing
// compiler on a new Mac.
const std::string kDidNotFinish =
    "The Command Line Tools didn’t finish installing. To install them yourself, paste "
    "xcode-select --install into a terminal and press Return.";

// Replaces three services and leaves the runner's other members at their defaults. It returns by
// value, so a test can change one setting on its own copy first, as the silent catalogue test does
// with the sample time.
Runner liveRunner() {
    Runner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    runner.http = AppServices::live().http;
    return runner;
}

// Runs one remedy from start to finish and returns its events in order. It offers no handle on the
// running step, so the two cancel tests call installCommandLineTools directly instead.
std::vector<Event> runRemedy(const SetupRemediation& remedy, const Runner& runner = liveRunner()) {
    // The text differs from every sentence expected below, so a run that ended by showing it would
    // fail the comparisons of the last line.
    auto stream = runner.run(remedy, "a reason this remedy never shows");
    return test::readAll(stream, std::chrono::seconds(60));
}

using test::outputLines;

// Polls about every 20 ms and tells whether the condition came true in time. The condition is
// tried before the clock is read, so one that already holds gives true even with a limit of zero.
// With 5500 ms, a condition that never holds is tried at most about 275 times.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right when the wall clock is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Reached only after a failed try. After the last sleep the condition therefore gets one
        // more chance before the wait is given up.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The password sessions left in the private temporary folder.
std::vector<std::string> passwordSessions() {
    std::vector<std::string> left;
    // Looks at the folder's direct entries only. TMPDIR has to be set and name an existing folder,
    // since the path is built straight from the variable and the iterator throws when it can't
    // open it.
    for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
        if (entry.path().filename().string().starts_with("bkw-priv-"))
            left.push_back(entry.path().filename().string());
    return left;
}

// Chooses how the simulated softwareupdate -i ends. It has to be called before the remedy starts;
// the tables below set it anew for each case.
void installOutcome(const std::string& outcome) {
    test::writeTextFile("/var/simmac/softwareupdate-install", outcome + "\n");
}

// ---- a new Mac ------------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(ToolsInstallOnNewMac, "new-mac");
TEST(ToolsInstallOnNewMac, InstallsThroughTheDialogAndTheCompilerRunsAfterwards) {
    // Kept in a local for the whole test, because the dialog log checked below begins with the
    // name of the edition in force.
    const test::EditionInForce edition(test::appsEditionNamed("Quorvane"));
    // The compiler must fail first. Otherwise the exit code 0 after the install would prove
    // nothing.
    ASSERT_NE(LiveProcessRunner().run("/usr/bin/clang", {"--version"}).exitCode, 0);
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    const auto lines = outputLines(events);
    EXPECT_EQ(lines.front(), "Checking with Apple for the Command Line Tools…");
    EXPECT_THAT(lines, Contains("Found: Command Line Tools for Xcode-16.2"));
    EXPECT_EQ(lines.back(), "Command Line Tools installed.");
    // The last two events are compared together because their order matters: the field that names
    // the path taken comes before the completion. A new Mac gives "install", damaged tools
    // "reinstall_over_damaged" and working tools "switch_only".
    EXPECT_EQ(
        std::vector<Event>(events.end() - 2, events.end()),
        (std::vector<Event>{Event::completionField("clt_path", "install"), Event::completed(0)}));
    // The whole log is compared, so this also shows that a single password dialog served the
    // complete install. A log line is the dialog's title, a tab and its text.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              "Quorvane\tEnter your Mac password to install Apple's Command Line Tools.\n");

    const auto clang = LiveProcessRunner().run("/usr/bin/clang", {"--version"});
    EXPECT_EQ(clang.exitCode, 0) << clang.standardError;
    // A separate process is asked, so the answer comes from what the install left on the Mac and
    // not from anything the runner remembers.
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/xcode-select", {"-p"}).standardOutput,
              "/Library/Developer/CommandLineTools\n");
    // A finished install takes away both of its traces: the marker that made Apple's list offer
    // the tools and the folder of the password session.
    EXPECT_FALSE(fs::exists(kMarker));
    EXPECT_THAT(passwordSessions(), ::testing::IsEmpty());
}

// The figure travels as text. The expected sentence has "12,5" with its decimal comma, and the
// classifier must return the same "12,5", so turning it into a number on the way and printing it
// with a point would fail here.
TEST(ToolsInstallOnNewMac, SaysHowMuchSpaceApplesInstallerNeeds) {
    installOutcome("no-space");
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    const auto lines = outputLines(events);
    EXPECT_EQ(lines.back(), "Apple's installer needs 12,5 GB of free space to install the Command "
                            "Line Tools, and this Mac doesn't have that much free. Free up some "
                            "space, then try again.");
    EXPECT_EQ(events.back(), Event::completed(1));
    // The classifier takes one text, so the lines are joined again with a newline after each. This
    // shows that the failure can still be recognised from the output the runner passed on.
    std::string joined;
    for (const auto& line : lines)
        joined += line + "\n";
    EXPECT_EQ(CommandLineToolsFailure::classify(joined),
              CommandLineToolsFailure::notEnoughDiskSpace("12,5"));
}

// Two different failures share one sentence but keep their own exit codes, 1 for the download and
// 3 for tools that are missing afterwards. A change that merges the codes passes the first
// expectation and fails the second.
TEST(ToolsInstallOnNewMac, AFailedDownloadOrAMissingCompilerEndsWithTheGenericSentence) {
    const struct {
        const char* outcome;
        std::int32_t exitCode;
    } cases[] = {
        {"download-error", 1}, {"missing", 3}, // a fresh install: no old folder to blame
    };
    for (const auto& c : cases) {
        installOutcome(c.outcome);
        const auto events = runRemedy(SetupRemediation::installCommandLineTools());
        EXPECT_EQ(outputLines(events).back(), kDidNotFinish) << c.outcome;
        EXPECT_EQ(events.back(), Event::completed(c.exitCode)) << c.outcome;
    }
    // Checked after both runs, so a session left behind by either of them is found.
    EXPECT_THAT(passwordSessions(), ::testing::IsEmpty());
}

TEST(ToolsInstallOnNewMac, ADismissedDialogEndsCanceledAndInstallsNothing) {
    // One line answers one dialog, so the first password dialog is dismissed.
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    EXPECT_EQ(events.back(), Event::canceled());
    // The last event alone would not show a success reported earlier in the stream, so all the
    // events are searched for one.
    EXPECT_THAT(events, Not(Contains(Event::completed(0))));
    // The folder itself must be missing, not just the compiler in it: a dismissed dialog has to
    // stop the work before anything is written as root.
    EXPECT_FALSE(fs::exists("/Library/Developer/CommandLineTools"));
    EXPECT_THAT(passwordSessions(), ::testing::IsEmpty());
    EXPECT_FALSE(test::processRuns("softwareupdate"));
}

// The runner is started on a thread of its own, with the prompt, the stream's writing end and the
// step handed to it, so that this thread can cancel in the middle of the install.
TEST(ToolsInstallOnNewMac, ACancelWhileTheRootInstallRunsStopsItsWholeTree) {
    installOutcome("slow");
    // Shared by both threads: the runner works through it, and the test cancels through it.
    auto step = std::make_shared<CancellableProcess>();
    auto [stream, continuation] = Runner::Stream::make();
    // The init-capture gives the thread its own copy of the continuation. The step is captured by
    // reference, so the thread has to be joined before this test returns.
    std::thread task([&, continuation = continuation] {
        liveRunner().installCommandLineTools(
            "Enter your Mac password to install Apple's Command Line Tools.", continuation, step);
    });
    // The sleep belongs to the slow install, so seeing it means the password was accepted and the
    // root part is running. A cancel before that would test an earlier step.
    ASSERT_TRUE(waitUntil([] { return test::processRuns("sleep"); }, std::chrono::seconds(20)));
    step->cancel();
    // The cancel has to end the stream as well as the processes, since the events are read to
    // their end before the thread is joined.
    const auto events = test::readAll(stream, std::chrono::seconds(20));
    task.join();
    EXPECT_EQ(events.back(), Event::canceled());
    // Nothing of the install outlives the stop sequence's grace.
    EXPECT_TRUE(waitUntil(
        [] { return !test::processRuns("softwareupdate") && !test::processRuns("sleep"); },
        std::chrono::milliseconds(5500)));
    EXPECT_THAT(passwordSessions(), ::testing::IsEmpty());
    // Looks for the compiler and not for the folder, so a folder that the install had already made
    // would not fail this test.
    EXPECT_FALSE(fs::exists("/Library/Developer/CommandLineTools/usr/bin/clang"));
}

// ---- damaged tools --------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(ToolsInstallOverDamagedTools, "damaged-tools");
// The plain install remedy is asked for, yet the runner picks the reinstall path from the state of
// the Mac. The prompt then says "reinstall", and the completion field names the damaged tools.
TEST(ToolsInstallOverDamagedTools, ReinstallsWithTheReinstallPrompt) {
    const test::EditionInForce edition(test::appsEditionNamed("Quorvane"));
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
              (std::vector<Event>{Event::completionField("clt_path", "reinstall_over_damaged"),
                                  Event::completed(0)}));
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              "Quorvane\tEnter your Mac password to reinstall Apple's Command Line Tools.\n");
    // Git stands for the tools as a whole here: it has to run again once the reinstall is done.
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/git", {"--version"}).exitCode, 0);
}

// Exit code 3 on a Mac with an old folder blames that folder, while the new Mac's 3 gives the
// generic sentence. When the download failed too, the download wins: code 1 and the generic
// sentence, because removing the old folder would not help.
TEST(ToolsInstallOverDamagedTools, AStillMissingCompilerBlamesTheOldFolderUnlessTheDownloadFailed) {
    const struct {
        const char* outcome;
        std::string sentence;
        std::int32_t exitCode;
    } cases[] = {
        {"missing", "The old tools folder needs removing first", 3},
        {"missing-after-download-error", kDidNotFinish, 1},
    };
    for (const auto& c : cases) {
        installOutcome(c.outcome);
        const auto events = runRemedy(SetupRemediation::reinstallCommandLineTools());
        EXPECT_EQ(outputLines(events).back(), c.sentence) << c.outcome;
        EXPECT_EQ(events.back(), Event::completed(c.exitCode)) << c.outcome;
    }
}

// ---- working tools --------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(ToolsInstallOnDeveloperMac, "developer-mac");
// A reinstall is asked for, but tools that work are not downloaded again. The runner just switches
// the developer directory, which still takes root and therefore a dialog with a prompt of its own.
TEST(ToolsInstallOnDeveloperMac, WorkingToolsOnlyGetTheDeveloperDirectorySwitched) {
    const test::EditionInForce edition(test::appsEditionNamed("Quorvane"));
    const auto events = runRemedy(SetupRemediation::reinstallCommandLineTools());
    const auto lines = outputLines(events);
    EXPECT_THAT(lines, Contains("Pointing macOS at the Command Line Tools (xcode-select --switch "
                                "/Library/Developer/CommandLineTools)…"));
    // The absence of this line shows that Apple's list was skipped altogether, not asked and then
    // ignored.
    EXPECT_THAT(lines, Not(Contains("Checking with Apple for the Command Line Tools…")));
    EXPECT_EQ(std::vector<Event>(events.end() - 2, events.end()),
              (std::vector<Event>{Event::completionField("clt_path", "switch_only"),
                                  Event::completed(0)}));
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              "Quorvane\tEnter your Mac password to fix which Command Line Tools your Mac uses.\n");
    EXPECT_FALSE(fs::exists(kMarker)); // no listing was asked for
    EXPECT_THAT(passwordSessions(), ::testing::IsEmpty());
}

// ---- labels and listings --------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(ToolsInstallWithQuotedLabel, "quoted-tools-label");
// The label holds an apostrophe, double quotes and $HOME. Put between single quotes as it stands,
// it would end the quoting at "it's"; between double quotes, the shell would expand $HOME. The
// install can find its package only if the label arrives unchanged, so success and a working
// compiler prove the quoting.
TEST(ToolsInstallWithQuotedLabel, TheLabelReachesSoftwareUpdateAsOneWord) {
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    EXPECT_THAT(outputLines(events),
                Contains("Found: Command Line Tools for Xcode-16.4 (it's \"beta\" $HOME)"));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/clang", {"--version"}).exitCode, 0);
}

// The first name ties the scenario to the test suite, the second picks the state in which the
// simulated Mac starts.
QRVN_SIMMAC_SCENARIO(ToolsInstallNeedsMacOSUpdate, "macos-update-offered");
TEST(ToolsInstallNeedsMacOSUpdate, NamesTheUpdateToInstallFirst) {
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    const auto lines = outputLines(events);
    // Guards the index below, and makes sure that the last line is a different one from lines[1].
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Apple's software update listed:");
    EXPECT_EQ(lines.back(),
              "Your Mac needs a macOS update before Apple will provide the Command Line Tools. "
              "Apple offered macOS 15.6 (about 6.1 GB), which restarts your Mac. Open System "
              "Settings › General › Software Update, install it, then open this app again.");
    // A needed macOS update counts as a failure of the remedy with exit code 1, and the marker is
    // removed on this path too.
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_FALSE(fs::exists(kMarker));
}

QRVN_SIMMAC_SCENARIO(ToolsNotOffered, "tools-not-offered");
// An empty list has two possible causes, which the runner tells apart by fetching Apple's
// catalogue itself. The catalogue answers here, so the network is not blamed.
TEST(ToolsNotOffered, AnAnsweringCatalogueMeansApplesListWasEmpty) {
    test::SimulatedInternet internet;
    // Without the simulated internet the catalogue would be out of reach, and the run would end
    // with the other sentence.
    ASSERT_TRUE(internet.running());
    const auto events = runRemedy(SetupRemediation::installCommandLineTools());
    EXPECT_EQ(outputLines(events).back(),
              "Apple’s software update didn’t offer a Command Line Tools package. This can happen "
              "when the connection drops partway through. Try again, or download the tools "
              "directly from Apple instead.");
    EXPECT_EQ(events.back(), Event::completed(1));
    // A substring is enough, as the log line goes on with the status after the address.
    EXPECT_THAT(internet.requests(),
                Contains(HasSubstr("GET " + CommandLineToolsFailure::softwareUpdateCatalogURL())));
    EXPECT_FALSE(fs::exists(kMarker));
}

TEST(ToolsNotOffered, ASilentCatalogueMeansTheServerIsOutOfReach) {
    test::SimulatedInternet internet;
    const auto& url = CommandLineToolsFailure::softwareUpdateCatalogURL();
    internet.control(url.substr(url.find("://") + 3), "silent");
    auto runner = liveRunner();
    runner.softwareUpdateCatalogSampleSeconds = 2; // the same rule as 10 s, sooner
    const auto started = std::chrono::steady_clock::now();
    const auto events = runRemedy(SetupRemediation::installCommandLineTools(), runner);
    // At least the full sample time has to pass. A quicker end would mean that the runner gave up
    // without waiting for the silent server.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(outputLines(events).back(),
              "Your Mac couldn't reach Apple's update server. Check that you're online, then try "
              "again. School and work networks sometimes block this server. If you're on one, "
              "download the tools from Apple's website instead (the link below shows how).");
    EXPECT_EQ(events.back(), Event::completed(1));
}

QRVN_SIMMAC_SCENARIO(ToolsListingNeverEnds, "endless-updates");
// Cancels one stage earlier than the slow install does: in the first listing, before a package is
// found or a password asked for.
TEST(ToolsListingNeverEnds, ACancelStopsTheListingAndStartsNothingMore) {
    auto step = std::make_shared<CancellableProcess>();
    auto [stream, continuation] = Runner::Stream::make();
    std::thread task([&, continuation = continuation] {
        liveRunner().installCommandLineTools(
            "Enter your Mac password to install Apple's Command Line Tools.", continuation, step);
    });
    // The process has to be visible before the cancel, or the run might be stopped before the
    // listing had begun.
    ASSERT_TRUE(
        waitUntil([] { return test::processRuns("softwareupdate"); }, std::chrono::seconds(20)));
    step->cancel();
    const auto events = test::readAll(stream, std::chrono::seconds(20));
    task.join();
    EXPECT_EQ(events.back(), Event::canceled());
    // The one line allowed is the one printed before the listing. A second line would mean that
    // the runner went on after the cancel.
    EXPECT_EQ(outputLines(events),
              (std::vector<std::string>{"Checking with Apple for the Command Line Tools…"}));
    EXPECT_FALSE(test::processRuns("softwareupdate"));
    // No second listing and no clean-up run: the marker that the first touch made stays.
    EXPECT_TRUE(fs::exists(kMarker));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
