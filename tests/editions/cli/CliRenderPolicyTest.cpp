/*
 * Spells out the render policy of the command-line edition as literal data: which stages belong to
 * which set, their offers, article paths, captions, readiness limits and special screens. Each
 * test takes its own SpineRenderPolicy::cli() and compares whole containers, so an added entry
 * fails just as a missing one does. The strings are keys shared between the tables, which means
 * that renaming a stage or remedy touches several expectations. The last test covers settings this
 * edition leaves alone.
 */
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineRenderPolicy.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Kind = SpineRenderPolicy::SpecialStageKind;
using Offer = SpineRenderPolicy::SpineOffer;

// The sets are independent of each other: warp is left out of the summary yet is not among the
// Homebrew-independent stages, while pellum is in both sets.
TEST(CliRenderPolicy, DomainSetsAndOffers) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();

    EXPECT_EQ(policy.summaryExcludedDomains, (std::set<std::string>{"warp", "pellum"}));
    EXPECT_EQ(policy.homebrewIndependentDomains,
              (std::set<std::string>{"clt", "homebrew", "shell-config", "git", "project", "skills",
                                     "mcp-webfetch", "mcp-workteams", "pellum"}));
    EXPECT_EQ(
        policy.advanceOnPartialFailureDomains,
        (std::set<std::string>{"languages", "project", "skills", "mcp-webfetch", "mcp-workteams"}));
    // Keyed by stage ID, which can differ from the offer's own first string: the stage
    // "homebrew-app" carries the offer "homebrew_app".
    EXPECT_EQ(policy.offers,
              (std::map<std::string, Offer>{
                  {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
                  {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
                  {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
              }));
}

// Paths are relative, without a leading slash. Two stages may share a page, as both mcp- stages do
// here.
TEST(CliRenderPolicy, ArticlePaths) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();
    const std::map<std::string, std::string> expected{
        {"clt", "commandlinetools"},
        {"shell-config", "terminal/configuration"},
        {"homebrew", "homebrew"},
        {"warp", "download/terminal"},
        {"git", "git"},
        {"ai-claude", "claude-code/vs-claude-desktop"},
        {"codex", "ai/chatgpt-desktop"},
        {"editor", "download/zed"},
        {"languages", "mise"},
        {"agent-docs", "developer-setup/agent-instructions"},
        {"project", "developer-setup/starter-project"},
        {"skills", "developer-setup/skills"},
        {"mcp-webfetch", "developer-setup/mcp-servers"},
        {"mcp-workteams", "developer-setup/mcp-servers"},
        {"notes", "developer-setup/knowledgebase"},
        {"homebrew-app", "homebrew/roruvo"},
        {"pellum", "developer-setup/project-editor"},
    };
    EXPECT_EQ(policy.stageArticlePaths, expected);
    // A path outside the table above, kept in a field of its own.
    EXPECT_EQ(policy.fallbackArticlePath, "quorvane/coming-soon");
}

// Reasons and captions are looked up by remedy ID, such as "brew:warp", not by stage ID. The
// general reason names the edition, while Java has its own sentence.
TEST(CliRenderPolicy, PasswordReasonsAndCaptions) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();

    EXPECT_EQ(policy.privilegedActionReason,
              "Quorvane for the Command Line needs your Mac password to install software.");
    EXPECT_EQ(policy.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."}}));
    EXPECT_EQ(policy.remediationCaptions,
              (std::map<std::string, std::string>{
                  {"brew:warp", "Installs with Homebrew. Feldrake recommends Warp."}}));
}

// Covers the numbers behind the network and disk checks. Both settings are optional, so each is
// asserted before it is read.
TEST(CliRenderPolicy, ReadinessSettings) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();
    const DefaultAddresses& addresses = DefaultAddresses::shared();

    ASSERT_TRUE(policy.networkReadiness);
    const auto& network = *policy.networkReadiness;
    // The order is compared too. Both sides take the addresses from DefaultAddresses, so this
    // proves which ones are used but not what they contain; the loop below checks their scheme and
    // path.
    EXPECT_EQ(network.endpoints, (std::vector<std::string>{addresses.homebrewFormulaIndex,
                                                           addresses.softwareUpdateCatalogIndex,
                                                           addresses.githubHomePage}));
    struct Endpoint {
        std::string url, path;
    } endpoints[] = {
        {addresses.homebrewFormulaIndex, "/api/formula.json"},
        {addresses.softwareUpdateCatalogIndex, "/content/catalogs/index.sucatalog"},
        {addresses.githubHomePage, "/"},
    };
    for (const auto& e : endpoints) {
        const auto afterScheme = e.url.find("://");
        // Comes before the path is cut out, since the search below relies on "://" being found.
        ASSERT_EQ(e.url.rfind("https://", 0), 0u) << e.url;
        EXPECT_EQ(e.url.substr(e.url.find('/', afterScheme + 3)), e.path) << e.url;
    }
    EXPECT_EQ(network.estimatedPayloadBytes, 1'500'000'000);
    EXPECT_EQ(network.slowThresholdSeconds, 600);
    EXPECT_EQ(network.maxSampleBytes, 800'000);
    EXPECT_EQ(network.probeTimeoutSeconds, 3.0);

    ASSERT_TRUE(policy.diskReadiness);
    EXPECT_EQ(policy.diskReadiness->worstCaseInstallBytes, 4'846'518'272);
    EXPECT_EQ(policy.diskReadiness->headroomFraction, 0.5);
    EXPECT_EQ(policy.diskReadiness->criticalFreeBytes, 3'000'000'000);
    // The headroom is added on top of the worst case: 4,846,518,272 plus half of it,
    // 2,423,259,136, makes 7,269,777,408 bytes.
    EXPECT_EQ(policy.diskReadiness->worstCaseWithHeadroom(), 7'269'777'408);
    // Raised to the developer tools' floor while they still have to be installed.
    EXPECT_EQ(policy.diskReadiness->evaluate(20'000'000'000, true).requiredBytes,
              DiskReadinessConfig::commandLineToolsFloorBytes);
}

// Compares every special screen by value, including the order of choices within one. Claude, notes
// and editor reuse the kinds of the shared catalog, while the ChatGPT screen is built here from
// two choices.
TEST(CliRenderPolicy, SpecialStages) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();

    SpineRenderPolicy::CaskChoice desktop;
    desktop.label = "ChatGPT Desktop";
    // The ID is taken from the remedy itself, so that a choice and the remedy it starts cannot
    // drift apart in this expectation.
    desktop.remediationID = SetupRemediation::installChatGPTDesktop().id();
    desktop.accessibilityID = "install-chatgpt-desktop";
    SpineRenderPolicy::CaskChoice cli;
    cli.label = "ChatGPT Codex CLI";
    cli.remediationID = SetupRemediation::installCodexCLI().id();
    cli.accessibilityID = "install-codex-cli";

    const std::map<std::string, Kind> expected{
        {"ai-claude", SharedStageCatalog::claudeStageKind()},
        {"codex", Kind::caskMultiselect("Install ChatGPT", "codex", {desktop, cli}, false)},
        {"notes", SharedStageCatalog::knowledgebaseStageKind()},
        {"editor", SharedStageCatalog::editorStageKind()},
        {"project", Kind::projectActions()},
        {"skills", Kind::skillsMultiselect()},
        {"mcp-webfetch", Kind::mcpMultiselect()},
        {"mcp-workteams", Kind::mcpMultiselect()},
        {"languages", Kind::languagesMultiselect()},
        {"git", Kind::gitActions()},
    };
    EXPECT_EQ(policy.specialStages, expected);
    // The IDs above come from the same functions the product can use, so a changed ID could go
    // unnoticed in the map comparison. These literals pin them.
    EXPECT_EQ(desktop.remediationID, "brew:chatgpt");
    EXPECT_EQ(cli.remediationID, "brew:codex");
}

// Lists the switches and hooks this edition does not customise. An optional hook that is unset
// converts to false, so a hook added to the policy by accident fails here.
TEST(CliRenderPolicy, KeepsTheDefaultsOfEverythingElse) {
    const SpineRenderPolicy policy = SpineRenderPolicy::cli();
    // Default-constructed for comparison, so the video addresses need not be repeated; the other
    // settings are checked against literal values, which also catches a change to the defaults
    // themselves.
    const SpineRenderPolicy defaults;

    EXPECT_TRUE(policy.skipsAIScreensWithoutAssistant);
    EXPECT_EQ(policy.stageVideoURLs, defaults.stageVideoURLs);
    EXPECT_EQ(policy.installedRowDetail, "Already installed");
    EXPECT_FALSE(policy.skipsDiagnosisSummary);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
    EXPECT_FALSE(policy.postPrimaryInterstitial);
    EXPECT_TRUE(policy.domainsWithoutArticleLink.empty());
    EXPECT_FALSE(policy.chosenAppsCopy);
    EXPECT_FALSE(policy.userPackageBrowseLink);
    EXPECT_FALSE(policy.diagnosisPayloadExtras);
    EXPECT_FALSE(policy.verifyPayloadExtras);
    EXPECT_FALSE(policy.catalogueRows);
    EXPECT_FALSE(policy.keepGoingForm);
    EXPECT_FALSE(policy.outcomeLines);
    EXPECT_FALSE(policy.diagnosisEvidence);
    EXPECT_FALSE(policy.postDiagnosisDecline);
    EXPECT_FALSE(policy.outcomeLimitation);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
