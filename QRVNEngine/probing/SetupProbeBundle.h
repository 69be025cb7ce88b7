#pragma once
// The probe results that an edition's stages read, gathered by the edition's prober. The
// editions' probers that start from the foundation bundle change projectExists,
// pythonProjectExists, jupyterProject, aiAssistantInstalled, knowledgebaseExists and
// catalogueInstalled on their copy.

#include "probing/HomebrewEvidence.h"
#include "probing/JupyterProjectState.h"
#include "probing/PythonInventory.h"
#include "probing/PythonPathVerdict.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

struct SetupProbeBundle {
    // Locations of the edition's primary command that the login shell's PATH resolves.
    std::vector<std::string> pathVisiblePrimaryTools;
    // The primary command's fixed install locations that exist.
    std::vector<std::string> installedPrimaryToolLocations;
    std::optional<std::string> versionOutput;    // trimmed; absent when empty or failed
    std::optional<std::int32_t> versionExitCode; // -1 when the run failed to start
    bool companionToolPresent = false;
    bool shellConfigured = false;
    bool agentDocNeeded = false;
    bool projectExists = false;
    bool ghPresent = false;
    bool gitIdentitySet = false;
    bool ghAuthed = false;
    std::optional<PythonInventory> pythonInventory;
    std::optional<PythonPathVerdict> pythonPathVerdict;
    std::optional<bool> pythonUvResolves;
    bool pythonProjectExists = false;
    JupyterProject::State jupyterProject = JupyterProject::State::absent;
    bool aiAssistantInstalled = false;
    bool knowledgebaseExists = false;
    std::optional<HomebrewEvidence> homebrew;
    std::set<std::string> catalogueInstalled; // slugs of catalogue apps found installed

    bool operator==(const SetupProbeBundle&) const = default;

    // Every location of the primary command, on the PATH or on disk, once each, in ascending
    // order.
    std::vector<std::string> allPrimaryToolLocations() const;

    // What the probers of editions with one primary command find; the rest of the bundle keeps
    // its defaults, with an AI assistant counted as installed.
    struct PrimaryToolFindings {
        std::vector<std::string> onPath;
        std::vector<std::string> onDisk;
        std::optional<std::string> versionOutput;
        std::optional<std::int32_t> versionExitCode;
        bool companionToolPresent = false;
        bool shellConfigured = false;
        bool agentDocNeeded = false;
        bool projectExists = false;
        bool ghPresent = false;
        bool gitIdentitySet = false;
        bool ghAuthed = false;
        std::optional<HomebrewEvidence> homebrew;
    };
    static SetupProbeBundle forPrimaryTool(PrimaryToolFindings findings);
};

} // namespace qrvn
