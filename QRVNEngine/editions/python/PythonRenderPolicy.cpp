/*
 * Defines how the Python edition presents its stages and results. buildPythonPolicy fills one
 * policy with tables keyed by domain or remedy identifier and with pointers to the functions
 * below, which are called later with the probe results of a run. Those functions compare two
 * sources: the inventory of installs found on disk and the verdict on where `python` and `python3`
 * lead in a shell. From the two they derive the evidence rows, the name of a competing Python
 * manager and the limitation shown with the outcome. When either source is absent, these three
 * answers are absent too.
 */
#include "editions/python/PythonRenderPolicy.h"

#include "editions/apps/AppsRenderPolicy.h"
#include "editions/claude/ClaudeRenderPolicy.h"
#include "model/JupyterProject.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "services/DefaultAddresses.h"
#include "support/Text.h"

#include <algorithm>
#include <array>

namespace qrvn {

namespace {

using OpenableApp = SpineRenderPolicy::OpenableApp;
using Origin = PythonInstall::Origin;

constexpr std::string_view kDash = " \u2014 ";
constexpr std::array<std::string_view, 4> kKnownOwners{"conda", "pyenv", "asdf", "rye"};
// The same four names as in kKnownOwners, but here the order is a priority: pythonCompetingOwner
// returns the first one that is installed. A new manager has to be added to both lists, and to
// both array sizes.
constexpr std::array<std::string_view, 4> kInstalledOwnerOrder{"pyenv", "asdf", "rye", "conda"};

std::string originLabel(const Origin& origin) {
    if (const auto* competing = origin.as<Origin::Competing>())
        return competing->name;
    if (origin.as<Origin::Apple>())
        return "Apple";
    if (origin.as<Origin::PythonOrg>())
        return "python.org";
    if (origin.as<Origin::Homebrew>())
        return "Homebrew";
    // Reached by every origin not tested above, so a new kind of origin would be labelled "uv"
    // until it gets its own branch.
    return "uv";
}

bool isUv(const PythonInstall& install) {
    return install.origin.as<Origin::Uv>() != nullptr;
}

// The competing manager's name of the install a resolved path belongs to.
std::optional<std::string> competingNameFor(const PythonInventory& inventory,
                                            const std::optional<std::string>& path) {
    // Two cases end in nullopt: no known install holds the path, or the install has an origin that
    // is not a competing manager, such as Apple or Homebrew.
    const auto install = inventory.installForPath(path);
    if (!install)
        return std::nullopt;
    if (const auto* competing = install->origin.as<Origin::Competing>())
        return competing->name;
    return std::nullopt;
}

OpenableApp app(std::string label, std::string appName) {
    return OpenableApp{std::move(label), std::move(appName), false, std::nullopt};
}

// Holds only what stays the same between runs, which is why the result can be cached. What depends
// on a probe or a profile is stored as a function and not as a computed value.
SpineRenderPolicy buildPythonPolicy() {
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
    policy.advanceOnPartialFailureDomains = {"languages", "project",      "python-project",
                                             "skills",    "mcp-webfetch", "mcp-workteams"};
    policy.stageArticlePaths = {
        {"clt", "commandlinetools"},
        {"shell-config", "terminal/configuration"},
        {"homebrew", "homebrew"},
        {"warp", "download/terminal"},
        {"python", "python/uv"},
        {"python-project", "python/example-project"},
        {"jupyter-project", "python/jupyter"},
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
        "Quorvane for Python needs your Mac password to install software.";
    // Keys come from the remedies' own id() and are not written out as strings, so these entries
    // still match if an identifier changes.
    policy.privilegedReasons = {
        {SetupRemediation::installTemurin().id(), "Installing Java needs your Mac password."},
    };
    policy.remediationCaptions = {
        {SetupRemediation::installWarp().id(), "Installs with Homebrew. Feldrake recommends Warp."},
    };
    // Taken together, 1'500'000'000 bytes in 600 seconds come to 2'500'000 bytes per second.
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = {addresses.homebrewFormulaIndex, addresses.softwareUpdateCatalogIndex,
                      addresses.githubHomePage},
        .estimatedPayloadBytes = 1'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 5'192'548'352,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    policy.onOutcomeReported = sendOutcomeReported;
    policy.outcomeOpenableApps = pythonOutcomeOpenableApps;

    using Kind = SpineRenderPolicy::SpecialStageKind;
    using Choice = SpineRenderPolicy::CaskChoice;
    // Fills the three members by name, so the other members of a CaskChoice keep their defaults.
    // The remedy identifier is what ties a row to the remedy it stands for.
    const auto choice = [](std::string label, std::string remediationID,
                           std::string accessibilityID) {
        Choice row;
        row.label = std::move(label);
        row.remediationID = std::move(remediationID);
        row.accessibilityID = std::move(accessibilityID);
        return row;
    };
    policy.specialStages = {
        {"ai-claude", SharedStageCatalog::claudeStageKind()},
        {"codex", Kind::caskMultiselect(
                      "Install ChatGPT", "codex",
                      {choice("ChatGPT Desktop", SetupRemediation::installChatGPTDesktop().id(),
                              "install-chatgpt-desktop"),
                       choice("ChatGPT Codex CLI", SetupRemediation::installCodexCLI().id(),
                              "install-codex-cli")},
                      false)},
        {"notes", SharedStageCatalog::knowledgebaseStageKind()},
        {"python-project", Kind::projectActions()},
        {"editor", SharedStageCatalog::editorStageKind()},
        {"project", Kind::projectActions()},
        {"skills", Kind::skillsMultiselect()},
        {"mcp-webfetch", Kind::mcpMultiselect()},
        {"mcp-workteams", Kind::mcpMultiselect()},
        {"languages", Kind::languagesMultiselect()},
        {"git", Kind::gitActions()},
    };
    // The functions are stored and not called here, so each evaluation works on the bundle it is
    // given and the cached policy holds no findings about a particular Mac.
    policy.diagnosisEvidence = pythonDiagnosisEvidence;
    policy.postDiagnosisDecline = pythonCompetingOwner;
    policy.outcomeLimitation = pythonOutcomeLimitation;
    return policy;
}

} // namespace

// Builds one line from version, origin and place. Version 3.9.6 at /usr/bin/python3 with Apple's
// origin gives "Python 3.9.6 — Apple, in /usr/bin, used by macOS itself, not for your projects".
// Without a version the line starts with just "Python".
std::string pythonInstallRow(const PythonInstall& install,
                             const std::filesystem::path& homeDirectory) {
    std::string row = install.version ? "Python " + *install.version : "Python";
    row += kDash;
    row += originLabel(install.origin) + ", ";
    const std::string home = homeDirectory.string();
    // The slash is part of the prefix so that a sibling folder does not match: with the home
    // folder /Users/a, the path /Users/ab/python is not in it.
    if (install.path == home || hasPrefix(install.path, home + "/"))
        row += "in your home folder";
    else
        row += "in " + std::filesystem::path(install.path).parent_path().string();
    if (install.origin.as<Origin::Apple>())
        row += ", used by macOS itself, not for your projects";
    return row;
}

// Three levels of knowledge give three endings: no path gives "not found", a path outside the
// inventory gives "found", and a path of a known install gives its origin and version, as in
// "`python3` — Homebrew 3.12.1".
std::string pythonResolutionRow(const PythonInventory& inventory,
                                const PythonCommandResolution& resolution) {
    std::string row = "`" + resolution.command + "`";
    row += kDash;
    if (!resolution.resolvedPath)
        return row + "not found";
    const auto install = inventory.installForPath(resolution.resolvedPath);
    if (!install)
        return row + "found";
    row += originLabel(install->origin);
    if (install->version)
        row += " " + *install->version;
    return row;
}

std::optional<DiagnosisEvidence> pythonDiagnosisEvidence(const SetupProbeBundle& bundle) {
    if (!bundle.pythonInventory || !bundle.pythonPathVerdict)
        return std::nullopt;
    const PythonInventory& inventory = *bundle.pythonInventory;
    const PythonPathVerdict& verdict = *bundle.pythonPathVerdict;

    DiagnosisEvidence evidence;
    DiagnosisEvidence::Section installs;
    for (const auto& install : inventory.installs)
        installs.rows.push_back(pythonInstallRow(install, inventory.homeDirectory));
    // Tested before the placeholder row is added, since that row makes the list non-empty. The
    // section thus has at least one row in either case.
    if (installs.rows.empty()) {
        installs.heading = "No Python is installed yet:";
        installs.rows = {"We did not find any Python on this Mac."};
    } else {
        installs.heading = "Python already on this Mac:";
    }
    evidence.sections.push_back(std::move(installs));
    evidence.sections.push_back({"What runs when you type Python commands in a terminal:",
                                 {pythonResolutionRow(inventory, verdict.python),
                                  pythonResolutionRow(inventory, verdict.python3)}});

    // `python` speaks for the shell, and `python3` counts only when `python` resolves to nothing.
    // If `python` leads to Homebrew and `python3` to uv, the owner is Homebrew and the note below
    // appears.
    const auto& resolved =
        verdict.python.resolvedPath ? verdict.python.resolvedPath : verdict.python3.resolvedPath;
    const auto owner = inventory.installForPath(resolved);
    // An installed uv Python is not enough. The resolved command must belong to it and uv itself
    // must answer in the login shell; if one of these fails, the note is added.
    const bool uvOwnsShell =
        std::any_of(inventory.installs.begin(), inventory.installs.end(), isUv) && owner &&
        isUv(*owner) && bundle.pythonUvResolves == true;
    if (!uvOwnsShell)
        evidence.note = "Continue to install a current Python with uv, the Python manager. It "
                        "will work in every new terminal window.";
    return evidence;
}

// Names one competing manager in two passes. What the shell really runs comes first, `python`
// before `python3`; only then does mere presence on disk count. Names outside the known list are
// passed over in both passes.
std::optional<std::string> pythonCompetingOwner(const SetupProbeBundle& bundle) {
    if (!bundle.pythonInventory || !bundle.pythonPathVerdict)
        return std::nullopt;
    const PythonInventory& inventory = *bundle.pythonInventory;
    const auto isKnown = [](const std::string& name) {
        return std::find(kKnownOwners.begin(), kKnownOwners.end(), name) != kKnownOwners.end();
    };
    for (const auto& path : {bundle.pythonPathVerdict->python.resolvedPath,
                             bundle.pythonPathVerdict->python3.resolvedPath})
        if (const auto name = competingNameFor(inventory, path); name && isKnown(*name))
            return name;
    const auto installed = inventory.competingOwners();
    // With conda and pyenv both installed and neither behind a command, the answer is "pyenv",
    // whatever order the inventory reports them in.
    for (const auto owner : kInstalledOwnerOrder)
        if (std::find(installed.begin(), installed.end(), owner) != installed.end())
            return std::string(owner);
    return std::nullopt;
}

// Unlike pythonCompetingOwner, this looks only at what the commands resolve to and accepts any
// competing name, not just the four known ones. A manager that is installed but not behind
// `python` or `python3` gives no limitation.
std::optional<std::string> pythonOutcomeLimitation(const SetupProbeBundle& bundle) {
    if (!bundle.pythonInventory || !bundle.pythonPathVerdict)
        return std::nullopt;
    // The first match wins, so when the two commands belong to different managers the text names
    // the one behind `python`.
    for (const auto& path : {bundle.pythonPathVerdict->python.resolvedPath,
                             bundle.pythonPathVerdict->python3.resolvedPath})
        if (const auto name = competingNameFor(*bundle.pythonInventory, path))
            return "When you type python, the version from " + *name +
                   " still runs. Your projects work with uv run and uv add. To change which "
                   "Python runs by default, see " +
                   *name + "'s own instructions.";
    return std::nullopt;
}

std::vector<OpenableApp>
pythonOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                          const std::optional<SetupVerificationResult>& /*result*/) {
    const ClaudeOutcomeEditorRows sources = ClaudeOutcomeEditorRows::current();
    // The Jupyter row comes first and does not depend on the profile. No bundle is passed to this
    // function, so the home folder is taken from an empty inventory.
    std::vector<OpenableApp> rows{
        JupyterProject::openableApp(PythonInventory::empty().homeDirectory)};
    if (profile && profile->aiTooling.claudeCodeDesktop)
        rows.push_back(app("Open Claude Desktop", "Claude.app"));
    if (profile && profile->aiTooling.chatgptDesktop)
        rows.push_back(app("Open ChatGPT", "ChatGPT.app"));
    // The source may be unset, so it is tested before the call. It receives the profile even when
    // that is absent, whereas the rows for single apps are skipped without one. The returned list
    // is a temporary, so its rows can be moved out.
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

// Built on first use and then copied for each caller, so changes to a returned policy stay with
// that caller.
SpineRenderPolicy SpineRenderPolicy::python() {
    static const SpineRenderPolicy policy = buildPythonPolicy();
    return policy;
}

} // namespace qrvn
