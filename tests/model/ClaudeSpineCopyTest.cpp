/*
 * Checks the exact wording that setup screens and summary rows show for a domain string such as
 * "homebrew" or "clt". ClaudeSpineCopy::domainScreen gives the fixed screens,
 * ClaudeSpineCopyProvider puts certain Homebrew diagnoses in their place, and domainStatusTitle
 * builds the plain name-and-status line that remains when no special phrase applies. Each test
 * runs a table of cases through one of these. The inputs come from the diagnosis helper, so a case
 * differs only in domain, headline, detail and classification. Expected texts are compared in
 * full, so a change of wording in the model has to be made here as well.
 */
#include "model/ClaudeSpineCopy.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/DomainStatusTitle.h"
#include "model/FoundationDiagnoses.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;

// The default detail appears in no expected screen, so a case that leaves it out would fail if the
// diagnosis detail reached the screen by mistake. The strings are taken by value and moved into
// the result, and the remaining members stay at empty and false.
SetupDiagnosis diagnosis(std::string headline, Classification classification,
                         std::string detail = "the detail") {
    return {std::move(headline), std::move(detail), classification, std::nullopt, false, false};
}

TEST(ClaudeSpineCopy, DomainScreens) {
    struct Case {
        const char* domain;
        std::string windowTitle;
        std::string headline;
        std::string bodyStart;
    } cases[] = {
        {"clt", "Command Line Tools", "Install Apple's Command Line Tools",
         "These free tools from Apple are basic for using the terminal's command line. The "
         "download usually takes 2 to 4 minutes, and can take up to 10. It's normal for nothing "
         "to change on screen for a while. macOS will ask once for the password you use to log "
         "in, and this app carries on by itself when the install finishes."},
        {"homebrew", "Homebrew", "Install Homebrew",
         "This installs Homebrew, the macOS package manager, and makes sure it can be found on "
         "your command PATH. This app uses it to install Claude."},
        {"warp", "The terminal", "Install Warp, a better terminal",
         "The Claude Code CLI (command line interface) runs in a terminal, the app where you type "
         "commands. Warp is a free terminal with AI to help you learn and remember commands. The "
         "AI help needs a Warp account and uses AI credits."},
        {"pellum", "Project editor", "Install Pellum, a project editor",
         "This editor helps you manage your AI assistant, with plans and instructions. Pellum is "
         "a free Markdown editor, built for AI projects, from research and writing to coding. "
         "Uniquely, you can use the app to get help from experts."},
    };
    for (const auto& c : cases) {
        const auto screen = ClaudeSpineCopy::domainScreen(c.domain);
        // ASSERT rather than EXPECT, because it leaves the test at once: the next check
        // dereferences the optional, which is undefined when it is empty.
        ASSERT_TRUE(screen) << c.domain;
        // The parentheses around the braced value are needed: without them the preprocessor would
        // split it at its commas into extra macro arguments.
        EXPECT_EQ(*screen, (ClaudeSpineCopy::DomainScreen{c.windowTitle, c.headline, c.bodyStart,
                                                          std::nullopt}))
            << c.domain;
    }
    // The lookup is exact and has no fallback screen: "Homebrew" with a capital gives nothing
    // although "homebrew" has a screen, and so does an empty name.
    for (const char* other : {"codex", "ai-claude", "shell-config", "Homebrew", ""})
        EXPECT_FALSE(ClaudeSpineCopy::domainScreen(other)) << other;
}

