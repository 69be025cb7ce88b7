// The Homebrew remedies run by the remediation runner with the live services in simulated Macs:
// Homebrew's own install on a new Mac and on a standard account, a fixed cask and the Claude
// Code command-line tool on a developer's Mac, and the GitHub command-line tool through the
// formula install on a Mac whose Homebrew holds only Git. The post-install checker then looks
// for what each left behind.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "fakes/StreamReading.h"
#include "model/ProductConfig.h"
#include "runner/PostInstallChecker.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using test::outputLines;
using ::testing::Contains;
using ::testing::HasSubstr;

// Handed to the runner with every remedy. Homebrew's own install shows a different text in its
// dialog, which the new Mac's test looks for in the dialog log.
constexpr const char* kReason = "Quorvane needs your Mac password to install software.";

// Shared by the suites below, each of which derives its own fixture to get its own Mac. A test
// runs a remedy, reads its events to the end, and then asks the checker about the disk, so what
// the run reports and what it left behind are checked separately.
class HomebrewRemedyInMac : public ::testing::Test {
protected:
    // Made anew for each run, so a later run looks for Homebrew again instead of keeping an old
    // answer.
    Runner runner() const {
        const auto& live = AppServices::live();
        Runner r;
        r.process = live.processRunner;
        r.fs = live.fs;
        r.http = live.http;
        // Asked of the runner itself once its services are set. It is empty on a Mac without
        // Homebrew, which the new Mac's test requires before it installs.
        r.brewPath = r.installedBrewPath();
        return r;
    }
    std::vector<Event> run(const SetupRemediation& remedy) {
        auto stream = runner().run(remedy, kReason);
        return test::readAll(stream, std::chrono::seconds(50));
    }
    // What the post-install checker says about the remedy's result; nothing when it is there.
    static std::optional<std::string> postInstallCheck(const SetupRemediation& remedy) {
        // The checker shares nothing with the runner that did the install except the live
        // services, so its answer does not depend on the events of the run.
        return PostInstallChecker{ShellRunner{AppServices::live().processRunner},
                                  AppServices::live().fs}
            .check(remedy.postInstallCheck());
    }
    // Compares whole events, contents included: completed(0) does not count completed(1), and a
    // cask's event counts only with the same cask name.
    static std::size_t count(const std::vector<Event>& events, const Event& wanted) {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), wanted));
    }

    test::SimulatedInternet internet;
    fs::path home = test::homeFolder();
};

// ---- Homebrew's own install ------------------------------------------------------------------

class HomebrewInstallRemedyOnNewMac : public HomebrewRemedyInMac {};
QRVN_SIMMAC_SCENARIO(HomebrewInstallRemedyOnNewMac, "new-mac");

TEST_F(HomebrewInstallRemedyOnNewMac, InstallsThroughTheInstallerAndRelaysItsLines) {
    ASSERT_FALSE(runner().brewPath); // the install does not need Homebrew
    const auto events = run(SetupRemediation::installHomebrew());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // The installer that does the work has an ending of its own. Were it relayed and followed by
    // another from the runner, the count would be 2 and a reader could take the first for the end.
    EXPECT_EQ(count(events, Event::completed(0)), 1u);
    const auto lines = outputLines(events);
    EXPECT_THAT(lines, Contains("==> Installation successful!"));
    EXPECT_THAT(lines, Contains("Done. Backup copy at " + (home / ".zprofile.bak").string() + "."));
    // The dialog did appear, as its log shows below, but a run that succeeds does not report it.
    // The standard account's test covers the case where it is reported.
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::PasswordAsked>()) << event;
    EXPECT_THAT(test::readTextFile("/var/simmac/dialogs.log"),
                HasSubstr("\tEnter your Mac password to install Homebrew.\n"));
    EXPECT_EQ(postInstallCheck(SetupRemediation::installHomebrew()), std::nullopt);
}

class HomebrewInstallRemedyOnStandardAccount : public HomebrewRemedyInMac {};
QRVN_SIMMAC_SCENARIO(HomebrewInstallRemedyOnStandardAccount, "standard-account");

TEST_F(HomebrewInstallRemedyOnStandardAccount, AFailureAfterTheDialogReportsItBeforeTheEnd) {
    const auto events = run(SetupRemediation::installHomebrew());
    // The test reads the last event and the one before it; with fewer than two, size() - 2 would
    // wrap round to a huge index.
    ASSERT_GE(events.size(), 2u);
    const auto* end = events.back().as<Event::Completed>();
    // A canceled run would give null here, so this also checks that the failure is not reported as
    // a cancellation.
    ASSERT_TRUE(end) << testing::PrintToString(events);
    EXPECT_NE(end->exitCode, 0);
    // The report must come directly before the ending, so whoever handles the failure already
    // knows that a password was asked for.
    const auto* asked = events[events.size() - 2].as<Event::PasswordAsked>();
    ASSERT_TRUE(asked) << testing::PrintToString(events);
    // How often sudo asks before it gives up is left open; one time is enough.
    EXPECT_GE(asked->times, 1);
    EXPECT_FALSE(fs::exists("/opt/homebrew/bin/brew"));
    // The shell line belongs to a finished install. Written after a failure, it would make each
    // new terminal call a brew that is not there.
    EXPECT_FALSE(fs::exists(home / ".zprofile"));
}

