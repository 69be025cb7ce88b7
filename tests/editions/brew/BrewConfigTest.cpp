/*
 * Pins down what the Homebrew edition is made of by building its product configuration and render
 * policy and comparing them with literal expectations. The configuration tests cover texts, links
 * and the concrete strategy classes; the policy tests cover offers, stages, readiness limits and
 * the apps to open at the end. Most tests just read values they have built themselves and don't
 * depend on each other. The last one replaces the shared editor rows that the policy's hook
 * consults, so it must put the earlier rows back before it ends.
 */
#include "editions/brew/BrewSpineCopy.h"
#include "editions/brew/BrewVerifier.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/BrewSpineProvider.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "probing/FoundationProber.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using OpenableApp = SpineRenderPolicy::OpenableApp;
using Kind = SpineRenderPolicy::SpecialStageKind;

// Expected links are put together from the same DefaultAddresses the configuration uses. A changed
// site root therefore passes, while a changed path or campaign parameter fails.
TEST(BrewProductConfig, IdentityTextsAndLinks) {
    const ProductConfig config = ProductConfig::brew();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string& guide = addresses.guideSiteRoot;
    // One table keeps the comparisons uniform, and the field name in each entry tells which one
    // failed. A missing welcome headline becomes an empty string and so shows up as an ordinary
    // mismatch.
    struct Case {
        const char* field;
        std::string actual, expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-brew"},
        {"displayName", config.displayName, "Quorvane with Homebrew"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane with Homebrew"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.brew"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneBrew"},
        {"primaryCTA", config.copy.primaryCTA, "Check my setup"},
        {"welcomeHeadline", config.copy.welcomeHeadline.value_or(""),
         "Set up Homebrew on your Mac"},
        {"privacy", config.urls.privacy, guide + "quorvane/privacy"},
        {"troubleshooting", config.urls.troubleshooting, guide + "homebrew"},
        {"welcome", config.urls.welcome, guide + "quorvane/homebrew"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, guide + "homebrew/8"},
        {"commandLineToolsDownload", config.urls.commandLineToolsDownload,
         guide + "commandlinetools/download"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMSource +
             "_20260516&utm_content=qrvn_brew"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    EXPECT_EQ(config.consent.whatBullets.front(),
              "Checks whether Homebrew, a free tool for installing developer software, is set up.");
    // The privacy bullets have to match the Java edition's, so rewording them for one edition
    // alone fails here.
    EXPECT_EQ(config.consent.privacyBullets, ProductConfig::java().consent.privacyBullets);
}

// A dynamic_cast gives null both for an unset pointer and for another class, so each check covers
// a missing strategy as well as a wrong one.
TEST(BrewProductConfig, Strategies) {
    const ProductConfig config = ProductConfig::brew();
    EXPECT_TRUE(dynamic_cast<const InertDiagnosisProfile*>(config.diagnosisProfile.get()));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    const auto* provider = dynamic_cast<const BrewSpineProvider*>(config.spineProvider.get());
    ASSERT_TRUE(provider);
    // The product turns the Pellum offer on explicitly; a default-constructed BrewSpineProvider
    // leaves it off.
    EXPECT_TRUE(provider->offersPellum);
    const auto* verifier = dynamic_cast<const BrewVerifier*>(config.verifier.get());
    ASSERT_TRUE(verifier);
    EXPECT_EQ(verifier->accessCheckTimeout, 15.0);
    EXPECT_TRUE(dynamic_cast<const FoundationProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const BrewSpineCopy*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    std::vector<std::string> keys;
    // Collecting the keys into a vector checks the order of the questions as well as which ones
    // are asked.
    for (const auto& question : config.preDiagnosisQuestions)
        keys.push_back(question.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"experience", "workplace"}));
    EXPECT_EQ(config.spinePolicy.privilegedActionReason,
              "Quorvane with Homebrew needs your Mac password to install software.");
}

// Offers are looked up by domain ID, written with hyphens, while the offerID inside uses
// underscores: the key user-package holds user_package. The two spellings can't be swapped.
TEST(BrewRenderPolicy, OffersStagesAndLinks) {
    const SpineRenderPolicy policy = SpineRenderPolicy::brew();
    ASSERT_EQ(policy.offers.size(), 4u);
    const auto& userPackage = policy.offers.at("user-package");
    EXPECT_EQ(userPackage.offerID, "user_package");
    EXPECT_EQ(userPackage.offerSurface, "post_homebrew");
    EXPECT_EQ(userPackage.eligibilityReason, "homebrew_ready");
    EXPECT_EQ(policy.offers.at("pellum").offerSurface, "post_warp");
    EXPECT_EQ(policy.offers.at("homebrew-app").eligibilityReason, "homebrew_ready_macos26");
    // The whole set is compared. The homebrew-app domain has an offer too but isn't excluded from
    // the summary.
    EXPECT_EQ(policy.summaryExcludedDomains,
              (std::set<std::string>{"warp", "user-package", "pellum"}));
    // Git waits for Homebrew here, unlike in the command-line edition.
    EXPECT_FALSE(policy.homebrewIndependentDomains.contains("git"));
    EXPECT_TRUE(policy.homebrewIndependentDomains.contains("mcp-workteams"));

    // The exact count means that adding or removing an article path needs a change here, even for
    // domains that aren't looked up below.
    EXPECT_EQ(policy.stageArticlePaths.size(), 18u);
    EXPECT_EQ(policy.stageArticlePaths.at("user-package"), "homebrew/6");
    EXPECT_EQ(policy.stageArticlePaths.at("homebrew-app"), "homebrew/roruvo");
    EXPECT_EQ(policy.fallbackArticlePath, "quorvane/coming-soon");

    ASSERT_EQ(policy.specialStages.size(), 11u);
    EXPECT_EQ(policy.specialStages.at("user-package"),
              Kind::userPackageInstall(
                  "Install", "enter package name",
                  "Type a name such as ripgrep, or paste the whole brew install command.",
                  "install-user-package"));
    EXPECT_EQ(policy.specialStages.at("ai-claude"), SharedStageCatalog::claudeStageKind());
    // This points into the policy's own map, so it is valid only while policy lives. The size is
    // asserted before indexing because operator[] doesn't check its range.
    const auto* codex = policy.specialStages.at("codex").as<Kind::CaskMultiselect>();
    ASSERT_TRUE(codex);
    ASSERT_EQ(codex->items.size(), 2u);
    EXPECT_EQ(codex->items[0].remediationID, "brew:chatgpt");
    EXPECT_EQ(codex->items[1].remediationID, "brew:codex");

    ASSERT_TRUE(policy.userPackageBrowseLink);
    EXPECT_EQ(policy.userPackageBrowseLink->title,
              "Not sure what to install? See popular Homebrew packages \u2192");
    EXPECT_EQ(policy.userPackageBrowseLink->url,
              DefaultAddresses::shared().guideSiteRoot +
                  "homebrew/9?utm_medium=app&utm_content=qrvn_brew");
    EXPECT_EQ(policy.remediationCaptions.at("brew:warp"),
              "Installs with Homebrew. Feldrake recommends Warp.");
    // Comparing the whole map proves that Java is the one package with its own password reason.
    EXPECT_EQ(policy.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."}}));
    // These two check whether a hook is set at all: this edition reports outcomes but adds nothing
    // to the verification payload.
    EXPECT_TRUE(policy.onOutcomeReported);
    EXPECT_FALSE(policy.verifyPayloadExtras);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
}

// The byte counts need a 64-bit type: 7,073,169,408 is more than an unsigned 32-bit number can
// hold. The worst case with headroom is well above the critical limit of 3,000,000,000 bytes.
TEST(BrewRenderPolicy, ReadinessOfAHomebrewSetUp) {
    const SpineRenderPolicy policy = SpineRenderPolicy::brew();
    ASSERT_TRUE(policy.diskReadiness);
    EXPECT_EQ(policy.diskReadiness->worstCaseWithHeadroom(), 7'073'169'408);
    EXPECT_EQ(policy.diskReadiness->criticalFreeBytes, 3'000'000'000);
    ASSERT_TRUE(policy.networkReadiness);
    EXPECT_EQ(policy.networkReadiness->endpoints.size(), 3u);
    EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 1'500'000'000);
}

// Claude, ChatGPT and Warp rows come from the profile, and the verification result is ignored.
// Without a profile just the editor rows remain, even when the result says the desktop app is
// present.
TEST(BrewRenderPolicy, AppsToOpenFollowTheProfileOnly) {
    // auto copies the hook out of the temporary policy, so it can still be called after that
    // policy is gone.
    const auto hook = SpineRenderPolicy::brew().outcomeOpenableApps;
    const OpenableApp claude{"Open Claude Desktop", "Claude.app", false, std::nullopt};
    const OpenableApp chatgpt{"Open ChatGPT", "ChatGPT.app", false, std::nullopt};
    const OpenableApp warp{"Open Warp", "Warp.app", false, std::nullopt};
    const OpenableApp zed{"Open Zed", "Zed.app", false, std::nullopt};
    const OpenableApp pellum{"Open Pellum", "Pellum.app", true, std::nullopt};

    // The rows are shared beyond this test, so the current ones are saved before the replacements
    // go in. The replacements capture zed and pellum by reference and must be gone before those
    // locals are destroyed.
    const ClaudeOutcomeEditorRows installed = ClaudeOutcomeEditorRows::current();
    ClaudeOutcomeEditorRows::install(
        {[&](const std::optional<SystemProfile>&) { return std::vector<OpenableApp>{zed}; },
         [&](const std::optional<SystemProfile>&) { return std::vector<OpenableApp>{pellum}; }});

    SetupVerificationResult sawDesktop;
    sawDesktop.details["desktop_present"] = "true";
    SystemProfile everything;
    everything.aiTooling.claudeCodeDesktop = true;
    everything.aiTooling.chatgptDesktop = true;
    everything.aiTooling.warpApp = true;
    // Warp is recorded in two places in the profile. The row needs aiTooling.warpApp;
    // terminals.warp alone doesn't add it.
    SystemProfile warpTerminalOnly;
    warpTerminalOnly.terminals.warp = true;
    const struct {
        const char* name;
        std::optional<SystemProfile> profile;
        std::optional<SetupVerificationResult> result;
        std::vector<OpenableApp> rows;
    } cases[] = {
        {"no profile: editors only, whatever the verification saw",
         std::nullopt,
         sawDesktop,
         {zed, pellum}},
        {"everything", everything, std::nullopt, {claude, chatgpt, zed, warp, pellum}},
        {"Warp known only as a terminal", warpTerminalOnly, std::nullopt, {zed, pellum}},
    };
    // The order matters: Claude, ChatGPT, the first editor list, Warp, then the second editor
    // list. EXPECT is used rather than ASSERT because an early return would skip the restore
    // below.
    for (const auto& c : cases)
        EXPECT_EQ(hook(c.profile, c.result), c.rows) << c.name;
    ClaudeOutcomeEditorRows::install(installed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
