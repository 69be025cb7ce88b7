/*
 * Turns the profile and the probe results into a diagnosis and a list of remedies for one domain.
 * The two entry points dispatch on the domain identifier separately, but draw on the same
 * diagnosis and state functions, so that what a stage says and what it offers stay in step. For
 * the `claude` command both rest on where it was found, whether the PATH reaches it and whether
 * its version run succeeded.
 */
#include "model/ClaudeFamilyDiagnoses.h"

#include "model/ContainingFolder.h"
#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

SetupDiagnosis make(std::string headline, std::string detail, Classification classification) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::move(headline);
    diagnosis.detail = std::move(detail);
    diagnosis.classification = classification;
    return diagnosis;
}

// Lets the remedies below follow from the diagnosis, so that an install is offered only when the
// text calls the domain fixable.
bool isFixable(const SetupDiagnosis& diagnosis) {
    return diagnosis.classification == Classification::fixable;
}

// Read afresh on each call, so a change of configuration shows in the next diagnosis.
SharedDomainCopy copyInForce() {
    return ProductConfig::current().sharedDomainCopy;
}

// Uses the same homebrewState call as the remedies, so both judge Homebrew from one reading.
SetupDiagnosis homebrewDiagnosisInForce(const SystemProfile& profile,
                                        const SetupProbeBundle& bundle) {
    return homebrewDiagnosis(copyInForce(), profile.isAdministrator,
                             homebrewState(profile, bundle));
}

// Shared by the diagnosis and the remedies of the command, so they agree on what counts as a
// working `claude`.
bool versionRunSucceeded(const SetupProbeBundle& bundle) {
    return commandSucceededWithOutput(bundle.versionExitCode, bundle.versionOutput);
}

std::vector<SetupRemediation> claudeCLIRemediations(const SetupProbeBundle& bundle) {
    // A working command needs nothing, even when several copies exist and the diagnosis is
    // blocked.
    if (versionRunSucceeded(bundle))
        return {};
    // The tool exists but the PATH misses it, so repairing the PATH is enough. The repair gets the
    // folder of the first location, because a PATH lists folders and not files.
    if (bundle.pathVisiblePrimaryTools.empty() && !bundle.installedPrimaryToolLocations.empty())
        return {SetupRemediation::repairPath(
            containingFolder(bundle.installedPrimaryToolLocations.front()))};
    // Reached when nothing is installed, and also when a visible `claude` failed its version run.
    return {SetupRemediation::installClaudeCLI()};
}

} // namespace

std::optional<SetupDiagnosis> claudeDomainDiagnosis(const std::string& domainID,
                                                    const SystemProfile& profile,
                                                    const SetupProbeBundle& bundle) {
    if (domainID == "clt")
        return cltDiagnosis(profile, copyInForce());
    if (domainID == "homebrew")
        return homebrewDiagnosisInForce(profile, bundle);
    if (domainID == "warp")
        return warpDiagnosis(profile, copyInForce());
    if (domainID == "claude-cli")
        return claudeCLIDiagnosis(bundle);
    if (domainID == "claude-desktop")
        return claudeDesktopDiagnosis(profile);
    // Every shared domain is diagnosed exactly as the shared catalogue does.
    return SharedStageCatalog{}.diagnosis(domainID, profile, bundle);
}

std::vector<SetupRemediation> claudeDomainRemediations(const std::string& domainID,
                                                       const SystemProfile& profile,
                                                       const SetupProbeBundle& bundle,
                                                       const SetupSession& session) {
    const SharedStageCatalog catalog;
    // The catalogue is asked first here, so a domain it handles is answered by it even if a branch
    // below names the same one.
    if (catalog.handles(domainID))
        return catalog.remediations(domainID, profile, bundle, session);
    if (domainID == "clt") {
        if (isFixable(cltDiagnosis(profile, copyInForce())))
            return {SetupRemediation::installCommandLineTools()};
        return {};
    }
    // Chosen from the state rather than from a fixable diagnosis, since Homebrew can need
    // different remedies in different states.
    if (domainID == "homebrew")
        return homebrewRemediations(homebrewState(profile, bundle));
    if (domainID == "claude-cli")
        return claudeCLIRemediations(bundle);
    if (domainID == "warp") {
        if (isFixable(warpDiagnosis(profile, copyInForce())))
            return {SetupRemediation::installWarp()};
        return {};
    }
    if (domainID == "claude-desktop") {
        if (isFixable(claudeDesktopDiagnosis(profile)))
            return {SetupRemediation::installClaudeDesktop()};
        return {};
    }
    return {};
}

// The order of the tests sets their precedence: several copies, then none, then one that the PATH
// reaches, and last one that it misses.
SetupDiagnosis claudeCLIDiagnosis(const SetupProbeBundle& bundle) {
    const std::vector<std::string> locations = bundle.allPrimaryToolLocations();
    // Comes before the version check: two locations with a successful version run are still
    // blocked, not ready.
    if (locations.size() >= 2)
        return make("Claude Code is installed more than once",
                    installedMoreThanOnce("Claude Code", locations), Classification::blocked);
    if (locations.empty())
        return make("Claude Code CLI isn't installed",
                    "This app installs it with Homebrew and checks that it starts.",
                    Classification::fixable);
    // Being on the PATH is not enough; the version run decides between ready and a reinstall.
    if (!bundle.pathVisiblePrimaryTools.empty()) {
        if (versionRunSucceeded(bundle))
            return make("Claude Code CLI is ready",
                        "`claude` runs: " + bundle.versionOutput.value_or(""),
                        Classification::ready);
        return make("Claude Code CLI needs attention",
                    "`claude` is on your PATH but didn't run cleanly. We'll (re)install it via "
                    "Homebrew.",
                    Classification::fixable);
    }
    // With no entry in the installed list, the first of all locations is named. That list cannot
    // be empty here, because the empty case has returned above.
    const std::string& found = bundle.installedPrimaryToolLocations.empty()
                                   ? locations.front()
                                   : bundle.installedPrimaryToolLocations.front();
    return make("Claude Code is installed, but your terminal can't find it",
                "`claude` exists at " + found +
                    " but your shell can't find it. We'll add it to your PATH (after backing up "
                    "`~/.zprofile`).",
                Classification::fixable);
}

// Depends on one flag of the profile, so there are just two outcomes, and claudeDomainRemediations
// offers the install for the second.
SetupDiagnosis claudeDesktopDiagnosis(const SystemProfile& profile) {
    if (profile.aiTooling.claudeCodeDesktop)
        return make("Claude Desktop is installed",
                    "Claude Desktop is installed, including a Code tab for Claude Code in the app.",
                    Classification::ready);
    return make("Claude Desktop isn't installed",
                "We'll install the Claude desktop app via Homebrew (`claude` cask).",
                Classification::fixable);
}

} // namespace qrvn
