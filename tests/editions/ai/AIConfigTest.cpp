// The AI edition's configuration, texts, render policy and its two closures, its remedy
// identifiers beside the catalogue's, and its verification through the workflow.

#include "editions/ai/AIProductConfig.h"
#include "editions/ai/AIRenderPolicy.h"
#include "editions/ai/AISetupVerifier.h"
#include "editions/ai/AISpineCopyProvider.h"
#include "editions/ai/AISpineProvider.h"
#include "editions/apps/Catalogue.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "editions/claude/ClaudeSetupProber.h"

#include "fakes/EditionInForce.h"
#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"
#include "services/PrivacyScrubber.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
using OpenableApp = SpineRenderPolicy::OpenableApp;
using Kind = SpineRenderPolicy::SpecialStageKind;

// Builds a diagnosis with every text filled in, so a test can name just the parts it cares about.
// The fixed footer is deliberate: the screens expected below carry no fourth value, which shows
// that a footer handed in is dropped. The plain default headline matters too, because some stages
// choose their text by the headline they are given.
SetupDiagnosis diagnosed(Classification classification, std::string headline = "headline",
                         std::string detail = "detail") {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::move(headline);
    diagnosis.detail = std::move(detail);
    diagnosis.classification = classification;
    diagnosis.footer = "a footer";
    return diagnosis;
}

// Pins the edition's configuration value by value. Plain strings go through one table; lists,
// flags and the concrete types behind the pointers are checked after it.
TEST(AIProductConfig, Fields) {
    const ProductConfig config = ProductConfig::ai();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string guide = "https://quorvane.com/guide/";
    // A fatal check, because most of the expected addresses are built from the literal root. With
    // another root in force they would fail one after another and hide the single cause.
    ASSERT_EQ(addresses.guideSiteRoot, guide) << "the addresses below assume the default root";
    // Expected addresses start from the literal root, so a wrong path shows up as a full string.
    // The preferences prefix and the Warp link are put together from the shared address record
    // instead, and therefore follow it if it changes.
    const struct {
        const char* field;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-ai"},
        {"displayName", config.displayName, "Quorvane for AI"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane for AI"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.ai"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneAI"},
        {"welcomeExplainer", config.copy.welcomeExplainer,
         "AI assistants can help with any project. This app checks what your Mac already has, "
         "then offers to install Claude, ChatGPT, and important extras. You'll be able to add "
         "skills, connectors, agent instructions, and starter projects, one step at a time, with "
         "our guidance. Nothing changes without your okay."},
        {"primaryCTA", config.copy.primaryCTA, "Check my setup"},
        {"welcomeHeadline", config.copy.welcomeHeadline.value_or("-"), "Quorvane for AI"},
        {"articleBase", config.urls.articleBase, guide},
        {"privacy", config.urls.privacy, guide + "quorvane/privacy"},
        {"troubleshooting", config.urls.troubleshooting, guide + "ai"},
        {"welcome (keeps its final slash)", config.urls.welcome, guide + "ai/"},
        {"macosUpgrade", config.urls.macosUpgrade, guide + "macos/upgrade"},
        {"macosUpdate", config.urls.macosUpdate, guide + "macos/update"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, guide + "homebrew/8"},
        {"commandLineToolsDownload", config.urls.commandLineToolsDownload,
         guide + "commandlinetools/download"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMCampaign + "&utm_content=qrvn_ai"},
        {"whatTitle", config.consent.whatTitle, "What this app does"},
        {"privacyTitle", config.consent.privacyTitle,
         "Your privacy and Mac integrity are respected"},
    };
    // Non-fatal checks labelled with the field name, so one run lists all the texts that differ
    // rather than stopping at the first.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    EXPECT_EQ(config.consent.whatBullets,
              (std::vector<std::string>{
                  "Checks what your Mac has for using AI.",
                  "Offers to install Claude, ChatGPT and useful extras.",
                  "Asks before it installs or changes anything. You can skip any step."}));
    EXPECT_EQ(config.consent.privacyBullets,
              (std::vector<std::string>{
                  "This app never records who you are, your IP address, your passwords or "
                  "anything inside your files.",
                  "It sends anonymous counts of what happens during setup, such as which steps "
                  "finish, so the app can be improved.",
                  "Your answers to questions, and satisfaction rating, are anonymous too.",
                  "A random ID helps us count visits, anonymously.",
                  "This app isn't made by Anthropic or OpenAI, or affiliated with either."}));
    // The cast gives null both for an empty pointer and for an object of another type, so this one
    // check covers presence and concrete type. The casts further down work the same way.
    EXPECT_TRUE(dynamic_cast<const InertDiagnosisProfile*>(config.diagnosisProfile.get()));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    // The provider is read on the line after next, so a wrong type has to stop the test here and
    // not lead to a null dereference.
    const auto* provider = dynamic_cast<const AISpineProvider*>(config.spineProvider.get());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const AISetupVerifier*>(config.verifier.get()));
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    EXPECT_TRUE(dynamic_cast<const ClaudeSetupProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const AISpineCopyProvider*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    // Reduces the questions to their keys, in order. Rewording a question leaves this test alone;
    // adding, dropping or swapping one fails it.
    std::vector<std::string> questions;
    for (const auto& question : config.preDiagnosisQuestions)
        questions.push_back(question.key);
    EXPECT_EQ(questions, (std::vector<std::string>{ExperienceQuestionCopy::experience().key,
                                                   ExperienceQuestionCopy::workplace().key}));
    // Two fields are enough to show that the configuration carries the AI policy. The policy's own
    // contents are gone through in the AIRenderPolicy tests.
    EXPECT_EQ(config.spinePolicy.specialStages, SpineRenderPolicy::ai().specialStages);
    EXPECT_EQ(config.spinePolicy.privilegedActionReason,
              SpineRenderPolicy::ai().privilegedActionReason);
}

