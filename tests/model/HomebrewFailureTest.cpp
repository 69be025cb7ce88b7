/*
 * Checks how failed Homebrew output becomes a cause, then advice, then the text a person sees and
 * the text that is reported. matchHomebrewFailure finds the cause in the raw output, and
 * classifyHomebrewFailure does so only for remedies that involve Homebrew. guidanceLines turns a
 * cause into sentences and sometimes a command to paste, and homebrewFailureExcerpt joins those
 * lines to the scrubbed end of the output. The lock helpers are tested separately, on the messages
 * brew prints when another process holds a lock. The sample outputs below are shared by several
 * tests, so changing one can affect distant expectations.
 */
#include "model/HomebrewFailure.h"

#include "probing/DownloadableApp.h"
#include "support/Text.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using F = HomebrewFailure;

// The wait lines are matched as text inside the output, so they must agree with the wording the
// matcher looks for, including the single ellipsis character at the end of this one.
const std::string busyLine = "Homebrew is busy finishing another task. Waiting for it to finish…";
const std::string gaveUpLine =
    "Homebrew was still busy after 5 minutes. Wait a few minutes, then try again.";
// Both lines matter: the first names the lock, and the second holds the phrase that
// isBrewLockContention also requires.
const std::string updateLocked = "Error: Another `brew update` process is already running.\n"
                                 "Please wait for it to finish or terminate it to continue.";
const std::string checksum = "Error: SHA256 mismatch\nCask reports different checksum: abc";
// The blanks around the command are deliberate test input: the guidance must carry the command
// without them.
const std::string permissions = "Error: Can't create update lock in /opt/homebrew/var/homebrew!\n"
                                "Fix permissions by running:\n"
                                "  sudo chown -R alice /opt/homebrew/var/homebrew  \n";

// A Homebrew remedy whose display name, "Warp", is expected to appear in the checksum guidance.
SetupRemediation warpCask() {
    return SetupRemediation::installBrewPackage(
        BrewPackage{"warp", BrewPackage::Kind::cask, "Warp", {"Warp.app"}, std::nullopt});
}

TEST(HomebrewFailure, RawValuesAreTheReasonCodes) {
    // Pins the number of causes and the two ends of the list, so adding a cause, or moving the
    // first or last one, has to be reflected here.
    ASSERT_EQ(allHomebrewFailures().size(), 9u);
    EXPECT_EQ(allHomebrewFailures().front(), F::networkBlockPage);
    EXPECT_EQ(allHomebrewFailures().back(), F::caskChecksumMismatch);
    EXPECT_EQ(rawValue(F::homebrewNeedsCommandLineTools), "homebrew_needs_command_line_tools");
    EXPECT_EQ(fromRawValue<F>("cask_checksum_mismatch"), F::caskChecksumMismatch);
    // Reason codes are matched exactly, including case, so a differently capitalised code gives no
    // value rather than a near match.
    EXPECT_EQ(fromRawValue<F>("Cask_Checksum_Mismatch"), std::nullopt);
}

