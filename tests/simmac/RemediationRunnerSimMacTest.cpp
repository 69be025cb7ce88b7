// The remediation runner's software-update listing and the post-install checker, with the live
// services, inside simulated Macs.

#include "SimMac.h"
#include "SimMacProcesses.h"

#include "runner/PostInstallChecker.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

SetupRemediationRunner liveRunner() {
    SetupRemediationRunner runner;
    runner.process = AppServices::live().processRunner;
    runner.fs = AppServices::live().fs;
    return runner;
}

// Lists the updates with a step that nothing cancels, so the call returns when the listing ends by
// itself. The test of cancelling makes its own step instead.
SetupRemediationRunner::SoftwareUpdateList listUpdates() {
    CancellableProcess step;
    return liveRunner().listSoftwareUpdates(step);
}

// The temporary stream creates the file and closes it within the statement. Its presence is what
// counts, so nothing is written.
void markToolsInstallOnDemand() {
    std::ofstream("/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress");
}

QRVN_SIMMAC_SCENARIO(SoftwareUpdateOnNewMac, "new-mac");
// Calls the listing twice on the same Mac with just the marker changed between them, so the marker
// alone explains why the label appears.
TEST(SoftwareUpdateOnNewMac, ListsTheToolsOnlyWhileTheInstallMarkerExists) {
    auto list = listUpdates();
    EXPECT_EQ(list.label, std::nullopt);
    EXPECT_EQ(offeredMacOSUpdate(list.listing), std::nullopt);
    EXPECT_NE(softwareUpdateListingExcerpt(list.listing, 700).find("No new software available."),
              std::string::npos);

    markToolsInstallOnDemand();
    list = listUpdates();
    EXPECT_EQ(list.label, "Command Line Tools for Xcode-16.2");
}

QRVN_SIMMAC_SCENARIO(SoftwareUpdateWithTwoToolsLabels, "two-tools-labels");
// With two tools labels on offer, the choice has to be the later version, 16.4, whatever else the
// listing holds.
TEST(SoftwareUpdateWithTwoToolsLabels, ChoosesTheNewerTools) {
    markToolsInstallOnDemand();
    EXPECT_EQ(listUpdates().label, "Command Line Tools for Xcode-16.4");
}

QRVN_SIMMAC_SCENARIO(SoftwareUpdateOffersMacOS, "macos-update-offered");
TEST(SoftwareUpdateOffersMacOS, WordsTheUpdateToInstallFirst) {
    markToolsInstallOnDemand(); // the tools are asked for, but Apple offers none
    const auto list = listUpdates();
    EXPECT_EQ(list.label, std::nullopt);
    const auto update = offeredMacOSUpdate(list.listing);
    // Ends the test if there is no update, as the checks below dereference it.
    ASSERT_TRUE(update);
    // The size is kept in KiB and worded in units of 1024: 6434940 / 1024 / 1024 is about 6.14,
    // hence "about 6.1 GB" in the text below. An update within the same major version leaves
    // isNewMajorVersion false.
    EXPECT_EQ(*update, (OfferedMacOSUpdate{.title = "macOS 15.6",
                                           .sizeKiB = 6434940,
                                           .requiresRestart = true,
                                           .isNewMajorVersion = false}));
    EXPECT_NE(macOSUpdateRequiredText(*update).find(
                  "Apple offered macOS 15.6 (about 6.1 GB), which restarts your Mac."),
              std::string::npos);
}

QRVN_SIMMAC_SCENARIO(SoftwareUpdateOffersNewerMacOS, "newer-macos-offered");
// A new major version gets its own opening sentence, so the flag decides the wording as well as
// describing the update. No marker is set, because the macOS offer is read from the listing
// without it.
TEST(SoftwareUpdateOffersNewerMacOS, WordsTheNewerMacOS) {
    const auto update = offeredMacOSUpdate(listUpdates().listing);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->title, "macOS 26.0");
    EXPECT_TRUE(update->isNewMajorVersion);
    EXPECT_TRUE(macOSUpdateRequiredText(*update).starts_with("Your Mac needs a newer macOS"));
}