// Covers two separate promises: repeated and concurrent calls hand out the same helper objects,
// and the edition is recognised by its identifier alone.
TEST(AIProductConfig, BuiltOnceSharedAcrossThreadsAndRecognisedByItsID) {
    // The vector gets its full size before a thread starts and does not grow afterwards, so the
    // reference captured by each thread stays valid. Each thread writes its own slot, and the
    // slots are read after the joins, so the test needs no lock.
    std::vector<ProductConfig> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = ProductConfig::ai(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& config : seen) {
        // Compares pointers, not contents. Eight equal but separately built providers would fail,
        // which is what proves that the objects are built once and then shared by the copies.
        EXPECT_EQ(config.spineProvider, seen.front().spineProvider);
        EXPECT_EQ(config.verifier, seen.front().verifier);
        EXPECT_EQ(config.spineCopy, seen.front().spineCopy);
    }

    {
        // The inner scope ends the Claude edition's guard before the next guard is created, so the
        // two are not in force together.
        test::EditionInForce edition(ProductConfig::claude());
        EXPECT_FALSE(isAIEditionInForce());
    }
    // Changes a visible field and leaves the identifier as it was, the opposite of the Claude case
    // above, where the identifier itself differs.
    ProductConfig renamed = ProductConfig::ai();
    renamed.displayName = "Another name";
    test::EditionInForce edition(renamed);
    EXPECT_TRUE(isAIEditionInForce()) << "only the identifier decides";
}

// ---- texts -------------------------------------------------------------------------------------

