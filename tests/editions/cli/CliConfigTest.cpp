/*
 * Pins down the command-line edition: its texts and addresses, the strategy objects plugged into
 * its configuration, its stage order and the rows it offers for opening apps at the end. Most
 * tests build a fresh ProductConfig::cli() and compare it with literals, so a change of wording or
 * address in the product must be repeated here. The last test differs: it swaps process-wide
 * editor sources for its own, and has to put the earlier ones back before it ends.
 */
#include "editions/cli/CliRenderPolicy.h"
#include "editions/cli/CliSpineCopy.h"
#include "editions/cli/CliSpineProvider.h"
#include "editions/cli/CliVerifier.h"

#include "editions/claude/ClaudeRenderPolicy.h"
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

// Ends in a slash, so the expected addresses append paths that have no leading slash.
const std::string kGuide = "https://quorvane.com/guide/";

// Text fields go through one table whose field name is printed on a mismatch; flags, lists and
// optional parts follow as separate checks.
TEST(CliProductConfig, Fields) {
    const ProductConfig config = ProductConfig::cli();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    // ASSERT ends the test at once if the root differs, in place of a long run of address
    // mismatches with the same cause.
    ASSERT_EQ(addresses.guideSiteRoot, kGuide) << "the addresses below assume the default root";
    // Everything is held as a string, so the optional headline is read with value_or("-"): a
    // missing headline then shows up as a plain mismatch on "-".
    const struct {
        const char* field;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-cli"},
        {"displayName", config.displayName, "Quorvane for the Command Line"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane for the Command Line"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.cli"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneCli"},
        {"welcomeExplainer", config.copy.welcomeExplainer,
         "This app sets up your Mac to run commands. Your Mac can do much more than run apps. "
         "Using the terminal, the app for entering commands, you can install free tools, automate "
         "work, and even build software of your own. This app checks what your Mac already has, "
         "then offers to install the basics one step at a time: free developer tools from Apple, "
         "Homebrew, an upgraded terminal, and the configurations you need. Nothing changes "
         "without your okay."},
        {"primaryCTA", config.copy.primaryCTA, "Check my setup"},
        {"welcomeHeadline", config.copy.welcomeHeadline.value_or("-"), "Quorvane's command line"},
        {"articleBase", config.urls.articleBase, kGuide},
        {"privacy", config.urls.privacy, kGuide + "quorvane/privacy"},
        {"troubleshooting", config.urls.troubleshooting, kGuide + "terminal/configuration"},
        {"welcome", config.urls.welcome, kGuide + "quorvane/command-line"},
        {"macosUpgrade", config.urls.macosUpgrade, kGuide + "macos/upgrade"},
        {"macosUpdate", config.urls.macosUpdate, kGuide + "macos/update"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, kGuide + "homebrew/8"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMSource +
             "_20260516&utm_content=qrvn_cli"},
        {"commandLineToolsDownload", config.urls.commandLineToolsDownload,
         kGuide + "commandlinetools/download"},
        {"whatTitle", config.consent.whatTitle, "What this app does"},
        {"privacyTitle", config.consent.privacyTitle,
         "Your privacy and Mac integrity are respected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;

    EXPECT_TRUE(config.datedShellMarker);
    EXPECT_EQ(config.consent.whatBullets,
              (std::vector<std::string>{
                  "Checks what your Mac has for typing commands in a terminal.",
                  "Offers to install and set up anything that's missing.",
                  "Asks before it installs or changes anything. You can skip any step."}));
    EXPECT_EQ(config.consent.privacyBullets,
              (std::vector<std::string>{
                  "This app never records who you are, your IP address, your passwords or "
                  "anything inside your files.",
                  "It sends anonymous counts of what happens during setup, such as which steps "
                  "finish, so the app can be improved.",
                  "Your answers to questions, and satisfaction rating, are anonymous too.",
                  "A random ID helps us count visits, anonymously."}));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    // Only the keys are collected, in the order the questions are asked; their wording is not
    // compared here.
    std::vector<std::string> questions;
    for (const auto& question : config.preDiagnosisQuestions)
        questions.push_back(question.key);
    EXPECT_EQ(questions, (std::vector<std::string>{"experience", "workplace"}));
}

// The strategies are held through base pointers, so the tests look at the dynamic type:
// dynamic_cast to a pointer gives null when the object is of another type.
TEST(CliProductConfig, Strategies) {
    const ProductConfig config = ProductConfig::cli();
    ASSERT_TRUE(config.diagnosisProfile);
    EXPECT_TRUE(dynamic_cast<const InertDiagnosisProfile*>(config.diagnosisProfile.get()));
    const auto* provider = dynamic_cast<const CliSpineProvider*>(config.spineProvider.get());
    // Must stop the test on null, because the next line reads a member through the pointer.
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const CliVerifier*>(config.verifier.get()));
    EXPECT_TRUE(dynamic_cast<const FoundationProber*>(config.prober.get()));
    ASSERT_TRUE(config.spineCopy);
    EXPECT_TRUE(dynamic_cast<const CliSpineCopy*>(config.spineCopy.get()));
    // Shows that the copy is neither CodeSpineCopy nor derived from it, which the check above
    // would not reveal.
    EXPECT_FALSE(dynamic_cast<const CodeSpineCopy*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    // The policy is the command-line policy, closures included.
    const auto* openable =
        config.spinePolicy.outcomeOpenableApps.target<decltype(&cliOutcomeOpenableApps)>();
    // target() returns null unless the stored callable has exactly the requested function pointer
    // type, so a lambda wrapping the same function would fail here. The assertion has to precede
    // the dereference below.
    ASSERT_TRUE(openable);
    EXPECT_EQ(*openable, &cliOutcomeOpenableApps);
    EXPECT_EQ(config.spinePolicy.privilegedActionReason,
              SpineRenderPolicy::cli().privilegedActionReason);
}

// Every guide address goes through the one join with the guide site's root: whether an
// edition writes "quorvane/privacy" or "/quorvane/privacy", the address is the same, with a
// single "/" between root and path.
TEST(CliProductConfig, GuideAddressesHaveOneSlashBetweenRootAndPath) {
    for (const ProductConfig& config : {ProductConfig::cli(), ProductConfig::code()}) {
        const ProductURLs& urls = config.urls;
        // Pointers avoid copying the strings; they stay valid because the config outlives this
        // inner loop.
        for (const std::string* url :
             {&urls.privacy, &urls.troubleshooting, &urls.welcome, &urls.macosUpgrade,
              &urls.macosUpdate, &urls.homebrewHousekeeping, &urls.commandLineToolsDownload}) {
            // rfind with position 0 matches only at the start, which makes it a prefix test. It
            // must hold before the next line, which reads the character just after the root.
            ASSERT_EQ(url->rfind(kGuide, 0), 0u) << *url;
            // The root already ends in a slash, so this is the first character of the path: 'q'
            // for "quorvane/privacy", but '/' if a leading slash had been kept. at() throws if
            // nothing follows the root.
            EXPECT_NE(url->at(kGuide.size()), '/') << *url;
        }
        EXPECT_EQ(urls.privacy, ProductConfig::apps().urls.privacy) << config.appID;
        EXPECT_EQ(urls.articleBase, ProductConfig::apps().urls.articleBase) << config.appID;
    }
}

// With an empty profile the editor stage closes the primary stages, and the offer band stays
// empty. The policy must list the same ID in its two sets, as plan and policy refer to the stage
// by that string.
TEST(CliProductConfig, PlansTheProjectEditorLastInThePrimaryBand) {
    const ProductConfig config = ProductConfig::cli();
    const auto workflow =
        config.spineProvider->workflow(std::nullopt, SystemProfile{}, {}, SetupSession::empty());
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->primaryStages().back(), "pellum");
    EXPECT_TRUE(workflow->offerStages().empty());
    EXPECT_TRUE(config.spinePolicy.summaryExcludedDomains.contains("pellum"));
    EXPECT_TRUE(config.spinePolicy.homebrewIndependentDomains.contains("pellum"));
}

// Calls the hook directly with pairs of profile and verification result, and compares the rows in
// order. The editor rows come from replaceable sources, so known ones are installed for the
// duration of the test.
TEST(CliRenderPolicy, OutcomeOpenableApps) {
    const auto hook = SpineRenderPolicy::cli().outcomeOpenableApps;
    ASSERT_TRUE(hook);
    const OpenableApp claude{"Open Claude Desktop", "Claude.app", false, std::nullopt};
    const OpenableApp chatgpt{"Open ChatGPT", "ChatGPT.app", false, std::nullopt};
    const OpenableApp warp{"Open Warp", "Warp.app", false, std::nullopt};
    const OpenableApp zed{"Open Zed", "Zed.app", false, std::nullopt};
    const OpenableApp pellum{"Open Pellum", "Pellum.app", true, std::nullopt};

    // Stand-in editor sources that answer only with a profile, as the real ones do.
    const ClaudeOutcomeEditorRows installed = ClaudeOutcomeEditorRows::current();
    // The lambdas capture zed and pellum by reference, so they must not stay installed after this
    // test returns. The hook is asserted before this point, so that early exit leaves the earlier
    // sources in place.
    ClaudeOutcomeEditorRows::install(
        {[&](const std::optional<SystemProfile>& p) {
             return p ? std::vector<OpenableApp>{zed} : std::vector<OpenableApp>{};
         },
         [&](const std::optional<SystemProfile>& p) {
             return p ? std::vector<OpenableApp>{pellum} : std::vector<OpenableApp>{};
         }});

    SystemProfile everything;
    everything.aiTooling.claudeCodeDesktop = true;
    everything.aiTooling.chatgptDesktop = true;
    everything.aiTooling.warpApp = true;
    // Sets the terminal flag but not aiTooling.warpApp; only the latter produces the Warp row.
    SystemProfile warpTerminalOnly;
    warpTerminalOnly.terminals.warp = true;
    // Claims the desktop app is present, to show that without a profile even this yields no Claude
    // row.
    SetupVerificationResult sawDesktop;
    sawDesktop.details["desktop_present"] = "true";

    // The full case fixes the order: the first editor source falls between ChatGPT and Warp, the
    // second comes last. A bare profile still gives both editor rows, because the sources only ask
    // whether there is a profile.
    const struct {
        const char* name;
        std::optional<SystemProfile> profile;
        std::optional<SetupVerificationResult> result;
        std::vector<OpenableApp> rows;
    } cases[] = {
        {"no profile", std::nullopt, std::nullopt, {}},
        {"no profile: a verification is not read", std::nullopt, sawDesktop, {}},
        {"a bare profile", SystemProfile{}, std::nullopt, {zed, pellum}},
        {"everything", everything, std::nullopt, {claude, chatgpt, zed, warp, pellum}},
        {"Warp known only as a terminal", warpTerminalOnly, std::nullopt, {zed, pellum}},
    };
    // EXPECT does not leave the test on a mismatch, so the restoring call below is still reached.
    for (const auto& c : cases)
        EXPECT_EQ(hook(c.profile, c.result), c.rows) << c.name;

    ClaudeOutcomeEditorRows::install(installed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
