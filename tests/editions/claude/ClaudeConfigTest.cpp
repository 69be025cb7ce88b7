/*
 * Pins down what the Claude edition is made of: its texts, its product configuration and its
 * render policy. The first tests compare plain values with literal tables, so a changed word or an
 * added map entry fails until the table is changed too. The later ones call the policy's hooks and
 * check the events they send or the rows they return. A telemetry recorder has to exist before a
 * hook runs, or its event isn't caught. The last test replaces the shared editor sources and puts
 * them back at its end.
 */
#include "editions/claude/ClaudeRenderPolicy.h"
#include "editions/claude/ClaudeSetupProber.h"
#include "editions/claude/ClaudeSetupVerifier.h"
#include "editions/claude/ClaudeSpineProvider.h"

#include "fakes/FlowHarness.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ClaudeFamilyStagePlan.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using OpenableApp = SpineRenderPolicy::OpenableApp;
using Kind = SpineRenderPolicy::SpecialStageKind;

// The expected texts are written out in full instead of being taken from the provider, so an edit
// to the wording, even of one character, has to be made here as well.
TEST(ClaudeSpineCopyProvider, EveryRequirementByteForByte) {
    const ClaudeSpineCopyProvider copy;
    // The calls go through the interface, as they do for code that knows just a
    // SpineCopyProviding. A text that failed to override its interface method would show up here.
    const SpineCopyProviding& texts = copy;
    const struct {
        const char* requirement;
        std::string actual;
        std::string expected;
    } cases[] = {
        // The edition's own.
        {"verifyingTitle", texts.verifyingTitle(), "Checking that Claude Code works\u2026"},
        {"keepGoingTitle", texts.keepGoingTitle(), "Claude Code is set up"},
        {"readyHeadline", texts.readyHeadline(), "Your Mac is ready for Claude Code"},
        {"readyArticlePath", texts.readyArticlePath(), "claude-code/update"},
        {"troubleshootingArticlePath", texts.troubleshootingArticlePath(),
         "claude-code/command-not-found"},
        // Shared by every edition.
        {"summaryTitle", texts.summaryTitle(), "Your Mac"},
        {"needsAttentionTitle", texts.needsAttentionTitle(), "Your Mac now"},
        {"allReadyTitle", texts.allReadyTitle(), "Your Mac now"},
        {"spineIntro", texts.spineIntro(),
         "This app steps you through each item that needs attention, one at a time. Nothing "
         "changes without your okay, and you can skip any item."},
        {"moreSectionTitle", texts.moreSectionTitle(), "Ready for more?"},
        {"keepGoingBody", texts.keepGoingBody(),
         "Keep going to Quorvane with useful and essential software. Choose what you want, and "
         "skip anything you don't need."},
        {"doneTitle", texts.doneTitle(), "Done"},
        {"notFinishedHeadline", texts.notFinishedHeadline(), "Setup didn't finish"},
        {"verifiedSubtitle", texts.verifiedSubtitle(), "Everything below was checked and works"},
        {"retryAdvice", texts.retryAdvice(),
         "Some items below still need setting up. To try again, open this app and click Check my "
         "setup. Anything already done is skipped."},
        {"outcomeNote", texts.outcomeNote(), ""},
        {"completionQuestion", texts.completionQuestion(),
         "Did this pretty much complete what you came to do?"},
        {"satisfactionTitle", texts.satisfactionTitle(), "One last question"},
        {"projectLocationPrompt", texts.projectLocationPrompt(), "Choose where to put the project"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.requirement;

    SetupDiagnosis blocked;
    blocked.classification = SetupDiagnosisClassification::blocked;
    SystemProfile profile;
    profile.aiTooling.claudeCodeDesktop = true;
    // This edition adds no summary rows of its own. The first call has the most reason to give
    // some, with a blocked Claude stage and the desktop app present; the second has an empty
    // diagnosis and no profile.
    EXPECT_FALSE(texts.extraSummaryRows("ai-claude", blocked, profile));
    EXPECT_FALSE(texts.extraSummaryRows("clt", SetupDiagnosis{}, std::nullopt));

    // Through the protocol, the per-domain answers are the Claude family's.
    EXPECT_EQ(texts.screenCopy("ai-claude", std::nullopt),
              ClaudeSpineCopyProvider{}.screenCopy("ai-claude", std::nullopt));
    // The same question is put once through the interface and once to the class itself. This shows
    // that both routes agree, not what the words are.
    EXPECT_EQ(texts.summaryRowTitle("homebrew", blocked),
              ClaudeSpineCopyProvider{}.summaryRowTitle("homebrew", blocked));
}

// A configuration without texts gets the Claude provider, and it's the one shared instance, since
// comparing shared pointers compares addresses and not contents.
TEST(ClaudeSpineCopyProvider, WordsAConfigurationWithoutTextsOfItsOwn) {
    const auto fallback = spineCopyOrFallback(nullptr);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(dynamic_cast<const ClaudeSpineCopyProvider*>(fallback.get()));
    EXPECT_EQ(fallback->verifyingTitle(), "Checking that Claude Code works\u2026");
    EXPECT_EQ(spineCopyOrFallback(nullptr), ClaudeSpineCopyProvider::shared());

    const std::shared_ptr<const SpineCopyProviding> own = ProductConfig::bkwJava().spineCopy;
    // Texts that a configuration does have come back as the same object. A null here would fail
    // too, because the function would return the shared fallback instead.
    EXPECT_EQ(spineCopyOrFallback(own), own);
}

// Addresses are built from the default root and the other DefaultAddresses values where they
// derive from them, so a changed root stops the test at the assertion below instead of failing row
// after row.
TEST(ClaudeProductConfig, Fields) {
    const ProductConfig config = ProductConfig::claude();
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    const std::string guide = "https://quorvane.com/guide/";
    ASSERT_EQ(addresses.guideSiteRoot, guide) << "the addresses below assume the default root";
    // The headline is optional, so a missing one is turned into a dash. That gives an ordinary
    // mismatch in the table instead of a read from an empty optional.
    const struct {
        const char* field;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"appID", config.appID, "qrvn-claude"},
        {"displayName", config.displayName, "Quorvane for Claude Code"},
        {"appSupportDirName", config.appSupportDirName, "Quorvane for Claude Code"},
        {"userDefaultsPrefix", config.userDefaultsPrefix,
         addresses.makerReverseDomain + ".qrvn.claude"},
        {"shellConfigMarker", config.shellConfigMarker, "Quorvane"},
        {"cacheDirName", config.cacheDirName, "QuorvaneClaude"},
        {"welcomeExplainer", config.copy.welcomeExplainer,
         "Claude Code is Anthropic's AI coding assistant. This app checks what your Mac needs to "
         "run it, then offers to install anything missing, plus useful extras, one step at a "
         "time, for both the desktop app and CLI (command line interface). Nothing changes "
         "without your okay."},
        {"primaryCTA", config.copy.primaryCTA, "Check my setup"},
        {"welcomeHeadline", config.copy.welcomeHeadline.value_or("-"), "Quorvane for Claude Code"},
        {"articleBase", config.urls.articleBase, guide},
        {"privacy", config.urls.privacy, guide + "quorvane/privacy"},
        {"troubleshooting", config.urls.troubleshooting, guide + "claude-code"},
        {"welcome", config.urls.welcome, guide + "quorvane/claude-code"},
        {"macosUpgrade", config.urls.macosUpgrade, guide + "macos/upgrade"},
        {"macosUpdate", config.urls.macosUpdate, guide + "macos/update"},
        {"homebrewHousekeeping", config.urls.homebrewHousekeeping, guide + "homebrew/8"},
        {"commandLineToolsDownload", config.urls.commandLineToolsDownload,
         guide + "commandlinetools/download"},
        {"warpAffiliate", config.urls.warpAffiliate,
         addresses.warpWebsite + "mac-terminal?utm_source=" + addresses.warpUTMSource +
             "&utm_medium=app&utm_campaign=" + addresses.warpUTMCampaign +
             "&utm_content=qrvn_claude"},
        {"whatTitle", config.consent.whatTitle, "What this app does"},
        {"privacyTitle", config.consent.privacyTitle,
         "Your privacy and Mac integrity are respected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;
    EXPECT_TRUE(config.datedShellMarker);
    EXPECT_EQ(config.consent.whatBullets,
              (std::vector<std::string>{
                  "Checks what your Mac needs to run Claude Code.",
                  "Offers to install Claude Code and the Claude desktop app.",
                  "Asks before it installs or changes anything. You can skip any step."}));
    EXPECT_EQ(config.consent.privacyBullets,
              (std::vector<std::string>{
                  "This app never records who you are, your IP address, your passwords or "
                  "anything inside your files.",
                  "It sends anonymous counts of what happens during setup, such as which steps "
                  "finish, so the app can be improved.",
                  "Your answers to questions, and satisfaction rating, are anonymous too.",
                  "A random ID helps us count visits, anonymously.",
                  "This app isn't made by Anthropic or affiliated with it."}));
    // dynamic_cast gives null when the object is of another class, so this and the similar checks
    // below test which concrete class was plugged in, not how it behaves.
    EXPECT_TRUE(dynamic_cast<const InertDiagnosisProfile*>(config.diagnosisProfile.get()));
    EXPECT_FALSE(config.goalPrompt);
    EXPECT_FALSE(config.nextStepPrompt);
    EXPECT_TRUE(config.offerCatalog.empty());
    EXPECT_EQ(config.flow, SetupFlow::setupWorkflow);
    const auto* provider = dynamic_cast<const ClaudeSpineProvider*>(config.spineProvider.get());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->offersPellum);
    EXPECT_TRUE(dynamic_cast<const ClaudeSetupVerifier*>(config.verifier.get()));
    EXPECT_EQ(config.sharedDomainCopy, SharedDomainCopy::standard());
    EXPECT_TRUE(dynamic_cast<const ClaudeSetupProber*>(config.prober.get()));
    EXPECT_TRUE(dynamic_cast<const ClaudeSpineCopyProvider*>(config.spineCopy.get()));
    EXPECT_TRUE(dynamic_cast<const SharedStageCatalog*>(config.stageCatalog.get()));
    // Keys alone are gathered, in order: experience comes before workplace. The wording of the
    // questions can change without touching this test.
    std::vector<std::string> questions;
    for (const auto& question : config.preDiagnosisQuestions)
        questions.push_back(question.key);
    EXPECT_EQ(questions, (std::vector<std::string>{ExperienceQuestionCopy::experience().key,
                                                   ExperienceQuestionCopy::workplace().key}));
    // One text stands for the whole policy here; ClaudeRenderPolicy.Fields goes through the rest.
    EXPECT_EQ(config.spinePolicy.privilegedActionReason,
              SpineRenderPolicy::claude().privilegedActionReason);
}

// Eight threads ask for the configuration at about the same time. Its parts have to be the very
// same objects in each copy, so a second build, for instance from two threads racing on first use,
// would show as differing pointers.
TEST(ClaudeProductConfig, BuiltOnceAndSharedAcrossThreads) {
    std::vector<ProductConfig> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so the references stay valid, and
    // each thread writes to its own slot, so no lock is needed. The slots are read after the
    // joins.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = ProductConfig::claude(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& config : seen) {
        EXPECT_EQ(config.spineProvider, seen.front().spineProvider);
        EXPECT_EQ(config.verifier, seen.front().verifier);
        EXPECT_EQ(config.spineCopy, seen.front().spineCopy);
        EXPECT_EQ(config.prober, seen.front().prober);
    }
}

// Maps and sets are compared whole, so an entry too many fails just like a missing one. A stage
// added to the policy therefore needs its article, kind and domain entries added here where it has
// them.
TEST(ClaudeRenderPolicy, Fields) {
    const SpineRenderPolicy policy = SpineRenderPolicy::claude();
    const SpineRenderPolicy defaults;
    EXPECT_EQ(policy.summaryExcludedDomains, (std::set<std::string>{"warp", "codex", "pellum"}));
    // The map's key and the offer's first field aren't always spelled alike: homebrew-app has a
    // hyphen as the key and an underscore inside the offer.
    EXPECT_EQ(policy.offers,
              (std::map<std::string, SpineRenderPolicy::SpineOffer>{
                  {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
                  {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
                  {"pellum", {"pellum", "post_warp", "pellum_not_installed"}}}));
    EXPECT_EQ(policy.homebrewIndependentDomains,
              (std::set<std::string>{"clt", "shell-config", "homebrew", "project", "skills",
                                     "mcp-webfetch", "mcp-workteams", "pellum"}));
    // Four of these five also appear in the set of domains independent of Homebrew. languages is
    // the exception, so neither set can be derived from the other.
    EXPECT_EQ(
        policy.advanceOnPartialFailureDomains,
        (std::set<std::string>{"languages", "project", "skills", "mcp-webfetch", "mcp-workteams"}));
    EXPECT_EQ(policy.stageArticlePaths, (std::map<std::string, std::string>{
                                            {"clt", "commandlinetools"},
                                            {"homebrew", "homebrew/3"},
                                            {"ai-claude", "claude-code/vs-claude-desktop"},
                                            {"warp", "download/terminal"},
                                            {"editor", "download/zed"},
                                            {"shell-config", "terminal/configuration"},
                                            {"languages", "mise"},
                                            {"git", "git/config"},
                                            {"codex", "ai/chatgpt-desktop"},
                                            {"agent-docs", "developer-setup/agent-instructions"},
                                            {"project", "developer-setup/starter-project"},
                                            {"skills", "developer-setup/skills"},
                                            {"mcp-webfetch", "developer-setup/mcp-servers"},
                                            {"mcp-workteams", "developer-setup/mcp-servers"},
                                            {"notes", "developer-setup/knowledgebase"},
                                            {"homebrew-app", "homebrew/roruvo"},
                                            {"pellum", "developer-setup/project-editor"}}));
    EXPECT_EQ(policy.fallbackArticlePath, "claude-code");
    EXPECT_FALSE(policy.skipsAIScreensWithoutAssistant);
    EXPECT_EQ(policy.privilegedActionReason,
              "Quorvane for Claude Code needs your Mac password to install software.");
    EXPECT_EQ(policy.privilegedReasons,
              (std::map<std::string, std::string>{
                  {"brew:temurin", "Installing Java needs your Mac password."}}));
    EXPECT_EQ(policy.remediationCaptions,
              (std::map<std::string, std::string>{
                  {"brew:warp", "Installs with Homebrew. Feldrake recommends Warp."}}));
    // These lines show just that the hooks are set; what they do is tested one by one further
    // down.
    EXPECT_TRUE(policy.onStageBlocked);
    EXPECT_TRUE(policy.onOutcomeReported);
    EXPECT_TRUE(policy.verifyPayloadExtras);
    EXPECT_TRUE(policy.outcomeOpenableApps);

    SpineRenderPolicy::CaskChoice desktop, codex;
    desktop.label = "ChatGPT Desktop";
    desktop.remediationID = "brew:chatgpt";
    desktop.accessibilityID = "install-chatgpt-desktop";
    codex.label = "ChatGPT Codex CLI";
    codex.remediationID = "brew:codex";
    codex.accessibilityID = "install-codex-cli";
    // The kinds taken from SharedStageCatalog are compared with the catalog's own answer, so a
    // change there passes unnoticed here. The codex kind is spelled out, and the order of its two
    // choices counts.
    EXPECT_EQ(
        policy.specialStages,
        (std::map<std::string, Kind>{
            {"ai-claude", SharedStageCatalog::claudeStageKind()},
            {"codex", Kind::caskMultiselect("Install ChatGPT", "codex", {desktop, codex}, false)},
            {"editor", SharedStageCatalog::editorStageKind()},
            {"notes", SharedStageCatalog::knowledgebaseStageKind()},
            {"languages", Kind::languagesMultiselect()},
            {"project", Kind::projectActions()},
            {"skills", Kind::skillsMultiselect()},
            {"mcp-webfetch", Kind::mcpMultiselect()},
            {"mcp-workteams", Kind::mcpMultiselect()},
            {"git", Kind::gitActions()}}));

    const DefaultAddresses& addresses = DefaultAddresses::shared();
    // The settings are optional, so the assertion has to come before they're read through the
    // arrow. The same goes for the disk settings.
    ASSERT_TRUE(policy.networkReadiness);
    EXPECT_EQ(
        policy.networkReadiness->endpoints,
        (std::vector<std::string>{addresses.homebrewFormulaIndex,
                                  addresses.softwareUpdateCatalogIndex, addresses.githubHomePage}));
    // Moving 1,500,000,000 bytes in 600 seconds takes 2,500,000 bytes a second, so a change to
    // either figure shifts that rate.
    EXPECT_EQ(policy.networkReadiness->estimatedPayloadBytes, 1'500'000'000);
    EXPECT_EQ(policy.networkReadiness->slowThresholdSeconds, 600);
    EXPECT_EQ(policy.networkReadiness->maxSampleBytes, 800'000);
    EXPECT_EQ(policy.networkReadiness->probeTimeoutSeconds, 3.0);
    ASSERT_TRUE(policy.diskReadiness);
    // This number is above 4,294,967,295, the most that 32 bits can hold, so the field needs a
    // 64-bit type. The fraction 0.5 is exact in binary, which makes a plain comparison of it
    // sound.
    EXPECT_EQ(policy.diskReadiness->worstCaseInstallBytes, 5'537'529'856);
    EXPECT_EQ(policy.diskReadiness->headroomFraction, 0.5);
    EXPECT_EQ(policy.diskReadiness->criticalFreeBytes, 3'000'000'000);

    // Left at their defaults.
    EXPECT_EQ(policy.stageVideoURLs, defaults.stageVideoURLs);
    EXPECT_EQ(policy.installedRowDetail, defaults.installedRowDetail);
    EXPECT_FALSE(policy.postPrimaryInterstitial);
    EXPECT_FALSE(policy.onDiagnosisReached);
    EXPECT_FALSE(policy.catalogueRows);
    EXPECT_FALSE(policy.keepGoingForm);
    EXPECT_FALSE(policy.alwaysEntersOfferBand);
}

// Keeps what is visible on the PATH apart from what was found on disk, because the same copy can
// appear in both lists and the tests below depend on that.
SetupProbeBundle claudeFoundIn(std::vector<std::string> onPath, std::vector<std::string> onDisk) {
    SetupProbeBundle bundle;
    bundle.pathVisiblePrimaryTools = std::move(onPath);
    bundle.installedPrimaryToolLocations = std::move(onDisk);
    return bundle;
}

// The lists hold one and three places, four in all, but /opt/homebrew/bin/claude is in both, so
// the count is 3. The first call passes two places under another stage's name and sends nothing,
// so the stage decides whether an event goes out, not the number of places.
TEST(ClaudeRenderPolicy, ConflictEventCountsDistinctPlacesOnlyForTheClaudeStage) {
    const auto hook = SpineRenderPolicy::claude().onStageBlocked;
    test::TelemetryRecorder telemetry;
    hook("homebrew", claudeFoundIn({"/opt/homebrew/bin/claude", "/usr/local/bin/claude"}, {}));
    EXPECT_TRUE(telemetry.events().empty()) << "another blocked stage sends nothing";

    hook("ai-claude",
         claudeFoundIn({"/opt/homebrew/bin/claude"},
                       {"/opt/homebrew/bin/claude", "/Users/alice/.claude/local/claude",
                        "/usr/local/bin/claude"}));
    EXPECT_EQ(telemetry.only("claude_conflict_surfaced"),
              (JSONProperties{{"install_count", JSONValue::integer(3)}}));
}

// Runs the real flow model with a plan from the edition's own provider, so the blocked stage
// results from the two locations and isn't set by hand. Profile and probe bundle name the same two
// places.
TEST(ClaudeRenderPolicy, ConflictEventGoesOutOncePerRunForTwoClaudeLocations) {
    test::TelemetryRecorder telemetry;
    SystemProfile profile = test::profileWithHomebrew();
    profile.aiTooling.claudeCodeCLI = true;
    profile.aiTooling.claudeCliLocations = {"/opt/homebrew/bin/claude",
                                            "/Users/alice/.claude/local/claude"};
    const SetupProbeBundle bundle =
        claudeFoundIn({"/opt/homebrew/bin/claude"}, {"/Users/alice/.claude/local/claude"});
    test::FlowHarness flow(ProductConfig::claude());
    const SetupWorkflow plan = *flow.model->config.spineProvider->workflow(
        std::nullopt, profile, bundle, SetupSession::empty());
    // The pointer belongs to the plan, which has to stay alive while it's used. The lambda states
    // its return type because a stage pointer and nullptr wouldn't deduce to one type.
    const auto* stage = [&]() -> const SetupStage* {
        for (const auto& step : plan.steps)
            if (step.stage->domainID() == "ai-claude")
                return step.stage.get();
        return nullptr;
    }();
    ASSERT_TRUE(stage);
    // This is a precondition: if the stage weren't blocked, a missing event below would say
    // nothing about repeats.
    ASSERT_EQ(stage->diagnosis().classification, SetupDiagnosisClassification::blocked);
    flow.model->workflow.set(plan);
    flow.model->profile.set(profile);
    flow.model->probes.set(bundle);
    flow.model->homebrewPresentNow = [] { return false; };
    // Shows the same stage three times, as going back and forth would. The hook itself has no such
    // limit in the test before this one, so the model is where the repeats have to be held back.
    for (int shown = 0; shown < 3; ++shown) {
        flow.model->step.set(SetupFlowModel::Step::stage("ai-claude"));
        flow.model->stageShown("ai-claude", nullptr);
    }
    EXPECT_EQ(telemetry.only("claude_conflict_surfaced"),
              (JSONProperties{{"install_count", JSONValue::integer(2)}}));
}

// With no outcome from the engine, blocked is reported even though the user answered yes. The
// user's answer is passed on unchanged and doesn't alter the outcome.
TEST(ClaudeRenderPolicy, OutcomeEventReportsAMissingOutcomeAsBlocked) {
    const auto hook = SpineRenderPolicy::claude().onOutcomeReported;
    const struct {
        std::optional<std::string> engineOutcome;
        std::string selfReport;
        std::string reportedOutcome;
    } cases[] = {
        {std::nullopt, "yes", "blocked"},
        {"likely_resolved", "no", "likely_resolved"},
        {"blocked", "partly", "blocked"},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, so the event of an earlier row can't be taken for this
        // one's.
        test::TelemetryRecorder telemetry;
        hook(c.engineOutcome, c.selfReport);
        EXPECT_EQ(telemetry.only("claude_outcome_reported"),
                  (JSONProperties{{"engine_outcome", JSONValue::string(c.reportedOutcome)},
                                  {"self_report", JSONValue::string(c.selfReport)}}));
    }
}

// The detail is text, and just the exact word true under the exact key counts: TRUE gives false,
// and so does the key desktop. The property is sent even with no details at all, with the value
// false.
TEST(ClaudeRenderPolicy, VerificationExtrasReadTheDesktopDetail) {
    const auto hook = SpineRenderPolicy::claude().verifyPayloadExtras;
    const struct {
        std::map<std::string, std::string> details;
        bool desktopPresent;
    } cases[] = {
        {{}, false},
        {{{"desktop_present", "true"}}, true},
        {{{"desktop_present", "false"}}, false},
        {{{"desktop_present", "TRUE"}}, false},
        {{{"desktop", "true"}}, false},
    };
    for (const auto& c : cases) {
        SetupVerificationResult result;
        result.details = c.details;
        EXPECT_EQ(hook(result, std::nullopt),
                  (JSONProperties{{"desktop_present", JSONValue::boolean(c.desktopPresent)}}));
    }
}

// The order is fixed: Claude, ChatGPT, the first editor source, Warp, then the second editor
// source. Claude is offered when either the profile or the verification saw the desktop app, so a
// false from one doesn't cancel the other.
TEST(ClaudeRenderPolicy, AppsToOpenInOrder) {
    const auto hook = SpineRenderPolicy::claude().outcomeOpenableApps;
    const OpenableApp claude{"Open Claude Desktop", "Claude.app", false, std::nullopt};
    const OpenableApp chatgpt{"Open ChatGPT", "ChatGPT.app", false, std::nullopt};
    const OpenableApp warp{"Open Warp", "Warp.app", false, std::nullopt};
    const OpenableApp zed{"Open Zed", "Zed.app", false, std::nullopt};
    const OpenableApp pellum{"Open Pellum", "Pellum.app", true, std::nullopt};

    // Stand-in editor sources that answer only with a profile.
    const ClaudeOutcomeEditorRows installed = ClaudeOutcomeEditorRows::current();
    // The hook was fetched before these sources were installed and still has to use them, so it
    // must look them up when it's called.
    ClaudeOutcomeEditorRows::install(
        {[&](const std::optional<SystemProfile>& p) {
             return p ? std::vector<OpenableApp>{zed} : std::vector<OpenableApp>{};
         },
         [&](const std::optional<SystemProfile>& p) {
             return p ? std::vector<OpenableApp>{pellum} : std::vector<OpenableApp>{};
         }});

    SetupVerificationResult sawDesktop;
    sawDesktop.details["desktop_present"] = "true";
    SetupVerificationResult noDesktop;
    noDesktop.details["desktop_present"] = "false";
    SystemProfile everything;
    everything.aiTooling.claudeCodeDesktop = true;
    everything.aiTooling.chatgptDesktop = true;
    everything.aiTooling.warpApp = true;
    SystemProfile desktopOnly;
    desktopOnly.aiTooling.claudeCodeDesktop = true;

    const struct {
        const char* name;
        std::optional<SystemProfile> profile;
        std::optional<SetupVerificationResult> result;
        std::vector<OpenableApp> rows;
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, {}},
        {"the verification saw the app, no profile", std::nullopt, sawDesktop, {claude}},
        {"the profile shows the app, the verification did not",
         desktopOnly,
         noDesktop,
         {claude, zed, pellum}},
        {"everything", everything, sawDesktop, {claude, chatgpt, zed, warp, pellum}},
        {"a bare profile", SystemProfile{}, std::nullopt, {zed, pellum}},
    };
    // An EXPECT lets the test go on after a failure. An ASSERT would return at once and skip the
    // line that restores the sources.
    for (const auto& c : cases)
        EXPECT_EQ(hook(c.profile, c.result), c.rows) << c.name;

    // Empty sources have to be allowed: the editor rows drop out, and the other three keep their
    // order.
    ClaudeOutcomeEditorRows::install({});
    EXPECT_EQ(hook(everything, sawDesktop), (std::vector<OpenableApp>{claude, chatgpt, warp}))
        << "without sources, no editor rows";
    ClaudeOutcomeEditorRows::install(installed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
