/*
 * Defines the Claude Code edition's render policy and the functions it plugs in for reporting
 * events and listing the apps to open at the end. The policy is built once and copied out. The app
 * list is worked out on each call from the profile, an optional verification result and two row
 * sources that other code installs. Those sources are the one piece of changeable shared state
 * here, guarded by a mutex, and until they are installed the list simply has no editor or notes
 * rows from them.
 */
#include "editions/claude/ClaudeRenderPolicy.h"

#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"
#include "telemetry/TelemetryEvents.h"

#include <mutex>

namespace qrvn {

namespace {

using OpenableApp = SpineRenderPolicy::OpenableApp;

// Guards the object in editorRows(), so hold it for every use of the reference that function
// returns.
std::mutex editorRowsLock;
ClaudeOutcomeEditorRows& editorRows() {
    // Created on first use, so install() also works while other files' static objects are still
    // being set up.
    static ClaudeOutcomeEditorRows rows;
    return rows;
}

OpenableApp app(std::string label, std::string appName) {
    return OpenableApp{std::move(label), std::move(appName), false, std::nullopt};
}

// A missing entry counts as not present, and so does any text other than exactly "true".
bool desktopPresent(const SetupVerificationResult& result) {
    const auto found = result.details.find("desktop_present");
    return found != result.details.end() && found->second == "true";
}

// Builds the value that SpineRenderPolicy::claude() keeps. Its tables are separate from the
// Homebrew edition's, so a stage common to both has to be changed in both.
SpineRenderPolicy buildClaudePolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    SpineRenderPolicy policy;

    // Codex is excluded here and "user-package" is not; the Homebrew edition does the reverse.
    policy.summaryExcludedDomains = {"warp", "codex", "pellum"};
    policy.offers = {
        {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
        {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
    };
    policy.homebrewIndependentDomains = {"clt",    "shell-config", "homebrew",      "project",
                                         "skills", "mcp-webfetch", "mcp-workteams", "pellum"};
    policy.advanceOnPartialFailureDomains = {"languages", "project", "skills", "mcp-webfetch",
                                             "mcp-workteams"};
    policy.stageArticlePaths = {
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
        {"pellum", "developer-setup/project-editor"},
    };
    policy.fallbackArticlePath = "claude-code";
    policy.skipsAIScreensWithoutAssistant = false;
    policy.privilegedActionReason =
        "Quorvane for Claude Code needs your Mac password to install software.";
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    // This hook and the ones below are plain functions of this file that keep no state of their
    // own, so copies of the policy can share them.
    policy.onStageBlocked = claudeStageBlocked;
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    policy.onOutcomeReported = claudeOutcomeReported;
    policy.verifyPayloadExtras = claudeVerifyPayloadExtras;
    policy.outcomeOpenableApps = claudeOutcomeOpenableApps;
    policy.specialStages = SharedStageCatalog::developerSpecialStages();
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    // The install size is larger than the Homebrew edition's, 5,537,529,856 against 4,715,446,272
    // bytes, with the same headroom and critical limit.
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 5'537'529'856,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    return policy;
}

} // namespace

// Reports how many Claude Code locations were found, and does so just for the "ai-claude" stage.
// The count is sent even when it is 0 or 1.
void claudeStageBlocked(const std::string& domainID, const SetupProbeBundle& bundle) {
    if (domainID != "ai-claude")
        return;
    // Distinct paths, sorted.
    const auto count = static_cast<std::int64_t>(bundle.allPrimaryToolLocations().size());
    TelemetryEvents::send("claude_conflict_surfaced",
                          {{"install_count", JSONValue::integer(count)}});
}

// A missing engine outcome is reported as "blocked", the same word a failed verification uses.
void claudeOutcomeReported(const std::optional<std::string>& engineOutcome,
                           const std::string& selfReport) {
    TelemetryEvents::claudeOutcomeReported(engineOutcome.value_or("blocked"), selfReport);
}

// Sends false, not a missing property, when the result says nothing about the desktop app.
JSONProperties claudeVerifyPayloadExtras(const SetupVerificationResult& result,
                                         const std::optional<SystemProfile>& /*profile*/) {
    return {{"desktop_present", JSONValue::boolean(desktopPresent(result))}};
}

// Builds the rows in a fixed order: Claude Desktop, ChatGPT, code editors, Warp, notes apps. With
// neither a profile nor a result, just the installed sources can add rows.
std::vector<OpenableApp>
claudeOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                          const std::optional<SetupVerificationResult>& result) {
    // Works on a copy, so the sources are called without the lock held. A source that itself
    // called current() or install() under the lock would lock the same mutex twice.
    const ClaudeOutcomeEditorRows sources = ClaudeOutcomeEditorRows::current();
    std::vector<OpenableApp> rows;
    // Either sign is enough. If the profile was taken before the desktop app was installed, a
    // later result with "desktop_present" set to "true" still adds the row.
    if ((result && desktopPresent(*result)) || (profile && profile->aiTooling.claudeCodeDesktop))
        rows.push_back(app("Open Claude Desktop", "Claude.app"));
    if (profile && profile->aiTooling.chatgptDesktop)
        rows.push_back(app("Open ChatGPT", "ChatGPT.app"));
    // A source may be unset, and calling it then would be an error. Its rows are moved out of the
    // list it returns, in the same order.
    if (sources.codeEditors)
        for (auto& row : sources.codeEditors(profile))
            rows.push_back(std::move(row));
    if (profile && profile->aiTooling.warpApp)
        rows.push_back(app("Open Warp", "Warp.app"));
    if (sources.notesEditors)
        for (auto& row : sources.notesEditors(profile))
            rows.push_back(std::move(row));
    return rows;
}

// Replaces both sources together, so a reader never sees one old and one new. Passing an object
// with unset sources removes those rows again.
void ClaudeOutcomeEditorRows::install(ClaudeOutcomeEditorRows rows) {
    const std::lock_guard lock(editorRowsLock);
    editorRows() = std::move(rows);
}

// The copy is made while the lock is still held, and stays valid if another thread installs new
// sources afterwards.
ClaudeOutcomeEditorRows ClaudeOutcomeEditorRows::current() {
    const std::lock_guard lock(editorRowsLock);
    return editorRows();
}

// Row sources installed later still take effect, because the stored policy holds the function that
// looks them up and not the rows.
SpineRenderPolicy SpineRenderPolicy::claude() {
    static const SpineRenderPolicy policy = buildClaudePolicy();
    return policy;
}

} // namespace qrvn