// ---- casks on a developer's Mac ------------------------------------------------------------

class CaskRemedyOnDeveloperMac : public HomebrewRemedyInMac {};
QRVN_SIMMAC_SCENARIO(CaskRemedyOnDeveloperMac, "developer-mac");

TEST_F(CaskRemedyOnDeveloperMac, ACaskIsInstalledAndTheCheckerFindsItsBundle) {
    // Without this, the checker could find a bundle that was there before the run and the test
    // would prove nothing.
    ASSERT_FALSE(fs::exists("/Applications/Cursor.app"));
    const auto events = run(SetupRemediation::installCursor());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // The runner's own announcement comes before anything brew prints.
    EXPECT_EQ(outputLines(events).front(), "Installing Cursor with Homebrew…");
    EXPECT_EQ(count(events, Event::caskInstallRunning("cursor")), 1u);
    EXPECT_TRUE(fs::exists("/Applications/Cursor.app"));
    EXPECT_EQ(postInstallCheck(SetupRemediation::installCursor()), std::nullopt);
}

// Warp's copy in /Applications, which the user cannot remove, blocks the plain install; the
// forced retry removes it through the password dialog, as Homebrew does, and installs the cask.
TEST_F(CaskRemedyOnDeveloperMac, AnAppInTheWayIsReplacedByTheForcedRetry) {
    // The copy in the way is what makes the plain install fail; without it the forced retry would
    // not be reached.
    ASSERT_TRUE(fs::exists("/Applications/Warp.app"));
    const auto events = run(SetupRemediation::installWarp());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // Two brew installs run here, but the failed first one must not end the stream: only the
    // retry's result is reported.
    EXPECT_EQ(count(events, Event::completed(0)), 1u);
    // The retry does not announce the cask again, so a listener that reacts to this event does so
    // once for each remedy.
    EXPECT_EQ(count(events, Event::caskInstallRunning("warp")), 1u);
    EXPECT_THAT(outputLines(events), Contains("A leftover file is blocking the install. Trying "
                                              "again with brew install --cask --force warp…"));
    // Warp.app was there before the run, so its presence would not show an install. Homebrew's
    // record of the cask does.
    EXPECT_TRUE(fs::exists("/opt/homebrew/Caskroom/warp"));
    EXPECT_EQ(postInstallCheck(SetupRemediation::installWarp()), std::nullopt);
}

TEST_F(CaskRemedyOnDeveloperMac, TheClaudeCLITurnsOnItsAutomaticUpdatesInTheHome) {
    const auto events = run(SetupRemediation::installClaudeCLI());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // The event carries the cask's full name with its @latest part, not the name shown to the
    // user.
    EXPECT_EQ(count(events, Event::caskInstallRunning("claude-code@latest")), 1u);
    const auto lines = outputLines(events);
    // As the last line of output, this shows that the setting is written after the cask is
    // installed.
    EXPECT_EQ(lines.back(), "Turned on automatic updates for Claude Code in ~/.zprofile (backup "
                            "copy at " +
                                (home / ".zprofile.bak").string() + ").");
    // Kept so that the file can be compared after the second run.
    const auto zprofile = test::readTextFile(home / ".zprofile");
    // This runner has no fixed day, unlike the installer's tests, so the expected marker is built
    // from the current time. A substring is enough, because a developer's .zprofile may hold other
    // lines.
    EXPECT_THAT(zprofile,
                HasSubstr(ProductConfig::shellMarkerComment("Claude Code auto-update",
                                                            std::chrono::system_clock::now()) +
                          "\nexport CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=1\n"));
    EXPECT_EQ(postInstallCheck(SetupRemediation::installClaudeCLI()), std::nullopt);

    // A second run finds the line and leaves the file as it is.
    const auto again = run(SetupRemediation::installClaudeCLI());
    EXPECT_THAT(
        outputLines(again),
        Contains("Automatic updates for Claude Code are already turned on in ~/.zprofile."));
    // Equality of the whole text rules out a second export line and also a marker with a renewed
    // date.
    EXPECT_EQ(test::readTextFile(home / ".zprofile"), zprofile);
}

// ---- a formula -------------------------------------------------------------------------------

class FormulaRemedyOnHomebrewMac : public HomebrewRemedyInMac {};
QRVN_SIMMAC_SCENARIO(FormulaRemedyOnHomebrewMac, "homebrew-mac");

TEST_F(FormulaRemedyOnHomebrewMac, GhIsInstalledThroughTheFormulaInstall) {
    // The Mac has Homebrew but not gh, so the command found at the end must come from this run.
    ASSERT_FALSE(fs::exists("/opt/homebrew/bin/gh"));
    const auto events = run(SetupRemediation::installGh());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0)) << testing::PrintToString(events);
    // The event for a running cask must be absent: it would mean that gh had taken the cask path
    // instead of the formula's.
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::CaskInstallRunning>()) << event;
    EXPECT_TRUE(fs::exists("/opt/homebrew/bin/gh"));
    EXPECT_EQ(postInstallCheck(SetupRemediation::installGh()), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
