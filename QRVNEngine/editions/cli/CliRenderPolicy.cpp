// The command-line edition's render policy.

#include "editions/apps/AppsRenderPolicy.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineRenderPolicy.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

SpineRenderPolicy buildCliPolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    SpineRenderPolicy policy;

    policy.summaryExcludedDomains = {"warp", "pellum"};
    policy.offers = {
        {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
        {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
    };
    policy.homebrewIndependentDomains = {"clt",          "homebrew",      "shell-config",
                                         "git",          "project",       "skills",
                                         "mcp-webfetch", "mcp-workteams", "pellum"};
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
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 4'846'518'272,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.specialStages = SharedStageCatalog::developerSpecialStages();
    policy.onOutcomeReported = sendOutcomeReported;
    // Not set yet: outcomeOpenableApps (the outcome screen's app buttons), which needs the
    // outcome screen's app rows.
    return policy;
}

} // namespace

SpineRenderPolicy SpineRenderPolicy::cli() {
    static const SpineRenderPolicy policy = buildCliPolicy();
    return policy;
}

} // namespace qrvn
