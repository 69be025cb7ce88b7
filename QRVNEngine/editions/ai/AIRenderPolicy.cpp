/*
 * Builds the policy that tells the shared screens how to treat the AI edition's stages: which are
 * offers, which article each links to, what the pickers contain and when a network or disk counts
 * as too poor. Most of it is tables keyed by the domain IDs that AISpineProvider plans with, so an
 * ID renamed there has to be renamed in the tables here as well. Two entries are functions
 * instead: one reports the chosen setup path, the other works out the outcome screen's app
 * buttons. The policy is built on first use and handed out as copies.
 */
#include "editions/ai/AIRenderPolicy.h"

#include "editions/ai/AISpineProvider.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "probing/DownloadableApp.h"
#include "services/DefaultAddresses.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

using OpenableApp = SpineRenderPolicy::OpenableApp;
using CaskChoice = SpineRenderPolicy::CaskChoice;
using Kind = SpineRenderPolicy::SpecialStageKind;

// The label is the button's text and appName the bundle's file name with its .app ending. The last
// two fields are fixed here, so a row that needs other values for them can't be made with this
// helper.
OpenableApp app(std::string label, std::string appName) {
    return OpenableApp{std::move(label), std::move(appName), false, std::nullopt};
}

// Looks for the exact text "true", as AISetupVerifier writes it. A missing result, a missing key
// and any other text all count as no.
bool detailSaysTrue(const std::optional<SetupVerificationResult>& result, const char* key) {
    if (!result)
        return false;
    const auto found = result->details.find(key);
    return found != result->details.end() && found->second == "true";
}

CaskChoice choice(std::string label, std::string remediationID, std::string accessibilityID) {
    CaskChoice row;
    row.label = std::move(label);
    row.remediationID = std::move(remediationID);
    row.accessibilityID = std::move(accessibilityID);
    return row;
}

SpineRenderPolicy buildAIPolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    SpineRenderPolicy policy;

    policy.summaryExcludedDomains = {"warp", "codex", "pellum"};
    // Only the developer plan contains warp and homebrew-app; pellum is in both plans when the
    // provider's offersPellum is set.
    policy.offers = {
        {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
        {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
    };
    // The non-developer plan has no homebrew stage, so a stage in it that must work without
    // Homebrew belongs in this list. The remedies of ai-apps, for example, are direct downloads.
    policy.homebrewIndependentDomains = {
        "clt",     "shell-config", "homebrew",     "ai-apps",       "knowledgebase-project",
        "project", "skills",       "mcp-webfetch", "mcp-workteams", "pellum"};
    policy.advanceOnPartialFailureDomains = {"ai-apps", "languages",    "project",
                                             "skills",  "mcp-webfetch", "mcp-workteams"};
    // These paths have no leading slash, unlike those given to guideSiteAddress in the product
    // configuration. Domains may share an article, as the two mcp stages do.
    policy.stageArticlePaths = {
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
        {"homebrew-app", "homebrew/roruvo"},
    };
    // For a domain with no entry above, such as xcode-license, which the developer plan contains.
    policy.fallbackArticlePath = "ai";
    policy.privilegedActionReason = "Quorvane for AI needs your Mac password to install software.";
    // Keyed by the remedy's own ID rather than a literal, so the text stays attached if that ID
    // changes.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    policy.onDiagnosisReached = aiSetupPathChosen;
    // The payload takes exactly the threshold time at 1,500,000,000 / 600 = 2,500,000 bytes a
    // second, about 20 megabits. At that speed a full sample of 800,000 bytes needs 0.32 seconds,
    // well within the probe's timeout.
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    // Half of the worst case is 2,768,764,928 bytes. The critical limit is a fixed figure of its
    // own and doesn't follow when the install size is changed.
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 5'537'529'856,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.outcomeOpenableApps = aiOutcomeOpenableApps;

    // The developer editions' picker and action stages, and the edition's own two.
    policy.specialStages = SharedStageCatalog::developerSpecialStages();
    // Takes the ID from the same downloadApp remedy that AISpineProvider::remediations creates, so
    // a picker row and its planned remedy can't drift apart.
    const auto downloadID = [](const DownloadableApp& app) {
        return SetupRemediation::downloadApp(app).id();
    };
    // emplace keeps an entry that already exists, so the shared developer stages must not contain
    // this key, or the picker would be dropped without a sign.
    policy.specialStages.emplace(
        "ai-apps", Kind::caskMultiselect(
                       "Install AI apps", "ai-apps",
                       {choice("Claude Desktop", downloadID(DownloadableApp::claudeDesktop()),
                               "install-claude-desktop-download"),
                        choice("ChatGPT Desktop", downloadID(DownloadableApp::chatGPTDesktop()),
                               "install-chatgpt-download")},
                       true));
    policy.specialStages.emplace("knowledgebase-project", Kind::projectActions());
    return policy;
}

} // namespace

// Makes the same countsAsDeveloper call as the planner, so the event matches the plan only if it
// gets the same session and profile. An answer changed in between could report the other path.
void aiSetupPathChosen(const SetupSession& session, const SystemProfile& profile) {
    const bool developer = AISpineProvider::countsAsDeveloper(profile, session);
    TelemetryEvents::send("setup_path_chosen",
                          {{"path", JSONValue::string(developer ? "developer" : "non_developer")}});
}

// Either input may be missing. A verification result alone can yield the first two buttons; the
// others need a profile.
std::vector<OpenableApp>
aiOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                      const std::optional<SetupVerificationResult>& result) {
    const ClaudeOutcomeEditorRows sources = ClaudeOutcomeEditorRows::current();
    std::vector<OpenableApp> rows;
    // Either source is enough, so an app installed after the profile was taken still gets its
    // button. A "false" in the details doesn't overrule the profile.
    if (detailSaysTrue(result, "desktop_present") ||
        (profile && profile->aiTooling.claudeCodeDesktop))
        rows.push_back(app("Open Claude Desktop", "Claude.app"));
    if (detailSaysTrue(result, "chatgpt_present") || (profile && profile->aiTooling.chatgptDesktop))
        rows.push_back(app("Open ChatGPT", "ChatGPT.app"));
    if (!profile)
        return rows;
    // Each editor source may be unset and is tested before the call; its rows are then left out
    // and the order of the others stays the same.
    if (sources.codeEditors)
        for (auto& row : sources.codeEditors(profile))
            rows.push_back(std::move(row));
    if (profile->aiTooling.warpApp)
        rows.push_back(app("Open Warp", "Warp.app"));
    if (sources.notesEditors)
        for (auto& row : sources.notesEditors(profile))
            rows.push_back(std::move(row));
    return rows;
}

SpineRenderPolicy SpineRenderPolicy::ai() {
    static const SpineRenderPolicy policy = buildAIPolicy();
    return policy;
}

} // namespace qrvn
