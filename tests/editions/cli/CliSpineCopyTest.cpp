/*
 * Checks the wording that the command-line and coding editions show during setup: titles, article
 * paths, stage screens and summary rows. Each test lists inputs with expected strings, then puts
 * every row to both copy classes, so a sentence changed in just one of them fails. Only the first
 * five rows of the first table expect the editions to differ; screens and summary rows have one
 * expected value for both. The diagnoses are made by hand, because the copy classes pick their
 * text from the domain identifier together with what the diagnosis holds.
 */
#include "editions/cli/CliSpineCopy.h"

#include "model/FoundationDiagnoses.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;

// The expected bodies are spelled out here instead of being read from the product, so any change
// of wording there has to be repeated here on purpose.
const std::string kCltBody =
    "These free tools from Apple are basic for using the terminal's command line. The download "
    "usually takes 2 to 4 minutes, and can take up to 10. It's normal for nothing to change on "
    "screen for a while. macOS will ask once for the password you use to log in, and this app "
    "carries on by itself when the install finishes.";
const std::string kHomebrewBody =
    "Homebrew is a free tool that installs and updates software for you. Most of the next steps "
    "use it. This step installs Homebrew and sets up your terminal PATH so it can find it.";

// Fills just the three fields the copy classes are tested on and leaves the rest at their
// defaults. The detail may be left out because the summary rows are expected to depend on headline
// and classification alone.
SetupDiagnosis diagnosis(std::string headline, Classification classification,
                         std::string detail = "") {
    SetupDiagnosis d;
    d.headline = std::move(headline);
    d.detail = std::move(detail);
    d.classification = classification;
    return d;
}

// The strings are fetched while the table is built, so the loop below does nothing but compare. To
// cover a new text, add a row with the value for each edition, even when the two are equal.
TEST(CliSpineCopy, TitlesAndArticlePathsOfBothEditions) {
    const CliSpineCopy cli;
    const CodeSpineCopy code;
    // The calls go through the base interface, so the test reaches the overrides that a caller
    // holding only a SpineCopyProviding would get.
    const SpineCopyProviding& a = cli;
    const SpineCopyProviding& b = code;
    const struct {
        // Holds the name of the method under test and is printed when a row fails.
        const char* requirement;
        std::string cli, code;
        std::string expectedCli, expectedCode;
    } cases[] = {
        {"verifyingTitle", a.verifyingTitle(), b.verifyingTitle(),
         "Checking that the command line works\u2026",
         "Checking that your coding tools work\u2026"},
        {"keepGoingTitle", a.keepGoingTitle(), b.keepGoingTitle(), "Command line basics are ready",
         "The basics are ready, but keep going"},
        {"readyHeadline", a.readyHeadline(), b.readyHeadline(), "Your command line is ready",
         "Your Mac is ready for coding"},
        {"readyArticlePath", a.readyArticlePath(), b.readyArticlePath(), "commandlinetools",
         "quorvane/coming-soon"},
        {"troubleshootingArticlePath", a.troubleshootingArticlePath(),
         b.troubleshootingArticlePath(), "commandlinetools", "quorvane/coming-soon"},
        // Shared by every edition.
        {"summaryTitle", a.summaryTitle(), b.summaryTitle(), "Your Mac", "Your Mac"},
        {"moreSectionTitle", a.moreSectionTitle(), b.moreSectionTitle(), "Ready for more?",
         "Ready for more?"},
        {"doneTitle", a.doneTitle(), b.doneTitle(), "Done", "Done"},
        {"notFinishedHeadline", a.notFinishedHeadline(), b.notFinishedHeadline(),
         "Setup didn't finish", "Setup didn't finish"},
        {"outcomeNote", a.outcomeNote(), b.outcomeNote(), "", ""},
        {"projectLocationPrompt", a.projectLocationPrompt(), b.projectLocationPrompt(),
         "Choose where to put the project", "Choose where to put the project"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cli, c.expectedCli) << c.requirement;
        EXPECT_EQ(c.code, c.expectedCode) << c.requirement;
    }
    // Neither edition adds rows of its own. Two opposite inputs are tried: a ready domain with a
    // profile, and a blocked one without a profile.
    for (const SpineCopyProviding* texts : {&a, &b}) {
        EXPECT_FALSE(
            texts->extraSummaryRows("clt", diagnosis("x", Classification::ready), SystemProfile{}));
        EXPECT_FALSE(texts->extraSummaryRows("ai-claude", diagnosis("x", Classification::blocked),
                                             std::nullopt));
    }
}