QRVN_SIMMAC_SCENARIO(EndlessSoftwareUpdate, "endless-updates");
TEST(EndlessSoftwareUpdate, CancellingTheStepEndsTheListingAtOnce) {
    // Shared with the listing thread, which captures its own pointer, so the step outlives both
    // the listing and the call to cancel().
    auto step = std::make_shared<CancellableProcess>();
    auto listed =
        std::async(std::launch::async, [step] { return liveRunner().listSoftwareUpdates(*step); });
    // Wait until the listing runs, then cancel the step as its reader walking away would.
    for (int i = 0; i < 200 && !test::processRuns("softwareupdate"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts up to 200 × 10 ms, about two seconds. Cancelling before the process
    // exists would not test that a running one is ended.
    ASSERT_TRUE(test::processRuns("softwareupdate"));
    // Still unfinished after 300 ms, which shows that the listing doesn't end by itself and that
    // the cancel below is what ends it.
    EXPECT_EQ(listed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    step->cancel();
    // Checked before get(), which would otherwise block for as long as the listing ran.
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(listed.get().label, std::nullopt);
    // The listing can return slightly before the process has left the process table, so this
    // allows up to a second for it to go.
    for (int i = 0; i < 100 && test::processRuns("softwareupdate"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(test::processRuns("softwareupdate"));
    // Looks for a second process name as well, so that ending softwareupdate while something it
    // started lives on would fail the test.
    EXPECT_FALSE(test::processRuns("infinity"));
}

PostInstallChecker liveChecker() {
    return PostInstallChecker{ShellRunner{AppServices::live().processRunner},
                              AppServices::live().fs};
}

QRVN_SIMMAC_SCENARIO(PostInstallCheckOnDeveloperMac, "developer-mac");
TEST(PostInstallCheckOnDeveloperMac, FindsWhatIsInstalled) {
    const auto checker = liveChecker();
    // nullopt means the check found what it looked for, and a failed check returns the sentence to
    // show. The last check in this test, for an app that isn't there, shows the other outcome.
    EXPECT_EQ(checker.check(PostInstallCheck::appBundle({"Visual Studio Code.app"})), std::nullopt);
    EXPECT_EQ(checker.check(PostInstallCheck::command("gh")), std::nullopt);
    EXPECT_EQ(checker.check(PostInstallCheck::onLoginPath("uv")), std::nullopt);
    EXPECT_EQ(checker.check(PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines",
                                                                "temurin-")),
              std::nullopt);
    EXPECT_EQ(checker.check(PostInstallCheck::appBundle({"Obsidian.app"})),
              "the install reported success but Obsidian.app is not in /Applications or "
              "~/Applications");
}

QRVN_SIMMAC_SCENARIO(PostInstallCheckOnNewMac, "new-mac");
// Each kind of check has its own sentence, and a path is worded as it was given, with "~" and not
// the full home folder.
TEST(PostInstallCheckOnNewMac, WordsWhatIsMissing) {
    const auto checker = liveChecker();
    EXPECT_EQ(checker.check(PostInstallCheck::command("gh")),
              "the install reported success but `gh` does not resolve on the login shell's PATH");
    EXPECT_EQ(checker.check(PostInstallCheck::executable({"~/.cargo/bin/cargo"})),
              "the install reported success but there is no executable at ~/.cargo/bin/cargo");
    EXPECT_EQ(checker.check(PostInstallCheck::directoryPrefixed("/Library/Java/JavaVirtualMachines",
                                                                "temurin-")),
              "the install reported success but no temurin-* directory exists in "
              "/Library/Java/JavaVirtualMachines");

    // A tool only in ~/.local/bin, which the login shell's PATH lacks.
    const auto local = test::homeFolder() / ".local/bin";
    fs::create_directories(local);
    test::writeTextFile(local / "uv", "#!/bin/sh\n");
    // A file written as text isn't expected to be executable, and a lookup passes over one that
    // isn't, so the permission has to be set before the checks.
    fs::permissions(local / "uv", fs::perms::owner_all);
    // The two checks differ exactly here: command() accepts a tool in ~/.local/bin, while
    // onLoginPath() insists that the login shell can find it. The same file passes the first and
    // fails the second.
    EXPECT_EQ(checker.check(PostInstallCheck::command("uv")), std::nullopt);
    EXPECT_EQ(checker.check(PostInstallCheck::onLoginPath("uv")),
              "the install reported success but `uv` does not resolve on the login shell's PATH");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