// Letter case in the output is ignored: the download message matches in capitals, and so does
// "HTML". The Portable Ruby rows show that one phrase isn't always enough: "Failed to install"
// together with a failed download counts, while "Failed to upgrade" alone gives nothing.
TEST(HomebrewFailure, MatchesTheFirstCauseTheOutputShows) {
    struct Case {
        std::string output;
        // Some causes need this to be true. The same "usable Git" error gives
        // homebrewNeedsCommandLineTools for the installer and nothing for an ordinary brew run.
        bool installer;
        // Separates a rejected password from an account that can't use sudo at all: "Insufficient
        // permissions to install Homebrew" means homebrewPasswordFailed only for an administrator,
        // and not even then if the output also says the account lacks admin rights.
        bool isAdministrator;
        std::optional<F> expected;
    } cases[] = {
        {"<!DOCTYPE html><title>Blocked</title>", true, true, F::networkBlockPage},
        {"curl: <HTML> blocked", true, false, F::networkBlockPage},
        {"<html> in a brew install", false, true, std::nullopt},
        {"HOMEBREW'S INSTALLER COULDN'T BE DOWNLOADED, SO IT WASN'T RUN.", true, true,
         F::homebrewInstallerDownload},
        {"Insufficient permissions to install Homebrew to \"/opt/homebrew\".", true, true,
         F::homebrewPasswordFailed},
        {"Need sudo access on macOS (e.g. the user alice needs to be an Administrator)!", true,
         true, F::homebrewPasswordFailed},
        {"Insufficient permissions to install Homebrew", true, false, std::nullopt},
        {"Insufficient permissions to install Homebrew\nExecution blocked: alice does not have "
         "admin rights",
         true, true, std::nullopt},
        {"Error: A usable Git is required", true, true, F::homebrewNeedsCommandLineTools},
        {"A usable git is required", false, true, std::nullopt},
        {"from /opt/homebrew/Library/Homebrew/os/mac.rb:12\n"
         "from /opt/homebrew/Library/Homebrew/global.rb:3",
         false, true, F::homebrewRubyCrash},
        {updateLocked, false, true, F::homebrewLocked},
        {permissions, false, true, F::homebrewPermissions},
        {"/opt/homebrew/Cellar is not writable.\nCheck the ownership and permissions of it.", false,
         false, F::homebrewPermissions},
        {"Failed to install Homebrew Portable Ruby\nError: Failed to download ruby", false, true,
         F::portableRubyDownload},
        {"Failed to upgrade Homebrew Portable Ruby!", false, true, std::nullopt},
        {checksum, false, true, F::caskChecksumMismatch},
        {"Error: No such keg", false, true, std::nullopt},
        {"", true, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchHomebrewFailure(c.output, c.installer, c.isAdministrator), c.expected)
            << c.output;
}

// A wait line cuts off what came before it, because a lock that was waited out is no longer the
// cause. So a lock message, a wait and then "Installed" give no cause, and a checksum error before
// two waits is dropped as well. The line saying the wait gave up overrides the cut: the answer is
// then homebrewLocked, even where a checksum error follows the last wait.
TEST(HomebrewFailure, OnlyWhatFollowsTheLastWaitCountsUnlessTheWaitGaveUp) {
    struct Case {
        std::string output;
        std::optional<F> expected;
    } cases[] = {
        {updateLocked + "\n" + busyLine + "\n==> Downloading warp\n" + checksum,
         F::caskChecksumMismatch},
        {busyLine + "\n" + updateLocked + "\n" + checksum, F::caskChecksumMismatch},
        {updateLocked + "\n" + busyLine + "\n==> Installed", std::nullopt},
        {checksum + "\n" + busyLine + "\n" + busyLine + "\n==> Installed", std::nullopt},
        {gaveUpLine + "\n" + updateLocked + "\n" + busyLine + "\n" + checksum, F::homebrewLocked},
        {updateLocked + "\n" + busyLine + "\n" + gaveUpLine, F::homebrewLocked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchHomebrewFailure(c.output, false, true), c.expected) << c.output;
}

TEST(HomebrewFailure, ClassifiesOnlyTheInstallerAndHomebrewRemedies) {
    const auto download = SetupRemediation::downloadApp(DownloadableApp::pellum());
    // Guards the premise of the next check: if this download were ever filed under brew, a nullopt
    // there would no longer show that other remedies are left alone.
    ASSERT_NE(download.category(), "brew");
    EXPECT_EQ(classifyHomebrewFailure(checksum, download, true), std::nullopt);
    EXPECT_EQ(classifyHomebrewFailure(checksum, warpCask(), true), F::caskChecksumMismatch);
    // The uv remedy counts as a Homebrew one too, so the same checksum output is classified for
    // it.
    EXPECT_EQ(classifyHomebrewFailure(checksum, SetupRemediation::installUv(false), true),
              F::caskChecksumMismatch);
    // The installer's own causes only for the installer.
    EXPECT_EQ(classifyHomebrewFailure("<html>", warpCask(), true), std::nullopt);
    EXPECT_EQ(classifyHomebrewFailure("<html>", SetupRemediation::installHomebrew(), true),
              F::networkBlockPage);
}

// The singular and plural introductions differ only in "this command" and "these commands". The
// singular one is also used when there is no command to show.
const std::string ownershipIntro =
    "Homebrew's folder belongs to a different account on this Mac, so Homebrew can't use it. To "
    "fix it, paste this command into a terminal and press Return. If it asks for your Mac "
    "password, type it: nothing appears as you type, and that's normal. Then click Try again:";
const std::string ownershipIntroPlural =
    "Homebrew's folder belongs to a different account on this Mac, so Homebrew can't use it. To "
    "fix it, paste these commands into a terminal and press Return. If it asks for your Mac "
    "password, type it: nothing appears as you type, and that's normal. Then click Try again:";
// Shown in place of the ownership command when the person isn't an administrator, since they
// couldn't run sudo.
const std::string otherAccount =
    "Homebrew on this Mac belongs to another user account, so it can't install apps for you. Log "
    "in to the account that set up Homebrew and run this app there.";

TEST(HomebrewFailure, GuidanceLinesForEachCause) {
    using Lines = std::optional<std::vector<std::string>>;
    // A remedy without an app name of its own, used below to reach the wording that falls back to
    // "The app".
    const auto clt = SetupRemediation::installCommandLineTools();
    // A known cause can still have no guidance: a lock yields nullopt, not an empty list.
    EXPECT_EQ(guidanceLines(F::homebrewLocked, warpCask(), updateLocked, true), std::nullopt);
    // The command is a separate last element, not part of the sentence, so that it can be shown
    // and copied on a line of its own.
    EXPECT_EQ(guidanceLines(F::homebrewRubyCrash, warpCask(), "", true),
              (Lines{{"Homebrew stopped before it could start, so nothing was installed. Some of "
                      "its own files may need repairing. Paste this command into a terminal and "
                      "press Return, then click Try again:",
                      "brew update-reset"}}));
    EXPECT_EQ(guidanceLines(F::caskChecksumMismatch, warpCask(), checksum, true),
              (Lines{{"Warp can't be installed right now. Warp has a new version out, and "
                      "Homebrew hasn't caught up yet, so the download doesn't match. Homebrew "
                      "usually catches up within a day. Try again later."}}));
    EXPECT_TRUE(hasPrefix(guidanceLines(F::caskChecksumMismatch, clt, checksum, true)->front(),
                          "The app can't be installed right now. The app has a new version"));
    EXPECT_EQ(guidanceLines(F::portableRubyDownload, warpCask(), "", true),
              (Lines{{"Homebrew couldn't download a part it needs to run. Check that you're "
                      "online, then try again. School and work networks sometimes block the "
                      "download site (ghcr.io), so another network, such as your phone's "
                      "hotspot, may work."}}));
    // For these causes only the shape is pinned: one line of advice and no command after it. Their
    // wording can change without touching this test.
    for (const auto failure : {F::networkBlockPage, F::homebrewInstallerDownload,
                               F::homebrewPasswordFailed, F::homebrewNeedsCommandLineTools}) {
        const auto lines = guidanceLines(failure, warpCask(), "", true);
        // Stops the test before the size check below would read an empty optional.
        ASSERT_TRUE(lines) << rawValue(failure);
        EXPECT_EQ(lines->size(), 1u);
    }
}

TEST(HomebrewFailure, PermissionGuidanceCarriesTheCommandHomebrewPrinted) {
    using Lines = std::optional<std::vector<std::string>>;
    EXPECT_EQ(guidanceLines(F::homebrewPermissions, warpCask(), permissions, true),
              (Lines{{ownershipIntro, "sudo chown -R alice /opt/homebrew/var/homebrew"}}));
    // The same output with the administrator flag off: the printed command is dropped and only the
    // other-account advice remains.
    EXPECT_EQ(guidanceLines(F::homebrewPermissions, warpCask(), permissions, false),
              (Lines{{otherAccount}}));
    // The command must follow the line that asks for it.
    const std::string commandFirst = "sudo chown -R bob /opt/homebrew\nFix permissions by running:";
    // Here the command comes before the line that introduces it, so the advice is the introduction
    // alone.
    EXPECT_EQ(guidanceLines(F::homebrewPermissions, warpCask(), commandFirst, true),
              (Lines{{ownershipIntro}}));
    // The other wording that introduces a command. The search must pass over "ls -l", strip the
    // tab before the sudo line, and stop there, so "sudo second" isn't included.
    const std::string userAccount = "The folder belongs to another User Account:\n  ls -l\n"
                                    "\tsudo chown -R carol /opt/homebrew\nsudo second";
    EXPECT_EQ(guidanceLines(F::homebrewPermissions, warpCask(), userAccount, true),
              (Lines{{ownershipIntro, "sudo chown -R carol /opt/homebrew"}}));
}

TEST(HomebrewFailure, OtherAccountGuidanceByCommandCount) {
    using Lines = std::vector<std::string>;
    // The administrator flag is decided first: commands are ignored for other accounts, however
    // many were found.
    EXPECT_EQ(homebrewOtherAccountGuidance({"sudo a", "sudo b"}, false), Lines{otherAccount});
    EXPECT_EQ(homebrewOtherAccountGuidance({}, true), Lines{ownershipIntro});
    EXPECT_EQ(homebrewOtherAccountGuidance({"sudo a"}, true), (Lines{ownershipIntro, "sudo a"}));
    // Two commands switch to the plural introduction, and they keep the order they were given in.
    EXPECT_EQ(homebrewOtherAccountGuidance({"sudo a", "sudo b"}, true),
              (Lines{ownershipIntroPlural, "sudo a", "sudo b"}));
}

TEST(HomebrewFailure, LockContentionAndTheLockItNames) {
    // Contention needs two things in the output, a process that is running or has already locked
    // something, and "terminate it to continue". Either half alone is rejected below, and case
    // doesn't matter.
    EXPECT_TRUE(isBrewLockContention(updateLocked));
    EXPECT_TRUE(isBrewLockContention("A process has already locked x. TERMINATE IT TO CONTINUE."));
    EXPECT_FALSE(isBrewLockContention("Another `brew update` process is already running."));
    EXPECT_FALSE(isBrewLockContention("Please wait or terminate it to continue."));

    // The lock's name comes from the message in one of two ways. A running brew command has its
    // blanks turned into hyphens, so "install --cask warp" becomes "install---cask-warp", where
    // two of the three hyphens belong to the option. A locked path gives its last component plus a
    // suffix: ".formula.lock" under Cellar, ".cask.lock" under Caskroom and ".download.lock" for a
    // cached download. The full stop or blank that ends the message isn't part of the name, so
    // "/opt/homebrew/Cellar/wget." gives "wget.formula.lock".
    struct Case {
        std::string output;
        // Empty when no name can be formed: a brew command with nothing after it, a path that
        // isn't absolute, a path with nothing left once its full stop is dropped, or output
        // without a lock message.
        std::optional<std::string> expected;
    } cases[] = {
        {updateLocked, "update"},
        {"Error: Another `brew install --cask warp` process is already running.",
         "install---cask-warp"},
        {"Error: Another `brew ` process is already running.", std::nullopt},
        {"Error: A `brew install wget` process has already locked "
         "/opt/homebrew/Cellar/wget.\nPlease wait for it to finish or terminate it to continue.",
         "wget.formula.lock"},
        {"Error: A `brew install` process has already locked /opt/homebrew/Caskroom/warp ",
         "warp.cask.lock"},
        {"Error: A `brew fetch` process has already locked "
         "/Users/a/Library/Caches/Homebrew/downloads/abc--wget-1.24.tar.gz.incomplete.",
         "abc--wget-1.24.tar.gz.incomplete.download.lock"},
        {"Error: A process has already locked Cellar/wget.", std::nullopt},
        {"Error: A process has already locked /.", std::nullopt},
        // The last line that names a lock wins.
        {"Error: A process has already locked /opt/homebrew/Cellar/old.\n" + updateLocked,
         "update"},
        {updateLocked + "\nError: A process has already locked /opt/homebrew/Cellar/wget.",
         "wget.formula.lock"},
        {"Error: nothing here", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brewLockPath(c.output), c.expected) << c.output;
}

// Counts from 1 up to and including count, so the text of a line tells its position.
std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back("line " + std::to_string(i));
    return lines;
}

// With no extra home folders, any masking in the tests that pass this comes from the account name
// and the /Users pattern.
const std::vector<std::string> noHomeFolders;

TEST(HomebrewFailureExcerpt, HoldsTheScrubbedLastEightLinesCutAt600Characters) {
    const auto nine = homebrewFailureExcerpt(std::nullopt, std::nullopt, numberedLines(9), true,
                                             "alice", noHomeFolders);
    EXPECT_EQ(nine.shown, "line 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9");
    // Without guidance there is no command to keep whole, so both texts are the same.
    EXPECT_EQ(nine.reported, nine.shown);

    // 600 characters is the last length left uncut. One more cuts the text back to 600 and adds an
    // ellipsis, which isn't counted in the 600.
    const auto exact = homebrewFailureExcerpt(std::nullopt, std::nullopt, {std::string(600, 'x')},
                                              true, "alice", noHomeFolders);
    EXPECT_EQ(exact.shown, std::string(600, 'x'));
    const auto longer = homebrewFailureExcerpt(std::nullopt, std::nullopt, {std::string(601, 'x')},
                                               true, "alice", noHomeFolders);
    EXPECT_EQ(longer.shown, std::string(600, 'x') + "…");

    const auto scrubbed = homebrewFailureExcerpt(std::nullopt, std::nullopt,
                                                 {"Error: /Users/alice/x", "https://alice:pw@h"},
                                                 true, "alice", noHomeFolders);
    // The account name is masked inside the path, and the user name and password are removed from
    // the URL while its host stays.
    EXPECT_EQ(scrubbed.shown, "Error: /Users/~/x\nhttps://h");
}

TEST(HomebrewFailureExcerpt, PutsTheGuidanceFirstAndLeavesTheExcerptOutWhereItWouldNotHelp) {
    const std::vector<std::string> output{"Error: boom"};
    const std::vector<std::string> guidance{"Do this.", "brew update-reset"};
    // The excerpt is left out after guidance for a block page, and for a permission failure when
    // the person isn't an administrator. The same permission failure keeps it for an
    // administrator. An empty guidance list behaves like none at all: the excerpt stands alone,
    // with no blank line before it.
    struct Case {
        std::optional<F> failure;
        std::optional<std::vector<std::string>> guidance;
        bool isAdministrator;
        std::string expected;
    } cases[] = {
        {F::homebrewRubyCrash, guidance, true, "Do this.\nbrew update-reset\nError: boom"},
        {std::nullopt, guidance, false, "Do this.\nbrew update-reset\nError: boom"},
        {F::networkBlockPage, guidance, true, "Do this.\nbrew update-reset"},
        {F::homebrewPermissions, guidance, false, "Do this.\nbrew update-reset"},
        {F::homebrewPermissions, guidance, true, "Do this.\nbrew update-reset\nError: boom"},
        {F::homebrewRubyCrash, std::vector<std::string>{}, true, "Error: boom"},
        {F::homebrewRubyCrash, std::nullopt, true, "Error: boom"},
    };
    for (const auto& c : cases) {
        const auto text = homebrewFailureExcerpt(c.failure, c.guidance, output, c.isAdministrator,
                                                 "alice", noHomeFolders);
        EXPECT_EQ(text.shown, c.expected);
        EXPECT_EQ(text.reported, c.expected);
    }
    // With guidance and no output the excerpt is still one more (empty) line.
    EXPECT_EQ(
        homebrewFailureExcerpt(F::homebrewRubyCrash, guidance, {}, true, "alice", noHomeFolders)
            .shown,
        "Do this.\nbrew update-reset\n");
}

TEST(HomebrewFailureExcerpt, ReportsTheCommandToPasteScrubbedButShowsItWhole) {
    const std::vector<std::string> output{"Fix permissions by running:",
                                          "  sudo chown -R alice /Users/alice/homebrew"};
    // Built from the raw output, so the command still holds the real account name and path.
    // Scrubbing before this step would leave a command that can't be run.
    const auto guidance =
        guidanceLines(F::homebrewPermissions, warpCask(), joined(output, "\n"), true);
    ASSERT_TRUE(guidance);
    const std::vector<std::string> homes{"/opt/people/alice"};
    auto text =
        homebrewFailureExcerpt(F::homebrewPermissions, guidance, output, true, "alice", homes);
    // Only the pasted command stays whole. The excerpt under it repeats the same command from the
    // output, and that copy is masked even in the shown text.
    EXPECT_EQ(text.shown,
              ownershipIntro + "\nsudo chown -R alice /Users/alice/homebrew\n" +
                  "Fix permissions by running:\n  sudo chown -R <user> /Users/~/homebrew");
    EXPECT_EQ(text.reported,
              ownershipIntro + "\nsudo chown -R <user> /Users/~/homebrew\n" +
                  "Fix permissions by running:\n  sudo chown -R <user> /Users/~/homebrew");

    // A guidance command that names a home folder outside /Users is masked too.
    text = homebrewFailureExcerpt(F::homebrewPermissions,
                                  std::vector<std::string>{"sudo chown -R x /opt/people/alice"}, {},
                                  true, "zed", homes);
    EXPECT_EQ(text.shown, "sudo chown -R x /opt/people/alice\n");
    // The account is "zed" here, so the name can't account for the masking: the path is replaced
    // because it is in the list of home folders. The newline at the end comes from the empty
    // output.
    EXPECT_EQ(text.reported, "sudo chown -R x ~\n");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