// A screen depends on the domain first. Only for "homebrew" does the diagnosis matter, and then
// only if its headline is one of the three repair headlines; otherwise the fixed install screen is
// used.
TEST(CliSpineCopy, StageScreens) {
    const SpineScreenCopy clt{"Command Line Tools", "Install Apple's Command Line Tools", kCltBody,
                              std::nullopt};
    const SpineScreenCopy homebrew{"Homebrew", "Install Homebrew", kHomebrewBody, std::nullopt};
    const SpineScreenCopy warp{
        "The terminal", "Install Warp, a better terminal",
        "A terminal is the app where you type commands. Warp is a free terminal with AI to help "
        "you learn and remember commands. The AI help needs a Warp account and uses AI credits.",
        std::nullopt};
    const SpineScreenCopy pellum{
        "Project editor", "Install Pellum, a project editor",
        "This editor helps you manage your AI assistant, with plans and instructions. Pellum is "
        "a free Markdown editor, built for AI projects, from research and writing to coding. "
        "Uniquely, you can use the app to get help from experts.",
        std::nullopt};
    // The detail is deliberately unlike the Homebrew body above, so a repair screen that wrongly
    // showed the fixed body would fail.
    const auto repair = [](std::string_view headline) {
        return diagnosis(std::string(headline), Classification::fixable,
                         "Detail of this very diagnosis.");
    };
    // A repair screen keeps the "Homebrew" label but takes its headline and body straight from the
    // diagnosis.
    const auto repairScreen = [](std::string_view headline) {
        return SpineScreenCopy{"Homebrew", std::string(headline), "Detail of this very diagnosis.",
                               std::nullopt};
    };
    // The headline is compared as a whole: "Finish Homebrew setup " with a trailing space falls
    // back to the install screen. The "Homebrew absent" row carries the detail "other", which must
    // not appear, since that headline is not a repair's. Identifiers are case-sensitive too, so
    // "CLT" finds nothing although "clt" has a screen.
    const struct {
        const char* name;
        const char* domain;
        std::optional<SetupDiagnosis> diagnosis;
        // Empty means that the domain has no screen text, which is a valid answer and not an
        // error.
        std::optional<SpineScreenCopy> expected;
    } cases[] = {
        {"tools", "clt", std::nullopt, clt},
        {"tools, whatever the diagnosis", "clt", repair("Finish Homebrew setup"), clt},
        {"Homebrew without a diagnosis", "homebrew", std::nullopt, homebrew},
        {"Homebrew absent", "homebrew",
         diagnosis("Homebrew isn't installed", Classification::fixable, "other"), homebrew},
        {"Homebrew not on PATH", "homebrew", repair(kHomebrewNotOnPathHeadline),
         repairScreen(kHomebrewNotOnPathHeadline)},
        {"Homebrew for an Intel Mac", "homebrew", repair(kHomebrewIntelPrefixHeadline),
         repairScreen(kHomebrewIntelPrefixHeadline)},
        {"Homebrew set-up line missing", "homebrew", repair(kHomebrewShellenvMissingHeadline),
         repairScreen(kHomebrewShellenvMissingHeadline)},
        {"Homebrew, headline only nearly a repair's", "homebrew", repair("Finish Homebrew setup "),
         homebrew},
        {"Warp", "warp", std::nullopt, warp},
        {"project editor", "pellum", std::nullopt, pellum},
        {"shell settings have none", "shell-config", std::nullopt, std::nullopt},
        {"Git has none", "git", std::nullopt, std::nullopt},
        {"Claude has none", "ai-claude", std::nullopt, std::nullopt},
        {"identifiers compare exactly", "CLT", std::nullopt, std::nullopt},
    };
    const CliSpineCopy cli;
    const CodeSpineCopy code;
    for (const auto& c : cases) {
        EXPECT_EQ(cli.screenCopy(c.domain, c.diagnosis), c.expected) << c.name;
        EXPECT_EQ(code.screenCopy(c.domain, c.diagnosis), c.expected) << c.name;
    }
}

// A row title is a label, a colon and a phrase. The phrase normally follows the classification,
// but for Homebrew a repair headline wins: the Intel headline is classified as blocked, yet gives
// "installed for an Intel Mac" and not "needs attention".
TEST(CliSpineCopy, SummaryRows) {
    // A domain without a label of its own is shown by its identifier, as in "agent-docs: needs
    // attention". The shell settings say "set up" where other domains say "installed", and an
    // unknown classification becomes "couldn't check".
    const struct {
        const char* domain;
        SetupDiagnosis diagnosis;
        std::string title;
    } cases[] = {
        {"clt", diagnosis("", Classification::ready), "Command Line Tools: installed"},
        {"clt", diagnosis("", Classification::fixable), "Command Line Tools: not installed yet"},
        {"shell-config", diagnosis("", Classification::ready), "Terminal (shell) settings: set up"},
        {"shell-config", diagnosis("", Classification::fixable),
         "Terminal (shell) settings: not set up yet"},
        {"git", diagnosis("", Classification::fixable), "Git and GitHub: not installed yet"},
        {"git", diagnosis("", Classification::unknown), "Git and GitHub: couldn't check"},
        {"warp", diagnosis("", Classification::ready), "Warp: installed"},
        {"homebrew", diagnosis("Homebrew isn't installed", Classification::fixable),
         "Homebrew: not installed yet"},
        {"homebrew", diagnosis(std::string(kHomebrewNotOnPathHeadline), Classification::fixable),
         "Homebrew: installed, but the terminal can't find it"},
        {"homebrew", diagnosis(std::string(kHomebrewIntelPrefixHeadline), Classification::blocked),
         "Homebrew: installed for an Intel Mac"},
        {"homebrew",
         diagnosis(std::string(kHomebrewShellenvMissingHeadline), Classification::fixable),
         "Homebrew: installed, but setup isn't finished"},
        {"agent-docs", diagnosis("", Classification::blocked), "agent-docs: needs attention"},
        {"ai-claude", diagnosis("", Classification::ready), "ai-claude: installed"},
        // A repair headline on another domain is no reason for the short phrase.
        {"clt", diagnosis(std::string(kHomebrewNotOnPathHeadline), Classification::fixable),
         "Command Line Tools: not installed yet"},
    };
    const CliSpineCopy cli;
    const CodeSpineCopy code;
    for (const auto& c : cases) {
        // Several rows share a domain, so the failure message alone does not single out the row;
        // the expected title printed with it does.
        EXPECT_EQ(cli.summaryRowTitle(c.domain, c.diagnosis), c.title) << c.domain;
        EXPECT_EQ(code.summaryRowTitle(c.domain, c.diagnosis), c.title) << c.domain;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
