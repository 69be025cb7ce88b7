// The Homebrew edition's render policy.

#include "editions/apps/AppsRenderPolicy.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineRenderPolicy.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

namespace {

// Fills in a fresh policy that brew() keeps for the life of the process. The string keys in the
// tables are stage IDs, the same ones BrewSpineProvider plans, so renaming a stage there means
// changing it in each table here too.
SpineRenderPolicy buildBrewPolicy() {
    const DefaultAddresses& addresses = DefaultAddresses::shared();
    SpineRenderPolicy policy;

    policy.summaryExcludedDomains = {"warp", "user-package", "pellum"};
    policy.offers = {
        {"warp", {"warp", "post_homebrew", "warp_not_installed"}},
        {"user-package", {"user_package", "post_homebrew", "homebrew_ready"}},
        {"homebrew-app", {"homebrew_app", "post_homebrew", "homebrew_ready_macos26"}},
        {"pellum", {"pellum", "post_warp", "pellum_not_installed"}},
    };
    // Unlike the command-line edition, Git waits for Homebrew here.
    policy.homebrewIndependentDomains = {"clt",    "homebrew",     "shell-config",  "project",
                                         "skills", "mcp-webfetch", "mcp-workteams", "pellum"};
    policy.advanceOnPartialFailureDomains = {"languages", "project", "skills", "mcp-webfetch",
                                             "mcp-workteams"};
    // Paths have no leading slash. Two stages may share an article, as both MCP stages do, and a
    // planned stage may have no entry, as with "xcode-license".
    policy.stageArticlePaths = {
        {"clt", "commandlinetools"},
        {"homebrew", "homebrew"},
        {"warp", "download/terminal"},
        {"user-package", "homebrew/6"},
        {"ai-claude", "claude-code/vs-claude-desktop"},
        {"codex", "ai/chatgpt-desktop"},
        {"editor", "download/zed"},
        {"shell-config", "terminal/configuration"},
        {"languages", "mise"},
        {"git", "git"},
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
        "Quorvane with Homebrew needs your Mac password to install software.";
    // The key comes from the remedy itself, so the sentence stays attached to it if its ID
    // changes.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    // 1.5 GB in 600 seconds is 2.5 MB per second. At that speed the 800,000 byte sample takes 0.32
    // seconds, well within the 3 second probe limit. Change these numbers together, or the sample
    // may no longer fit in the probe time.
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    // The install size is 784 MiB below the Claude Code edition's; the other two values are the
    // same in both editions.
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 4'715'446'272,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.onOutcomeReported = sendOutcomeReported;
    // Claude Desktop and ChatGPT as the profile shows them, the code editors, Warp, then the
    // maker's editor and the notes apps: the Claude Code edition's rows without its
    // verification's evidence.
    policy.outcomeOpenableApps = [](const std::optional<SystemProfile>& profile,
                                    const std::optional<SetupVerificationResult>&) {
        // With no verification result, the profile alone decides the Claude Desktop row. A result
        // whose "desktop_present" is "true" adds nothing here if the profile does not show the
        // desktop app.
        return claudeOutcomeOpenableApps(profile, std::nullopt);
    };
    // This assignment replaces the whole table, so it has to come before the edition's own stage
    // is added below.
    policy.specialStages = SharedStageCatalog::developerSpecialStages();
    // emplace keeps an existing entry, so this text would be dropped without notice if the shared
    // stages ever gained a "user-package" of their own.
    policy.specialStages.emplace(
        "user-package", SpineRenderPolicy::SpecialStageKind::userPackageInstall(
                            "Install", "enter package name",
                            "Type a name such as ripgrep, or paste the whole brew install command.",
                            "install-user-package"));
    // The root is joined directly to "homebrew/9", so it has to end with a slash.
    policy.userPackageBrowseLink = SpineRenderPolicy::BrowseLink{
        .title = "Not sure what to install? See popular Homebrew packages \u2192",
        .url = addresses.guideSiteRoot + "homebrew/9?utm_medium=app&utm_content=qrvn_brew",
    };
    return policy;
}

} // namespace

// The policy is built on the first call, and C++ makes that initialization happen once even with
// several threads. Callers get a copy, so changing it does not affect later calls.
SpineRenderPolicy SpineRenderPolicy::brew() {
    static const SpineRenderPolicy policy = buildBrewPolicy();
    return policy;
}

} // namespace qrvn
