/*
 * Checks how a failed step is turned into a reason code, a set of flags and the texts shown or
 * reported. A table drives failureReason directly and pins which cause wins when several apply;
 * the later tests go through buildFailureDetail by way of one helper that sets the user and the
 * home folder. The remedy matters as much as the output, since the same line can give another code
 * on another remedy. The sample outputs at the top are shared by both parts, so changing one moves
 * several expectations.
 */
#include "progress/FailureDetail.h"

#include "downloads/DirectDownloadInstaller.h"
#include "fakes/EditionInForce.h"
#include "progress/RunStreamKeepAlive.h"
#include "progress/StoppedStepMessages.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Lines = std::vector<std::string>;
using Detail = SetupActionProgressView::FailureDetail;

// The keep-alive's own stop lines.
const std::string kPasswordStopLine = passwordStopLine(5, false);
// Made by the function that words the message, as is the password line above it, so the tests keep
// following the text when its wording changes.
const std::string kStallStopLine =
    StoppedStepMessages::stall(SetupRemediation::installHomebrew(), 630);
// The second line is the one that marks a rejected password; other tests use such a line on its
// own.
const std::string kRejectedPassword = "Sorry, try again.\nsudo: 3 incorrect password attempts";
// The figure is read back out of this sentence: a later test expects the cause to carry "12.5".
const std::string kDiskSpace = "Not enough free disk space. A total of 12.5 GB is required.";
const std::string kRubyCrash = "/opt/homebrew/Library/Homebrew/os/mac.rb:42: undefined method\n"
                               "\tfrom /opt/homebrew/Library/Homebrew/global.rb:7:in `require'";
const std::string kNoGit = "Error: A usable git is required to install Homebrew.";

SetupRemediation clt() {
    return SetupRemediation::installCommandLineTools();
}
SetupRemediation zsh() {
    return SetupRemediation::switchLoginShellToZsh();
}
SetupRemediation homebrew() {
    return SetupRemediation::installHomebrew();
}
// A remedy that runs Homebrew but is neither the tools nor the installation of Homebrew itself. It
// shows which causes belong to Homebrew as a whole and which texts count for the tools only.
SetupRemediation brewFormula() {
    BrewPackage package;
    package.token = "wget";
    package.displayName = "wget";
    return SetupRemediation::installBrewPackage(package);
}
// The display name matters here: a download message is recognised only if it names this app.
SetupRemediation fooDownload() {
    DownloadableApp app;
    app.slug = "foo";
    app.displayName = "Foo";
    return SetupRemediation::downloadApp(app);
}
// The name varies because the line about the absent assistant is matched with the skill's name
// inside it.
SetupRemediation skillNamed(const std::string& name) {
    AgentSkill skill;
    skill.slug = "s";
    skill.displayName = name;
    return SetupRemediation::installSkill(skill);
}
SetupRemediation serverNamed(const std::string& name) {
    MCPServer server{.slug = "m",
                     .displayName = name,
                     .url = "https://mcp.test",
                     .summary = "",
                     .disclosure = std::nullopt,
                     .recommended = false,
                     .connection = MCPServer::Connection::oauth()};
    return SetupRemediation::addMCPServer(server, std::nullopt);
}

// ---- the reason code: the first test that matches wins ----------------------------------------