TEST(AISpineCopyProvider, EditionTextsAndTheSharedOnes) {
    const AISpineCopyProvider copy;
    // The texts are read through the interface, as a caller holding just the interface would read
    // them, so an override that failed to match the base signature would show up as the wrong
    // text.
    const SpineCopyProviding& texts = copy;
    const struct {
        const char* requirement;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"verifyingTitle", texts.verifyingTitle(), "Checking your AI apps\u2026"},
        {"keepGoingTitle", texts.keepGoingTitle(), "Your AI basics are set up"},
        {"readyHeadline", texts.readyHeadline(), "Your Mac is ready for AI"},
        {"readyArticlePath", texts.readyArticlePath(), "ai"},
        {"troubleshootingArticlePath", texts.troubleshootingArticlePath(), "ai"},
        {"summaryTitle", texts.summaryTitle(), "Your Mac"},
        {"needsAttentionTitle", texts.needsAttentionTitle(), "Your Mac now"},
        {"allReadyTitle", texts.allReadyTitle(), "Your Mac now"},
        {"moreSectionTitle", texts.moreSectionTitle(), "Ready for more?"},
        {"keepGoingBody", texts.keepGoingBody(),
         "Keep going to Quorvane with useful and essential software. Choose what you want, and "
         "skip anything you don't need."},
        {"doneTitle", texts.doneTitle(), "Done"},
        {"notFinishedHeadline", texts.notFinishedHeadline(), "Setup didn't finish"},
        {"verifiedSubtitle", texts.verifiedSubtitle(), "Everything below was checked and works"},
        {"outcomeNote", texts.outcomeNote(), ""},
        {"satisfactionTitle", texts.satisfactionTitle(), "One last question"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.requirement;
}

// Checks which source supplies each screen. The app and Knowledgebase stages use the diagnosis, or
// the provider's own diagnosis when none is given; Warp has fixed text; Homebrew mixes sources;
// the tools and project editor stages match the Claude family's screens.
TEST(AISpineCopyProvider, StageScreens) {
    const AISpineCopyProvider copy;
    const ClaudeSpineCopyProvider claude;
    // The one Homebrew text that belongs to this edition. It is expected when there is no
    // diagnosis and when the diagnosis is ordinary, such as "Homebrew isn't installed". The two
    // repair headlines in the table replace it with the diagnosis's own detail.
    const std::string aiHomebrewBody =
        "This installs Homebrew, the macOS package manager, and makes sure it can be found on "
        "your command PATH. This app uses it to install your AI apps.";
    // Diagnoses made from empty inputs, that is, with nothing found. A screen asked for without a
    // diagnosis must show the same wording, so the expectation is taken from the provider and not
    // typed out a second time.
    const SetupDiagnosis appsMissing = AISpineProvider::diagnosis("ai-apps", {}, {});
    const SetupDiagnosis kbMissing = AISpineProvider::diagnosis("knowledgebase-project", {}, {});
    const auto claudeHomebrew = *claude.screenCopy("homebrew", std::nullopt);

    const struct {
        const char* name;
        std::string domain;
        std::optional<SetupDiagnosis> diagnosis;
        // No value here means that the stage has no screen at all, which is a different answer
        // from a screen with empty texts. The skills row relies on it.
        std::optional<SpineScreenCopy> screen;
    } cases[] = {
        {"AI apps, no diagnosis", "ai-apps", std::nullopt,
         SpineScreenCopy{"AI apps", appsMissing.headline, appsMissing.detail, std::nullopt}},
        {"AI apps, a diagnosis (its footer dropped)", "ai-apps",
         diagnosed(Classification::ready, "You have Claude Desktop and ChatGPT", "Both."),
         SpineScreenCopy{"AI apps", "You have Claude Desktop and ChatGPT", "Both.", std::nullopt}},
        {"Knowledgebase, no diagnosis", "knowledgebase-project", std::nullopt,
         SpineScreenCopy{"Knowledgebase", "Add a Knowledgebase", kbMissing.detail, std::nullopt}},
        {"Knowledgebase, a diagnosis", "knowledgebase-project",
         diagnosed(Classification::ready, "You have a Knowledgebase", "Already."),
         SpineScreenCopy{"Knowledgebase", "You have a Knowledgebase", "Already.", std::nullopt}},
        {"Warp", "warp", diagnosed(Classification::fixable),
         SpineScreenCopy{"The terminal", "Install Warp, a better terminal",
                         "A terminal is the app where you type commands. Warp is a free terminal "
                         "with AI to help you learn and remember commands. The AI help needs a "
                         "Warp account and uses AI credits.",
                         std::nullopt}},
        {"Homebrew, no diagnosis", "homebrew", std::nullopt,
         SpineScreenCopy{claudeHomebrew.windowTitle, claudeHomebrew.headline, aiHomebrewBody,
                         std::nullopt}},
        {"Homebrew, an ordinary diagnosis", "homebrew",
         diagnosed(Classification::fixable, "Homebrew isn't installed"),
         SpineScreenCopy{claudeHomebrew.windowTitle, claudeHomebrew.headline, aiHomebrewBody,
                         std::nullopt}},
        {"Homebrew, set-up line missing", "homebrew",
         diagnosed(Classification::fixable, "Finish Homebrew setup", "Add the line."),
         SpineScreenCopy{"Homebrew", "Finish Homebrew setup", "Add the line.", std::nullopt}},
        {"Homebrew, not on the PATH", "homebrew",
         diagnosed(Classification::blocked,
                   "Homebrew is installed, but your terminal can't find it", "Repair it."),
         SpineScreenCopy{"Homebrew", "Homebrew is installed, but your terminal can't find it",
                         "Repair it.", std::nullopt}},
        {"Command Line Tools: the Claude family's", "clt", std::nullopt,
         claude.screenCopy("clt", std::nullopt)},
        {"the project editor: the Claude family's", "pellum", std::nullopt,
         claude.screenCopy("pellum", std::nullopt)},
        {"a stage without a screen", "skills", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copy.screenCopy(c.domain, c.diagnosis), c.screen) << c.name;
    // Pins the literal headline. The Homebrew rows above take theirs from the Claude provider, so
    // a change there would alter both sides of the comparison and go unnoticed without this line.
    EXPECT_EQ(copy.screenCopy("homebrew", std::nullopt)->headline, "Install Homebrew");
}

// A row title is the stage's name plus a phrase chosen by the classification. The phrase can also
// depend on the stage: ready reads "installed" for the apps and Pellum, but "set up" for the shell
// settings.
TEST(AISpineCopyProvider, SummaryRowTitles) {
    const AISpineCopyProvider copy;
    const ClaudeSpineCopyProvider claude;
    const struct {
        std::string domain;
        Classification classification;
        std::string title;
    } cases[] = {
        {"ai-apps", Classification::ready, "AI apps: installed"},
        {"ai-apps", Classification::fixable, "AI apps: not installed yet"},
        {"ai-apps", Classification::blocked, "AI apps: needs attention"},
        {"ai-apps", Classification::unknown, "AI apps: couldn't check"},
        {"codex", Classification::fixable, "ChatGPT: not installed yet"},
        {"pellum", Classification::ready, "Pellum: installed"},
        {"shell-config", Classification::ready, "Terminal (shell) settings: set up"},
        {"ai-claude", Classification::blocked, "Claude: needs attention"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copy.summaryRowTitle(c.domain, diagnosed(c.classification)), c.title) << c.domain;
    // The headline matters here, not just the classification. Homebrew's repair case must give the
    // same title as the Claude family, so the expectation is asked of that provider instead of
    // being spelled out.
    const SetupDiagnosis repair = diagnosed(Classification::fixable, "Finish Homebrew setup");
    EXPECT_EQ(copy.summaryRowTitle("homebrew", repair), claude.summaryRowTitle("homebrew", repair));
}

// Checks the per-app rows shown under a stage. The apps stage lists the two desktop apps and the
// Claude stage adds the two command-line tools, each marked by what the profile found. A blocked
// stage, a missing profile or another domain gives no value, not an empty list.
TEST(AISpineCopyProvider, ExtraSummaryRows) {
    using Rows = std::vector<SpineSummaryRow>;
    SystemProfile bare;
    SystemProfile cliByPathOnly; // the flag is off but a location was found
    cliByPathOnly.aiTooling.claudeCodeDesktop = true;
    cliByPathOnly.aiTooling.claudeCliLocations = {"/Users/tester/.local/bin/claude"};
    // Claude is left out on purpose. With ChatGPT and Codex present and Claude absent, a row that
    // read the wrong app's flag would come out reversed.
    SystemProfile codexByFlag;
    codexByFlag.aiTooling.chatgptDesktop = true;
    codexByFlag.aiTooling.codexCLI = true;
    // Leaves the Codex flag untouched and supplies a location alone, so the "installed" row
    // expected from this profile can come from nowhere but the location. Either sign is enough, as
    // it is for the Claude command.
    SystemProfile codexByPath;
    codexByPath.aiTooling.codexCliLocations = {"/opt/homebrew/bin/codex"};

    const struct {
        const char* name;
        std::string domain;
        Classification classification;
        std::optional<SystemProfile> profile;
        std::optional<Rows> rows;
    } cases[] = {
        {"apps, nothing installed", "ai-apps", Classification::fixable, bare,
         Rows{{"Claude Desktop: not installed yet", false},
              {"ChatGPT Desktop: not installed yet", false}}},
        {"apps, ChatGPT installed", "ai-apps", Classification::fixable, codexByFlag,
         Rows{{"Claude Desktop: not installed yet", false}, {"ChatGPT Desktop: installed", true}}},
        {"Claude, the command found by its location", "ai-claude", Classification::ready,
         cliByPathOnly,
         Rows{{"Claude Desktop: installed", true},
              {"ChatGPT Desktop: not installed yet", false},
              {"Claude Code CLI: installed", true},
              {"ChatGPT Codex CLI: not installed yet", false}}},
        {"Claude, Codex by its flag", "ai-claude", Classification::fixable, codexByFlag,
         Rows{{"Claude Desktop: not installed yet", false},
              {"ChatGPT Desktop: installed", true},
              {"Claude Code CLI: not installed yet", false},
              {"ChatGPT Codex CLI: installed", true}}},
        {"Claude, Codex by its location", "ai-claude", Classification::unknown, codexByPath,
         Rows{{"Claude Desktop: not installed yet", false},
              {"ChatGPT Desktop: not installed yet", false},
              {"Claude Code CLI: not installed yet", false},
              {"ChatGPT Codex CLI: installed", true}}},
        {"a blocked apps stage", "ai-apps", Classification::blocked, codexByFlag, std::nullopt},
        {"a blocked Claude stage", "ai-claude", Classification::blocked, cliByPathOnly,
         std::nullopt},
        {"no profile", "ai-apps", Classification::fixable, std::nullopt, std::nullopt},
        {"another domain", "codex", Classification::fixable, codexByFlag, std::nullopt},
    };
    const AISpineCopyProvider copy;
    for (const auto& c : cases)
        EXPECT_EQ(copy.extraSummaryRows(c.domain, diagnosed(c.classification), c.profile), c.rows)
            << c.name;
}

// ---- render policy -----------------------------------------------------------------------------

TEST(AIRenderPolicy, Fields) {
    const SpineRenderPolicy policy = SpineRenderPolicy::ai();
    // A policy with nothing set, used at the end of the test as the yardstick for fields that this
    // edition leaves alone.
    const SpineRenderPolicy defaults;
    // Whole containers are compared here and below, so an entry too many fails just as a missing
    // one does. Adding a stage to the edition means updating each list it belongs to.
    EXPECT_EQ(policy.summaryExcludedDomains, (std::set<std::string>{"warp", "codex", "pellum"}));
    // The map is keyed by stage name, while the values hold separate strings that need not match
    // the key: the stage is "homebrew-app" but its first value is "homebrew_app". Mixing up the
    // hyphen and the underscore fails here.
    EXPECT_EQ(policy.offers,
              (std::map<std::string, SpineRenderPolicy::SpineOffer>{
                  {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
                  {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
                  {"pellum", {"pellum", "post_warp", "pellum_not_installed"}}}));
    // What is absent counts as much as what is listed. The "ai-apps" stage, whose rows use
    // download remedies, is in the set; "codex", whose rows use Homebrew remedies, is not.
    EXPECT_EQ(policy.homebrewIndependentDomains,
              (std::set<std::string>{"clt", "shell-config", "homebrew", "ai-apps",
                                     "knowledgebase-project", "project", "skills", "mcp-webfetch",
                                     "mcp-workteams", "pellum"}));
    EXPECT_EQ(policy.advanceOnPartialFailureDomains,
              (std::set<std::string>{"ai-apps", "languages", "project", "skills", "mcp-webfetch",
                                     "mcp-workteams"}));
    // Several stages may share an article. The two "mcp-" stages point to one page, and so do
    // "knowledgebase-project" and "notes", so the 19 stages lead to 17 different paths.
    EXPECT_EQ(policy.stageArticlePaths,
              (std::map<std::string, std::string>{
                  {"clt", "commandlinetools"},
                  {"homebrew", "homebrew/3"},
                  {"ai-apps", "ai/claude-vs-chatgpt-codex"},
                  {"ai-claude", "claude-code/vs-claude-desktop"},
                  {"codex", "ai/chatgpt-desktop"},
                  {"warp", "download/terminal"},
                  {"editor", "download/zed"},
                  {"shell-config", "terminal/configuration"},
                  {"knowledgebase-project", "developer-setup/knowledgebase"},
                  {"pellum", "developer-setup/project-editor"},
                  {"languages", "mise"},
                  {"git", "git/config"},
                  {"agent-docs", "developer-setup/agent-instructions"},
                  {"project", "developer-setup/starter-project"},
                  {"skills", "developer-setup/skills"},
                  {"mcp-webfetch", "developer-setup/mcp-servers"},
                  {"mcp-workteams", "developer-setup/mcp-servers"},
                  {"notes", "developer-setup/knowledgebase"},
                  {"homebrew-app", "homebrew/roruvo"}}));
    // A map built from a list silently keeps one entry for a repeated key, on both sides of the
    // comparison above. The count catches a stage written twice where another was meant.
    EXPECT_EQ(policy.stageArticlePaths.size(), 19u);
    EXPECT_EQ(policy.fallbackArticlePath, "ai");
    EXPECT_EQ(policy.privilegedActionReason,
              "Quorvane for AI needs your Mac password to install software.");
    EXPECT_EQ(policy.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."}}));
    EXPECT_EQ(policy.remediationCaptions,
              (std::map<std::string, std::string>{
                  {"brew:warp", "Installs with Homebrew. Feldrake recommends Warp."}}));
    EXPECT_TRUE(policy.onDiagnosisReached);
    EXPECT_TRUE(policy.outcomeOpenableApps);

    const DefaultAddresses& addresses = DefaultAddresses::shared();
    // Fatal, because the value is dereferenced on the following lines. The disk settings further
    // down are guarded in the same way.
    ASSERT_TRUE(policy.networkReadiness);
    // The endpoints are a list and not a set, so their order is part of the expectation.
    EXPECT_EQ(
        policy.networkReadiness->endpoints,
        (std::vector<std::string>{addresses.homebrewFormulaIndex,
                                  addresses.softwareUpdateCatalogIndex, addresses.githubHomePage}));
    EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 1'500'000'000);
    EXPECT_EQ(policy.networkReadiness->slowThresholdSeconds, 600);
    EXPECT_EQ(policy.networkReadiness->maxSampleBytes, 800'000);
    // Exact comparison of floating-point values works here because 3.0, like the 0.5 below, has an
    // exact binary form. A fraction such as 0.1 would need more care if the two sides had
    // different types.
    EXPECT_EQ(policy.networkReadiness->probeTimeoutSeconds, 3.0);
    ASSERT_TRUE(policy.diskReadiness);
    EXPECT_EQ(policy.diskReadiness->worstCaseInstallBytes, 5'537'529'856);
    EXPECT_EQ(policy.diskReadiness->headroomFraction, 0.5);
    EXPECT_EQ(policy.diskReadiness->criticalFreeBytes, 3'000'000'000);

    // Left at their defaults.
    EXPECT_TRUE(policy.skipsAIScreensWithoutAssistant);
    // Compared with a default policy instead of literals, so changing a shared default does not
    // break this test, while overriding it for this edition does.
    EXPECT_EQ(policy.stageVideoURLs, defaults.stageVideoURLs);
    EXPECT_EQ(policy.installedRowDetail, defaults.installedRowDetail);
    EXPECT_FALSE(policy.postPrimaryInterstitial);
    EXPECT_FALSE(policy.onStageBlocked);
    EXPECT_FALSE(policy.onOutcomeReported) << "the self-report sends nothing through the policy";
    EXPECT_FALSE(policy.verifyPayloadExtras);
    EXPECT_FALSE(policy.catalogueRows);
    EXPECT_FALSE(policy.keepGoingForm);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
}

TEST(AIRenderPolicy, SpecialStages) {
    // Fills in the three values that tell the rows apart and leaves the rest of the choice at its
    // defaults.
    const auto row = [](std::string label, std::string remediationID, std::string accessibility) {
        SpineRenderPolicy::CaskChoice choice;
        choice.label = std::move(label);
        choice.remediationID = std::move(remediationID);
        choice.accessibilityID = std::move(accessibility);
        return choice;
    };
    // The two app stages are spelled out because they differ: the first offers downloads of two
    // desktop apps, while "codex" offers Homebrew remedies and includes the command-line tool.
    // Kinds shared with other editions come from the shared catalogue, so a change there does not
    // fail here.
    const auto expected = std::map<std::string, Kind>{
        {"ai-apps",
         Kind::caskMultiselect(
             "Install AI apps", "ai-apps",
             {row("Claude Desktop", "download:claude-desktop", "install-claude-desktop-download"),
              row("ChatGPT Desktop", "download:chatgpt", "install-chatgpt-download")},
             true)},
        {"knowledgebase-project", Kind::projectActions()},
        {"ai-claude", SharedStageCatalog::claudeStageKind()},
        {"codex",
         Kind::caskMultiselect("Install ChatGPT", "codex",
                               {row("ChatGPT Desktop", "brew:chatgpt", "install-chatgpt-desktop"),
                                row("ChatGPT Codex CLI", "brew:codex", "install-codex-cli")},
                               false)},
        {"languages", Kind::languagesMultiselect()},
        {"editor", SharedStageCatalog::editorStageKind()},
        {"notes", SharedStageCatalog::knowledgebaseStageKind()},
        {"project", Kind::projectActions()},
        {"skills", Kind::skillsMultiselect()},
        {"mcp-webfetch", Kind::mcpMultiselect()},
        {"mcp-workteams", Kind::mcpMultiselect()},
        {"git", Kind::gitActions()},
    };
    const SpineRenderPolicy policy = SpineRenderPolicy::ai();
    EXPECT_EQ(policy.specialStages, expected);
    // Guards against a repeated key in the lists, which a map would swallow without complaint.
    EXPECT_EQ(policy.specialStages.size(), 12u);

    // The app rows name exactly the remedies the stage offers, and start ticked while offered.
    const auto* apps = policy.specialStages.at("ai-apps").as<Kind::CaskMultiselect>();
    // The conversion gives null when the stage holds another kind, and the rows are read through
    // this pointer below, so the test must stop here in that case.
    ASSERT_TRUE(apps);
    std::set<std::string> offered;
    // Asks the provider with an empty profile, where neither app is installed, so both remedies
    // are offered. Using the real provider ties the rows' identifiers to the remedies: a typing
    // error on either side leaves a row unticked.
    for (const auto& remedy : AISpineProvider{}.remediations("ai-apps", {}, {}, {}))
        offered.insert(remedy.id());
    // The result follows the order of the rows, not that of the set. Sorted, "download:chatgpt"
    // would come before "download:claude-desktop", yet Claude is expected first.
    EXPECT_EQ(
        SpineRenderPolicy::CaskChoice::preselectedRemediationIDs(apps->items, offered, true, false),
        (std::vector<std::string>{"download:claude-desktop", "download:chatgpt"}));
    SystemProfile hasClaude;
    hasClaude.aiTooling.claudeCodeDesktop = true;
    // Inserting into a set adds to what is there. Without the clearing, the Claude remedy from the
    // first round would remain and its row would still be ticked, although Claude is now
    // installed.
    offered.clear();
    for (const auto& remedy : AISpineProvider{}.remediations("ai-apps", hasClaude, {}, {}))
        offered.insert(remedy.id());
    EXPECT_EQ(
        SpineRenderPolicy::CaskChoice::preselectedRemediationIDs(apps->items, offered, true, false),
        std::vector<std::string>{"download:chatgpt"});
}

// Fixes the precedence of the signals. An answer that the person builds software outweighs the
// guess made at launch, and that guess outweighs the developer tools in the profile. So tools plus
// a guess of no give "non_developer", and the same tools without a guess give "developer".
TEST(AIRenderPolicy, PathChosenFollowsTheDeveloperDecision) {
    SystemProfile footprint;
    footprint.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    // Leaves the guess unset, which is not the same as a guess of no: with the developer tools
    // present, the two lead to different paths in the table.
    SetupSession noGuess;
    SetupSession guessedNo;
    guessedNo.developerGuessAtLaunch = false;
    // Copies the session that guessed no and changes one answer, so the different path can be put
    // down to that answer alone.
    SetupSession guessedNoButBuilds = guessedNo;
    guessedNoButBuilds.buildsSoftware = true;
    SetupSession guessedYes;
    guessedYes.developerGuessAtLaunch = true;
    const struct {
        const char* name;
        SystemProfile profile;
        SetupSession session;
        std::string path;
    } cases[] = {
        {"nothing points at a developer", SystemProfile{}, noGuess, "non_developer"},
        {"no launch guess, the developer tools", footprint, noGuess, "developer"},
        {"guessed no, despite the developer tools", footprint, guessedNo, "non_developer"},
        {"guessed no, builds software", SystemProfile{}, guessedNoButBuilds, "developer"},
        {"guessed yes", SystemProfile{}, guessedYes, "developer"},
    };
    const auto hook = SpineRenderPolicy::ai().onDiagnosisReached;
    for (const auto& c : cases) {
        // A new recorder for each case keeps the events of earlier cases out of the lookup below.
        test::TelemetryRecorder telemetry;
        hook(c.session, c.profile);
        EXPECT_EQ(telemetry.only("setup_path_chosen"),
                  (JSONProperties{{"path", JSONValue::string(c.path)}}))
            << c.name;
    }
}

TEST(AIRenderPolicy, AppsToOpenInOrder) {
    const auto hook = SpineRenderPolicy::ai().outcomeOpenableApps;
    const OpenableApp claude{"Open Claude Desktop", "Claude.app", false, std::nullopt};
    const OpenableApp chatgpt{"Open ChatGPT", "ChatGPT.app", false, std::nullopt};
    const OpenableApp warp{"Open Warp", "Warp.app", false, std::nullopt};
    const OpenableApp zed{"Open Zed", "Zed.app", false, std::nullopt};
    const OpenableApp pellum{"Open Pellum", "Pellum.app", true, std::nullopt};

    // Editor sources that would answer even without a profile: the closure must not ask them.
    const ClaudeOutcomeEditorRows installed = ClaudeOutcomeEditorRows::current();
    ClaudeOutcomeEditorRows::install(
        {[&](const std::optional<SystemProfile>&) { return std::vector<OpenableApp>{zed}; },
         [&](const std::optional<SystemProfile>&) { return std::vector<OpenableApp>{pellum}; }});

    // The verification reports its findings as text, so the helper takes text too. That lets one
    // case pass "TRUE" and "yes", which must not count as found.
    const auto found = [](const char* claudeApp, const char* chatgptApp) {
        SetupVerificationResult result;
        result.details = {{"desktop_present", claudeApp}, {"chatgpt_present", chatgptApp}};
        return result;
    };
    SystemProfile everything;
    everything.aiTooling.claudeCodeDesktop = true;
    everything.aiTooling.chatgptDesktop = true;
    everything.aiTooling.warpApp = true;
    SystemProfile chatgptOnly;
    chatgptOnly.aiTooling.chatgptDesktop = true;

    // An app is listed when either the profile or the verification shows it, and once when both
    // do. The editor rows need a profile, but an empty one is enough: it yields Zed and Pellum,
    // while no profile yields neither. The full case fixes the order, with Warp between the two
    // editor sources.
    const struct {
        const char* name;
        std::optional<SystemProfile> profile;
        std::optional<SetupVerificationResult> result;
        std::vector<OpenableApp> rows;
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, {}},
        {"no profile: only what the verification found",
         std::nullopt,
         found("true", "true"),
         {claude, chatgpt}},
        {"the verification found ChatGPT.app, the earlier profile did not",
         SystemProfile{},
         found("false", "true"),
         {chatgpt, zed, pellum}},
        {"the profile shows ChatGPT, the verification did not",
         chatgptOnly,
         found("false", "false"),
         {chatgpt, zed, pellum}},
        {"a detail that is not exactly true", std::nullopt, found("TRUE", "yes"), {}},
        {"everything", everything, found("true", "true"), {claude, chatgpt, zed, warp, pellum}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hook(c.profile, c.result), c.rows) << c.name;
    // Has to run before the test returns, because the installed sources refer to local variables
    // of this test. The checks above are non-fatal, so a failing case still reaches this line.
    ClaudeOutcomeEditorRows::install(installed);
}

// ---- remedy identifiers beside the catalogue's
// ---------------------------------------------------

std::string catalogueRemedyID(const std::string& slug) {
    // Entries can be of several kinds, and an app need not have a download. The tests run from
    // left to right, so the app pointer is known to be set before its fields are read, and the
    // download is known to exist before it is dereferenced.
    for (const auto& entry : CatalogueCategory::aiAssistants().entries)
        if (const auto* app = entry.as<CatalogueApp>(); app && app->slug == slug && app->download)
            return SetupRemediation::downloadApp(*app->download).id();
    // An unknown slug gives an empty identifier, so a renamed catalogue entry appears as a
    // readable mismatch in the caller.
    return "";
}

// Shows what equal and different identifiers lead to. Claude has one for this edition and another
// in the catalogue, so its attempts are counted apart. ChatGPT has the same one in both places, so
// they are counted together.
TEST(AIEditionRemedyIDs, ClaudeDiffersFromTheCatalogueAndChatGPTSharesOneCount) {
    const std::string aiClaude =
        SetupRemediation::downloadApp(DownloadableApp::claudeDesktop()).id();
    const std::string aiChatGPT =
        SetupRemediation::downloadApp(DownloadableApp::chatGPTDesktop()).id();
    EXPECT_EQ(aiClaude, "download:claude-desktop");
    EXPECT_EQ(catalogueRemedyID("claude"), "download:claude");
    EXPECT_EQ(aiChatGPT, "download:chatgpt");
    EXPECT_EQ(catalogueRemedyID("chatgpt"), "download:chatgpt")
        << "one identifier for two download records";

    // The attempt counters key on the identifier string alone.
    TelemetryEventState counts;
    // Each call adds one and returns the new number, starting at 1 for an identifier not met
    // before. The fourth call returns 2 because its identifier equals that of the third.
    EXPECT_EQ(counts.nextAttempt(aiClaude), 1);
    EXPECT_EQ(counts.nextAttempt(catalogueRemedyID("claude")), 1);
    EXPECT_EQ(counts.nextAttempt(aiChatGPT), 1);
    EXPECT_EQ(counts.nextAttempt(catalogueRemedyID("chatgpt")), 2);
    // Reading the current attempt does not advance it: the full table below still holds 1 for this
    // identifier.
    EXPECT_EQ(counts.currentAttempt(aiClaude), 1);
    EXPECT_EQ(counts.attempts(),
              (std::map<std::string, std::int64_t>{{"download:chatgpt", 2},
                                                   {"download:claude", 1},
                                                   {"download:claude-desktop", 1}}));
}

// ---- verification through the workflow ---------------------------------------------------------

// The AI edition's verifier, or a stand-in that reports a line of a tool's output.
class LineVerifier final : public SetupVerifier {
public:
    explicit LineVerifier(std::string line) : line_(std::move(line)) {}
    // Ignores the profile, the shell and the file system, so the outcome depends on nothing but
    // the line given at construction and is the same on whatever machine runs the test.
    SetupVerificationResult verify(const std::optional<SystemProfile>&, const ShellRunner&,
                                   const std::shared_ptr<FileSystemOperating>&) const override {
        SetupVerificationResult result(line_, true);
        // The same outcome text that the edition's own verifier gives in the passing Codex test,
        // so the model takes its passing route.
        result.engineOutcome = "likely_resolved";
        return result;
    }

private:
    std::string line_;
};

// Puts a flow at the verification step with a small workflow, so a test can prepare the file
// system, call verify() and look at where the flow ended up.
struct AIVerifyingRun : test::FlowHarness {
    explicit AIVerifyingRun(ProductConfig config) : FlowHarness(std::move(config)) {
        // One ordinary stage followed by two offers. After a pass the flow should land on the
        // first offer, "project"; the second is there so that landing on the wrong one can be told
        // apart.
        model->workflow.set(test::workflowOf({{"ai-apps"},
                                              {"project", DomainPlacement::offer},
                                              {"agent-docs", DomainPlacement::offer}}));
        model->step.set(SetupFlowModel::Step::verifying());
        // Members with initialisers are set up before the constructor body runs, so the file
        // system already exists here. Both pointers refer to the same object, and files a test
        // adds later are seen by the services.
        services.fs = fs;
        services.store = std::make_shared<test::RecordingKeyValueStore>();
    }
    void verify() {
        model->startVerification(services);
        // The caller's checks read the model straight after this method returns, so the flow is
        // settled here and not left to each test.
        settle();
    }
    std::shared_ptr<test::InMemoryFileSystem> fs =
        std::make_shared<test::InMemoryFileSystem>("/Users/tester");
    AppServices services;
};

TEST(AIEditionVerification, OnlyTheCodexCommandPassesIntoTheOfferBand) {
    test::TelemetryRecorder telemetry;
    AIVerifyingRun run(ProductConfig::ai());
    // Added before the verification starts, since the verifier looks for the command in this file
    // system. It is the sole assistant present, with neither desktop app, and that must be enough
    // to pass.
    run.fs->addExecutable("/opt/homebrew/bin/codex");
    run.verify();
    // Fatal, because the result is dereferenced in the next check.
    ASSERT_TRUE(run->verifyResult.get());
    EXPECT_EQ(run->verifyResult.get()->verifiedItems, std::vector<std::string>{"Codex installed"});
    EXPECT_EQ(run->step.get(), SetupFlowModel::Step::stage("project"));
    // Compares the full set of properties, so an extra value slipping into the event fails the
    // test as well as a wrong one.
    EXPECT_EQ(telemetry.only("verify_passed"),
              (JSONProperties{{"cli_version_excerpt", JSONValue::string("Codex installed")},
                              {"engine_outcome", JSONValue::string("likely_resolved")}}));
}

// The counterpart of the Codex test: the file system has no assistant added, so the same workflow
// must go to the outcome and skip both offers.
TEST(AIEditionVerification, NoAssistantEndsTheRun) {
    test::TelemetryRecorder telemetry;
    AIVerifyingRun run(ProductConfig::ai());
    run.verify();
    EXPECT_EQ(run->step.get(), SetupFlowModel::Step::outcome());
    const auto sent = telemetry.only("verify_failed");
    EXPECT_EQ(sent.at("engine_outcome"), JSONValue::string("blocked"));
    EXPECT_EQ(sent.at("exit_code"), JSONValue::integer(-1));
}

// Follows one line of tool output to two places: the event, where personal parts must be gone, and
// the stored result, where the line stays whole.
TEST(AIEditionVerification, RawOutputReachesTheEventOnlyScrubbed) {
    // The scrubber works with the name of the account running the test, so the line has to be
    // built from that name at run time. A fixed name would prove nothing on another machine.
    const std::string user = runningUserName();
    if (user.size() <= 2)
        GTEST_SKIP() << "names this short are not scrubbed";
    // Puts the name in two forms, inside a home path and as a bare word, because scrubbing one
    // does not imply scrubbing the other. For an account called "tester" the line ends in
    // "(/Users/tester/bin/git, tester)", and the path must come out as "/Users/~/bin/git".
    const std::string line = "git version 2.39.5 (/Users/" + user + "/bin/git, " + user + ")";
    test::TelemetryRecorder telemetry;
    ProductConfig config = ProductConfig::ai();
    // Replaced before the configuration is moved into the run, which takes its verifier from
    // there.
    config.verifier = std::make_shared<const LineVerifier>(line);
    AIVerifyingRun run(std::move(config));
    run.verify();
    const auto excerpt = telemetry.only("verify_passed").at("cli_version_excerpt");
    const std::string text = excerpt.as<JSONValue::String>()->value;
    // The harmless part must survive, otherwise an event emptied of its text would satisfy the
    // checks for absence below.
    EXPECT_NE(text.find("git version 2.39.5"), std::string::npos) << text;
    EXPECT_NE(text.find("/Users/~/"), std::string::npos) << text;
    EXPECT_EQ(text.find("/Users/" + user), std::string::npos) << text;
    // Searches for the name with the punctuation around it. The bare name could turn up
    // innocently: an account called "git" would match the start of the line.
    EXPECT_EQ(text.find(", " + user + ")"), std::string::npos) << text;
    EXPECT_EQ(run->verifyResult.get()->rawOutput, line) << "the result itself keeps the text";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
