/*
 * Checks what is offered after a stage failed: a command to run by hand, a guide to read and an
 * install that tries again. The command depends on the stage, the remedies that failed, the cause
 * and what the probes saw of Homebrew; the guide depends on the stage and the product's
 * configuration. Most tests are tables of facts with the exact text expected, so a change of
 * wording or quoting shows up here.
 */
#include "flow/FailureRamp.h"

#include "model/ProductConfig.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The two arguments are independent, so a case can have brew on the disk without it being found on
// PATH; an empty list stands for no brew on the disk.
SetupProbeBundle brewProbes(std::vector<std::string> onDisk, bool resolves) {
    SetupProbeBundle probes;
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = std::move(onDisk);
    evidence.resolvesOnPath = resolves;
    probes.homebrew = evidence;
    return probes;
}

const std::string kInstallLine = "/bin/bash -c \"$(curl -fsSL https://brew.test/install.sh)\"";

TEST(FailureRampTest, TheSnippetQuotesOnlyPathsThatNeedIt) {
    struct Case {
        std::string path;
        std::string word;
    };
    // Paths of plain characters stay bare, while a space, an apostrophe or "$(" puts the path in
    // single quotes. An apostrophe inside closes the quotes, follows escaped and opens them again,
    // so o'neil is written as o'\''neil.
    const std::vector<Case> cases{
        {"/opt/homebrew/bin/brew", "/opt/homebrew/bin/brew"},
        {"/usr/local/bin/brew", "/usr/local/bin/brew"},
        {"/Users/me/my brew/bin/brew", "'/Users/me/my brew/bin/brew'"},
        {"/Users/o'neil/bin/brew", "'/Users/o'\\''neil/bin/brew'"},
        {"/tmp/$(touch x)/brew", "'/tmp/$(touch x)/brew'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homebrewShellSetupSnippet(c.path),
                  "echo >> ~/.zprofile\necho 'eval \"$(" + c.word +
                      " shellenv)\"' >> ~/.zprofile\neval \"$(" + c.word + " shellenv)\"")
            << c.path;
}

// For "clt" the command is withheld when a newer macOS, disk space or the catalogue is the
// problem, but kept when the server was unreachable. For "homebrew" the shell snippet replaces the
// install line if brew is on the disk and either finishing the set-up failed, or the path repair
// failed while brew does not resolve. With two locations on the disk, the first one goes into the
// snippet.
TEST(FailureRampTest, TheManualCommandFollowsTheStageAndWhatFailed) {
    using F = CommandLineToolsFailure;
    const auto finish = SetupRemediation::finishHomebrewSetup();
    const auto repair = SetupRemediation::repairHomebrewPath();
    const auto snippet = homebrewShellSetupSnippet("/opt/homebrew/bin/brew");
    struct Case {
        const char* name;
        FailureRampFacts facts;
        std::optional<std::string> command;
    };
    const std::vector<Case> cases{
        {"clt plain", {"clt"}, "xcode-select --install"},
        {"clt needs a newer macOS", {"clt", std::nullopt, {}, true}, std::nullopt},
        {"clt cause newer macOS",
         {"clt", std::nullopt, {}, false, F::macOSUpdateRequired("Update")},
         std::nullopt},
        {"clt disk", {"clt", std::nullopt, {}, false, F::notEnoughDiskSpace("5")}, std::nullopt},
        {"clt catalogue", {"clt", std::nullopt, {}, false, F::catalogEmpty()}, std::nullopt},
        {"clt unreachable server",
         {"clt", std::nullopt, {}, false, F::softwareUpdateUnreachable()},
         "xcode-select --install"},
        {"shell-config", {"shell-config"}, std::nullopt},
        {"homebrew set-up failed, brew on disk",
         {"homebrew", brewProbes({"/opt/homebrew/bin/brew"}, true), {finish}},
         snippet},
        {"homebrew path repair, brew not on PATH",
         {"homebrew",
          brewProbes({"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}, false),
          {repair}},
         snippet},
        {"homebrew path repair while brew resolves",
         {"homebrew", brewProbes({"/opt/homebrew/bin/brew"}, true), {repair}},
         kInstallLine},
        {"homebrew set-up failed, no brew on disk",
         {"homebrew", brewProbes({}, false), {finish}},
         kInstallLine},
        {"homebrew, no probes", {"homebrew", std::nullopt, {finish}}, kInstallLine},
    };
    // The stages' own install commands, as the progress floor keys them.
    auto installCommand = [](const std::string& domain) -> std::optional<std::string> {
        if (domain == "clt")
            return "xcode-select --install";
        if (domain == "homebrew")
            return kInstallLine;
        // "shell-config" has no install command, so there is nothing to fall back on and its case
        // expects none.
        return std::nullopt;
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureRampManualCommand(c.facts, installCommand(c.facts.domainID)), c.command)
            << c.name;
}

// The update page is used for "clt" alone; "homebrew" with the same flag keeps its article. An
// empty path is an entry of its own and gives the base address, while a stage that is not listed
// gets the fallback. The parts are joined with a single slash, whether the path brings one
// ("/command-line-tools") or not ("troubleshooting").
TEST(FailureRampTest, TheGuideIsTheStageArticleOrTheMacOSUpdatePage) {
    ProductConfig config;
    config.urls.articleBase = "https://guide.test/articles";
    config.urls.macosUpdate = "https://guide.test/update-macos";
    config.spinePolicy.stageArticlePaths = {{"clt", "/command-line-tools"}, {"homebrew", ""}};
    config.spinePolicy.fallbackArticlePath = "troubleshooting";
    struct Case {
        std::string domain;
        bool needsUpdate;
        std::string url;
    };
    const std::vector<Case> cases{
        {"clt", true, "https://guide.test/update-macos"},
        {"clt", false, "https://guide.test/articles/command-line-tools"},
        {"homebrew", true, "https://guide.test/articles"},
        {"shell-config", false, "https://guide.test/articles/troubleshooting"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureGuideURL(c.domain, c.needsUpdate, config), c.url) << c.domain;
}

TEST(FailureRampTest, TryAgainRunsEveryRemedyUnderTheFirstOnesName) {
    // Without remedies there is no first one to take the id and title from, so no install is made.
    EXPECT_EQ(failureRetryInstall({}), std::nullopt);
    const std::vector<SetupRemediation> remedies{SetupRemediation::finishHomebrewSetup(),
                                                 SetupRemediation::repairHomebrewPath()};
    const auto install = failureRetryInstall(remedies);
    ASSERT_TRUE(install);
    EXPECT_EQ(install->id, remedies[0].id());
    EXPECT_EQ(install->title, remedies[0].displayLabel());
    // The remedies keep their order, and the install does not go on past a failure, so the path
    // repair is not tried if finishing the set-up fails again.
    EXPECT_EQ(install->remediations, remedies);
    EXPECT_FALSE(install->continuesPastFailure);
    EXPECT_TRUE(install->notices.empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