struct ReasonCase {
    // Also used as the last part of the test's name, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    std::int32_t exitCode;
    SetupRemediation remedy;
    std::string output;
    const char* reason;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failure would print the struct as raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureReasonCases : public testing::TestWithParam<ReasonCase> {};

// A status of -1 is settled before any cause in the output. With the password stop line it means
// "password_not_entered", and otherwise "spawn_or_killed", even over a full disk and a rejected
// password.
TEST_P(FailureReasonCases, GivesTheFirstMatchingCode) {
    const auto& c = GetParam();
    EXPECT_EQ(failureReason(c.exitCode, c.remedy, c.output, true), c.reason);
}

// After the stops, a known cause of the tools or of Homebrew goes before a rejected password, and
// that goes before the shell switch's own codes. For the switch, "not in the sudoers file" wins
// over exit 3, which else means an unchanged record; on the tools exit 3 gives just
// "nonzero_exit". Texts count only for their own remedy and name: the message for "Bar" on the
// download of "Foo" falls through to "nonzero_exit".
INSTANTIATE_TEST_SUITE_P(
    FailureReason, FailureReasonCases,
    testing::Values(
        ReasonCase{"PasswordStop", -1, homebrew(), "==> Checking\n" + kPasswordStopLine,
                   "password_not_entered"},
        ReasonCase{"PasswordStopOfTheSwitch", -1, zsh(), passwordStopLine(1, true),
                   "password_not_entered"},
        ReasonCase{"StallStop", -1, homebrew(), kStallStopLine, "spawn_or_killed"},
        ReasonCase{"AStopWinsOverAnyCause", -1, clt(), kDiskSpace + "\n" + kRejectedPassword,
                   "spawn_or_killed"},
        ReasonCase{"DirectDownloadFailure", 1, fooDownload(),
                   DirectDownloadInstaller::message(DirectDownloadFailure::notNotarized, "Foo"),
                   "not_notarized"},
        ReasonCase{"DirectDownloadFailureOfAnotherApp", 1, fooDownload(),
                   DirectDownloadInstaller::message(DirectDownloadFailure::notNotarized, "Bar"),
                   "nonzero_exit"},
        ReasonCase{"ToolsMacOSUpdate", 1, clt(), "Your Mac needs a macOS update to get these.",
                   "catalog_offers_os_update"},
        ReasonCase{"ToolsDiskSpaceBeforePassword", 1, clt(), kDiskSpace + "\n" + kRejectedPassword,
                   "not_enough_disk_space"},
        ReasonCase{"ToolsCatalogEmpty", 1, SetupRemediation::reinstallCommandLineTools(),
                   "Software Update didn't offer a Command Line Tools package.", "catalog_empty"},
        ReasonCase{"ToolsUnreachable", 1, clt(), "We couldn't reach Apple's update server.",
                   "software_update_unreachable"},
        ReasonCase{"ToolsWordsOnAnotherRemedyCountForNothing", 1, brewFormula(), kDiskSpace,
                   "nonzero_exit"},
        ReasonCase{"HomebrewNeedsTheTools", 1, homebrew(), kNoGit,
                   "homebrew_needs_command_line_tools"},
        ReasonCase{"HomebrewRubyCrashOnAPackage", 1, brewFormula(), kRubyCrash,
                   "homebrew_ruby_crash"},
        ReasonCase{"HomebrewCauseBeforePassword", 1, brewFormula(),
                   kRubyCrash + "\n" + kRejectedPassword, "homebrew_ruby_crash"},
        ReasonCase{"RejectedPasswordOnHomebrew", 1, homebrew(), kRejectedPassword,
                   "password_not_accepted"},
        ReasonCase{"RejectedPasswordBeforeTheSwitchsOwn", 1, zsh(),
                   kRejectedPassword + "\nann is not in the sudoers file.",
                   "password_not_accepted"},
        ReasonCase{"SwitchNotAdminInCapitals", 1, zsh(),
                   "ANN IS NOT IN THE SUDOERS FILE. THIS INCIDENT WILL BE REPORTED.", "not_admin"},
        ReasonCase{"SwitchNotAdminBeforeExitThree", 3, zsh(), "ann is Not In The Sudoers File.",
                   "not_admin"},
        ReasonCase{"SwitchRecordUnchanged", 3, zsh(), "chsh: done", "shell_record_unchanged"},
        ReasonCase{"SwitchOtherFailure", 1, zsh(), "chsh: no changes made", "chsh_failed"},
        ReasonCase{"SkillWithoutAssistant", 1, skillNamed("Research"),
                   "No AI assistant is installed yet, so there's nowhere to add the Research "
                   "skill.",
                   "no_agent"},
        ReasonCase{"SkillLineOfAnotherSkill", 1, skillNamed("Research"),
                   "No AI assistant is installed yet, so there's nowhere to add the Writing "
                   "skill.",
                   "nonzero_exit"},
        ReasonCase{"ServerWithoutAssistant", 1, serverNamed("Web fetch"),
                   "No AI assistant is installed yet, so there's nowhere to add Web fetch.",
                   "no_agent"},
        ReasonCase{"ServerLineOnASkill", 1, skillNamed("Web fetch"),
                   "No AI assistant is installed yet, so there's nowhere to add Web fetch.",
                   "nonzero_exit"},
        ReasonCase{"ToolsExitThreeNothingUseful", 3, clt(), "installing…\nfailed", "nonzero_exit"},
        ReasonCase{"EmptyOutput", 2, brewFormula(), "", "nonzero_exit"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the failure detail -----------------------------------------------------------------------

Detail build(const SetupRemediation& remedy, const Lines& lines, std::int32_t exitCode,
             bool isAdministrator = true) {
    // The user "ann" and her home folder are the same in all calls, so the scrubbing tests know
    // which name and path must vanish.
    return buildFailureDetail(remedy, lines, isAdministrator, exitCode, "ann", {"/Users/ann"});
}

// Exit 3 from the tools with no known cause sets the damage flag, while the reason code stays the
// general one. The flag is the only place where this case shows.
TEST(FailureDetailTest, ToolsInstallThatFailedWithNothingUsefulCountsAsStillDamaged) {
    const auto detail = build(clt(), {"installing…", "failed"}, 3);
    EXPECT_TRUE(detail.toolsStillDamagedAfterReinstall);
    EXPECT_EQ(detail.toolsCause, std::nullopt);
    EXPECT_EQ(detail.reason, "nonzero_exit");
    EXPECT_FALSE(detail.passwordNotAccepted);
}

// Three things decide together: the remedy must install the tools, the status must be 3, and the
// cause must not be disk space, which explains the failure without any damage.
TEST(FailureDetailTest, StillDamagedOnlyForTheToolsExitThreeAndNotForDiskSpace) {
    const struct {
        const char* name;
        SetupRemediation remedy;
        std::int32_t exitCode;
        std::string output;
        bool damaged;
    } cases[] = {
        {"reinstall exit 3", SetupRemediation::reinstallCommandLineTools(), 3, "x", true},
        {"tools exit 1", clt(), 1, "x", false},
        {"other remedy exit 3", homebrew(), 3, "x", false},
        {"disk space", clt(), 3, kDiskSpace, false},
        {"catalogue empty", clt(), 3, "did not offer a Command Line Tools package", true},
    };
    for (const auto& c : cases) {
        const auto detail = build(c.remedy, splitLines(c.output, true), c.exitCode);
        EXPECT_EQ(detail.toolsStillDamagedAfterReinstall, c.damaged) << c.name;
    }
    const auto disk = build(clt(), {kDiskSpace}, 3);
    EXPECT_EQ(disk.reason, "not_enough_disk_space");
    // The amount is kept as the text found in the output and not turned into a number.
    EXPECT_EQ(disk.toolsCause, CommandLineToolsFailure::notEnoughDiskSpace("12.5"));
}

// The output holds a wrong attempt as well as the stop line. The stop wins, so the flag stays
// false although that attempt line is one that counts elsewhere.
TEST(FailureDetailTest, PasswordStopIsNotARejectedPassword) {
    const auto detail =
        build(homebrew(), {"sudo: 1 incorrect password attempt", kPasswordStopLine}, -1);
    EXPECT_EQ(detail.reason, "password_not_entered");
    EXPECT_FALSE(detail.passwordNotAccepted);
}

// The guidance goes on a line of its own above the complete output, which stays unchanged below
// it. The licence remedy is used because the output then has no competing cause.
TEST(FailureDetailTest, RejectedPasswordShowsThePasswordGuidanceAboveTheOutput) {
    const Lines lines = splitLines(kRejectedPassword);
    const auto detail = build(SetupRemediation::acceptXcodeLicense(), lines, 1);
    EXPECT_TRUE(detail.passwordNotAccepted);
    EXPECT_EQ(detail.reason, "password_not_accepted");
    EXPECT_EQ(detail.screenText, std::string(passwordGuidanceLine) + "\n" + kRejectedPassword);
}

// The password line is the same in both calls. Each output also names a cause that the password
// has nothing to do with, so asking for the password again would not help.
TEST(FailureDetailTest, AnotherCauseKeepsTheRejectedPasswordFromCounting) {
    const Lines lines{kDiskSpace, "sudo: 3 incorrect password attempts"};
    EXPECT_FALSE(build(clt(), lines, 1).passwordNotAccepted);
    EXPECT_FALSE(build(brewFormula(), {kRubyCrash, lines[1]}, 1).passwordNotAccepted);
}

TEST(FailureDetailTest, HelpLinkIsTheEditionsToolsPageForCausesTheToolsPageFixes) {
    ProductConfig config = ProductConfig::apps();
    // Has to be set before the edition below takes the configuration.
    config.urls.commandLineToolsDownload = "https://guide.test/clt";
    // Needs a name: an unnamed object would be destroyed at the end of this statement, before the
    // calls that depend on it.
    const test::EditionInForce edition(config);
    const struct {
        const char* name;
        SetupRemediation remedy;
        std::string output;
        bool linked;
    } cases[] = {
        {"Homebrew needs the tools", homebrew(), kNoGit, true},
        {"catalogue empty", clt(), "didn't offer a Command Line Tools package", true},
        {"update server unreachable", clt(), "couldn't reach Apple's update server", true},
        {"disk space", clt(), kDiskSpace, false},
        {"macOS update", clt(), "Your Mac needs a newer macOS", false},
        {"ruby crash", brewFormula(), kRubyCrash, false},
    };
    // The link appears where getting the tools by hand solves the problem: they are needed, not
    // offered, or the update server can't be reached. A full disk, an old macOS or a crash would
    // remain, so those cases have none.
    for (const auto& c : cases) {
        const auto detail = build(c.remedy, splitLines(c.output), 1);
        EXPECT_EQ(detail.helpLink,
                  c.linked ? std::optional<std::string>("https://guide.test/clt") : std::nullopt)
            << c.name;
    }
    const auto noGit = build(homebrew(), {kNoGit}, 1);
    EXPECT_EQ(noGit.homebrewCause, HomebrewFailure::homebrewNeedsCommandLineTools);
    // The screen shows an explanation in its own words, which differ from those of the output
    // line.
    EXPECT_TRUE(contains(*noGit.screenText, "Homebrew needs Git"));
}

// Each line has 100 characters, so the last eight with their 7 newlines make 807. Keeping 600
// drops the first 207: the lines of "m" and "n" with their newlines, 202, and 5 characters of the
// next. The ellipsis comes on top of the 600.
TEST(FailureDetailTest, ErrorTextIsTheScrubbedLastEightLinesCutFromTheEnd) {
    Lines lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back(std::string(99, static_cast<char>('a' + i)) + "|");
    const auto detail = build(brewFormula(), lines, 1);
    const std::string lastEight = joined(Lines(lines.end() - 8, lines.end()), "\n");
    EXPECT_EQ(detail.errorText, "…" + lastEight.substr(lastEight.size() - 600));

    // Below the limit nothing is cut and no ellipsis is added. The home folder's name becomes "~"
    // inside the path, and the user's name standing alone becomes "<user>".
    const Lines shortOutput{"one", "Error: /Users/ann/Library/x failed for ann"};
    EXPECT_EQ(build(brewFormula(), shortOutput, 1).errorText,
              "one\nError: /Users/~/Library/x failed for <user>");
    // No output gives an empty text, not a lone ellipsis.
    EXPECT_EQ(build(brewFormula(), {}, 1).errorText, "");
}

// A character is what the user sees: a letter with a combining accent, or a flag, is never cut.
TEST(FailureDetailTest, ErrorTextCountsUserPerceivedCharacters) {
    // Each turn adds one visible character of three bytes: one for the letter and two for the
    // accent.
    std::string accented;
    for (int i = 0; i < 700; ++i)
        accented += "e\u0301";
    // The flag and the 700 letters are 701 characters. The last 600 remain, 1800 bytes, and with
    // the ellipsis the count is 601; the flag goes as a whole.
    const auto detail = build(brewFormula(), {"🇫🇷" + accented}, 1);
    EXPECT_EQ(graphemeCount(detail.errorText), 601u);
    EXPECT_EQ(detail.errorText, "…" + accented.substr(accented.size() - 600 * 3));
}

// The macOS sentence counts for the tools alone, and its case must match. The licence sentence
// counts for any remedy, but the word "license" is not enough: an output that reports acceptance
// leaves the flag false.
TEST(FailureDetailTest, MacOSUpdateOnlyForTheToolsAndLicenceForAnyRemedy) {
    const Lines update{"Your Mac needs a macOS update before these tools can be installed."};
    EXPECT_TRUE(build(clt(), update, 1).requiresMacOSUpdate);
    EXPECT_TRUE(
        build(SetupRemediation::reinstallCommandLineTools(), {"Your Mac needs a newer macOS"}, 1)
            .requiresMacOSUpdate);
    EXPECT_FALSE(build(homebrew(), update, 1).requiresMacOSUpdate);
    EXPECT_FALSE(mentionsMacOSUpdate("your mac needs a macos update"));

    const Lines licence{"You have NOT agreed to the Xcode license agreements."};
    EXPECT_TRUE(build(brewFormula(), licence, 1).requiresXcodeLicense);
    EXPECT_FALSE(build(brewFormula(), {"Xcode license accepted"}, 1).requiresXcodeLicense);
}

// The two are independent: the flag repeats what the caller passed in, while the refusal is read
// from the output.
TEST(FailureDetailTest, CarriesTheAdministratorFlagAndRefusal) {
    const auto detail =
        build(zsh(), {"ann is not in the sudoers file. This incident will be reported."}, 1, false);
    EXPECT_FALSE(detail.isAdministrator);
    EXPECT_EQ(detail.reason, "not_admin");
    EXPECT_EQ(detail.administratorRefusal, AdministratorRefusal::sudoRefused);
    EXPECT_TRUE(build(zsh(), {"x"}, 1, true).isAdministrator);
}

// ---- the head excerpt of a crash of Homebrew's Ruby --------------------------------------------

TEST(FailureDetailTest, HeadExcerptOnlyForARubyCrash) {
    // The two blank lines show that the excerpt starts at the first line with visible text.
    const Lines lines{"", "  ", "Error in /Users/ann/x: " + std::string(300, 'r')};
    const auto excerpt =
        failureHeadExcerpt(HomebrewFailure::homebrewRubyCrash, lines, "ann", {"/Users/ann"});
    ASSERT_TRUE(excerpt);
    EXPECT_TRUE(hasPrefix(*excerpt, "Error in /Users/~/x: rrr"));
    EXPECT_TRUE(hasSuffix(*excerpt, "…"));
    // The path is scrubbed before the cut. "Error in /Users/~/x: " has 21 characters, so 179 of
    // the 300 letters fit into the 200, and the ellipsis makes 201. Cutting first would leave
    // fewer, as the scrubbed path is shorter.
    EXPECT_EQ(graphemeCount(*excerpt), 201u);

    // Another Homebrew cause gives no excerpt even with usable lines, and neither does an absent
    // cause.
    EXPECT_EQ(failureHeadExcerpt(HomebrewFailure::homebrewLocked, lines, "ann", {}), std::nullopt);
    EXPECT_EQ(failureHeadExcerpt(std::nullopt, lines, "ann", {}), std::nullopt);
    // A crash without any visible text gives no value, not an empty excerpt; a tab counts as blank
    // here.
    EXPECT_EQ(failureHeadExcerpt(HomebrewFailure::homebrewRubyCrash, {"", " \t"}, "ann", {}),
              std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
