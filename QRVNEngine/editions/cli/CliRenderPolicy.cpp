// The command-line edition's render policy.

#include "editions/cli/CliRenderPolicy.h"

#include "editions/apps/AppsRenderPolicy.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineRenderPolicy.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

// Fills the last two fields the same way for each fixed button; the editor rows come ready-made
// from their sources.
SpineRenderPolicy::OpenableApp app(const char* label, const char* appName) {
    return {label, appName, false, std::nullopt};
}

SpineRenderPolicy buildCliPolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    SpineRenderPolicy policy;

    // Both domains have an entry in `offers` below. "homebrew-app" has one too but is not excluded
    // here.
    policy.summaryExcludedDomains = {"warp", "pellum"};
    policy.offers = {
        {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
        {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
    };
    // These are domain IDs as used by `CliSpineProvider::workflow`, so renaming a stage there
    // means renaming it here and in the tables below.
    policy.homebrewIndependentDomains = {"clt",          "homebrew",      "shell-config",
                                         "git",          "project",       "skills",
                                         "mcp-webfetch", "mcp-workteams", "pellum"};
    // Of these, "languages" is the one that is not also listed as independent of Homebrew.
    policy.advanceOnPartialFailureDomains = {"languages", "project", "skills", "mcp-webfetch",
                                             "mcp-workteams"};
    policy.stageArticlePaths = {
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
    policy.fallbackArticlePath = "quorvane/coming-soon";
    policy.privilegedActionReason =
        "Quorvane for the Command Line needs your Mac password to install software.";
    // The key is taken from the remedy itself, so the reason stays attached if that remedy's ID
    // changes. The captions below use the same approach.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    // 1,500,000,000 bytes in 600 seconds is 2.5 million bytes a second. At that pace an
    // 800,000-byte sample takes 0.32 seconds, well inside the 3-second timeout. Change these
    // numbers together.
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    // Half of the worst case is 2,423,259,136 bytes, which brings the two together to
    // 7,269,777,408. The critical figure is lower than the worst case itself.
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 4'846'518'272,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.specialStages = SharedStageCatalog::developerSpecialStages();
    policy.onOutcomeReported = sendOutcomeReported;
    policy.outcomeOpenableApps = cliOutcomeOpenableApps;
    return policy;
}

} // namespace

// The unused result parameter keeps the signature that `outcomeOpenableApps` is assigned. Push
// order is button order: a profile with Claude Desktop and Warp but no ChatGPT gives Claude
// Desktop, the code editors, Warp, then the notes editors.
std::vector<SpineRenderPolicy::OpenableApp>
cliOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                       const std::optional<SetupVerificationResult>& /*result*/) {
    // Read on each call rather than when the policy is built, so sources installed after the
    // policy was made still count.
    const ClaudeOutcomeEditorRows sources = ClaudeOutcomeEditorRows::current();
    std::vector<SpineRenderPolicy::OpenableApp> rows;
    if (profile && profile->aiTooling.claudeCodeDesktop)
        rows.push_back(app("Open Claude Desktop", "Claude.app"));
    if (profile && profile->aiTooling.chatgptDesktop)
        rows.push_back(app("Open ChatGPT", "ChatGPT.app"));
    // Calling an empty `std::function` throws, so a source that was not installed is skipped.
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

// Built on first use and returned as a copy, so another edition can adjust its own without
// changing this one.
SpineRenderPolicy SpineRenderPolicy::cli() {
    static const SpineRenderPolicy policy = buildCliPolicy();
    return policy;
}

} // namespace qrvn
