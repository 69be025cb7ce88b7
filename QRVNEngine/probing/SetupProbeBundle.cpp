/*
 * Joins the two lists of tool locations into one and turns the findings of a one-command edition
 * into a full probe bundle.
 */
#include "probing/SetupProbeBundle.h"

#include <set>

namespace qrvn {

std::vector<std::string> SetupProbeBundle::allPrimaryToolLocations() const {
    // A location that is both on the PATH and on disk enters the set once, and the set's own order
    // gives the sorted result.
    std::set<std::string> all(pathVisiblePrimaryTools.begin(), pathVisiblePrimaryTools.end());
    all.insert(installedPrimaryToolLocations.begin(), installedPrimaryToolLocations.end());
    return {all.begin(), all.end()};
}

// Takes the findings by value so that their lists and texts can be moved out. A field added to
// PrimaryToolFindings must be copied here too, or it is lost.
SetupProbeBundle SetupProbeBundle::forPrimaryTool(PrimaryToolFindings findings) {
    SetupProbeBundle bundle;
    bundle.pathVisiblePrimaryTools = std::move(findings.onPath);
    bundle.installedPrimaryToolLocations = std::move(findings.onDisk);
    bundle.versionOutput = std::move(findings.versionOutput);
    bundle.versionExitCode = findings.versionExitCode;
    bundle.companionToolPresent = findings.companionToolPresent;
    bundle.shellConfigured = findings.shellConfigured;
    bundle.agentDocNeeded = findings.agentDocNeeded;
    bundle.projectExists = findings.projectExists;
    bundle.ghPresent = findings.ghPresent;
    bundle.gitIdentitySet = findings.gitIdentitySet;
    bundle.ghAuthed = findings.ghAuthed;
    bundle.aiAssistantInstalled = true;
    bundle.homebrew = std::move(findings.homebrew);
    return bundle;
}

} // namespace qrvn