TEST(ClaudeSpineCopyProvider, ScreenCopy) {
    const ClaudeSpineCopyProvider provider;
    const auto install = ClaudeSpineCopy::domainScreen("homebrew");
    // Built from domainScreen instead of repeating the text, so the cases below check only that
    // the provider passes the fixed screen on; the wording itself is pinned by DomainScreens.
    const SpineScreenCopy installCopy{install->windowTitle, install->headline, install->body,
                                      std::nullopt};
    struct Case {
        const char* name;
        const char* domain;
        std::optional<SetupDiagnosis> diagnosis;
        // Empty means the provider has no copy for the domain, whether or not a diagnosis is
        // given, as the two "codex" cases show.
        std::optional<SpineScreenCopy> expected;
    } cases[] = {
        {"Homebrew, no diagnosis", "homebrew", std::nullopt, installCopy},
        {"Homebrew for Intel", "homebrew",
         diagnosis(std::string(kHomebrewIntelPrefixHeadline), Classification::fixable),
         installCopy},
        {"Homebrew absent", "homebrew", diagnosis("Install Homebrew", Classification::fixable),
         installCopy},
        {"Homebrew set-up line missing", "homebrew",
         diagnosis("Finish Homebrew setup", Classification::fixable, "Adds the line."),
         SpineScreenCopy{"Homebrew", "Finish Homebrew setup", "Adds the line.", std::nullopt}},
        {"Homebrew off the PATH", "homebrew",
         diagnosis("Homebrew is installed, but your terminal can't find it",
                   Classification::fixable, "Adds one line."),
         SpineScreenCopy{"Homebrew", "Homebrew is installed, but your terminal can't find it",
                         "Adds one line.", std::nullopt}},
        {"repair headline on another domain", "warp",
         diagnosis("Finish Homebrew setup", Classification::fixable),
         SpineScreenCopy{"The terminal", "Install Warp, a better terminal",
                         ClaudeSpineCopy::domainScreen("warp")->body, std::nullopt}},
        {"codex with a diagnosis", "codex", diagnosis("Install ChatGPT?", Classification::fixable),
         std::nullopt},
        {"codex without", "codex", std::nullopt, std::nullopt},
    };
    // A diagnosis takes over only when domain and headline both fit. "Finish Homebrew setup" on
    // "homebrew" keeps the window title "Homebrew" but shows its own headline and the detail "Adds
    // the line."; the same headline on "warp" leaves the Warp screen as it was. The Intel and
    // "Install Homebrew" headlines call for an install, so they keep the install screen.
    for (const auto& c : cases)
        EXPECT_EQ(provider.screenCopy(c.domain, c.diagnosis), c.expected) << c.name;
}

// A repair headline on "homebrew" replaces the status part of the title, so a fixable "Finish
// Homebrew setup" reads "installed, but setup isn't finished" and not "not installed yet". On
// "clt" the same headline is ignored and the blocked classification gives "needs attention".
TEST(ClaudeSpineCopyProvider, SummaryRowTitles) {
    const ClaudeSpineCopyProvider provider;
    struct Case {
        const char* domain;
        SetupDiagnosis diagnosis;
        std::string title;
    } cases[] = {
        {"homebrew",
         diagnosis("Homebrew is installed, but your terminal can't find it",
                   Classification::fixable),
         "Homebrew: installed, but the terminal can't find it"},
        {"homebrew", diagnosis("Finish Homebrew setup", Classification::fixable),
         "Homebrew: installed, but setup isn't finished"},
        // The Intel headline has a phrase, but is no repair: the status title stands.
        {"homebrew", diagnosis(std::string(kHomebrewIntelPrefixHeadline), Classification::fixable),
         "Homebrew: not installed yet"},
        {"homebrew", diagnosis("Homebrew is installed", Classification::ready),
         "Homebrew: installed"},
        {"clt", diagnosis("Finish Homebrew setup", Classification::blocked),
         "Command Line Tools: needs attention"},
        {"shell-config", diagnosis("x", Classification::fixable),
         "Terminal (shell) settings: not set up yet"},
        {"codex", diagnosis("x", Classification::ready), "codex: installed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(provider.summaryRowTitle(c.domain, c.diagnosis), c.title) << c.title;
}

// The title is a display name, a colon and a status. "shell-config" has its own words for ready
// and fixable, "set up" and "not set up yet", since settings aren't installed; blocked and unknown
// read the same as elsewhere. Names without a display name, such as "codex" and "claude-cli",
// appear unchanged.
TEST(DomainStatusTitle, NameAndStatus) {
    struct Case {
        const char* domain;
        Classification classification;
        std::string title;
    } cases[] = {
        {"clt", Classification::ready, "Command Line Tools: installed"},
        {"shell-config", Classification::ready, "Terminal (shell) settings: set up"},
        {"shell-config", Classification::fixable, "Terminal (shell) settings: not set up yet"},
        {"shell-config", Classification::blocked, "Terminal (shell) settings: needs attention"},
        {"shell-config", Classification::unknown, "Terminal (shell) settings: couldn't check"},
        {"homebrew", Classification::fixable, "Homebrew: not installed yet"},
        {"ai-claude", Classification::ready, "Claude: installed"},
        {"warp", Classification::unknown, "Warp: couldn't check"},
        {"claude-cli", Classification::blocked, "claude-cli: needs attention"},
        {"codex", Classification::fixable, "codex: not installed yet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(domainStatusTitle(c.domain, c.classification), c.title);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
