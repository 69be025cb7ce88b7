#include "probing/FoundationProber.h"

#include "configuration/AgentEnvDoc.h"
#include "configuration/ShellConfigurator.h"
#include "editions/ai/AIProductConfig.h"
#include "probing/ClaudeProbes.h"
#include "probing/HomebrewEvidence.h"
#include "services/AppServices.h"
#include "support/Concurrently.h"

namespace qrvn {

SetupProbeBundle FoundationProber::probe(const ShellRunner& shell,
                                         const std::shared_ptr<FileSystemOperating>& fs) const {
    const ClaudeProbes shared{shell, fs};
    // What is read while the six probes run: the file-system checks.
    struct LocalChecks {
        std::vector<std::string> installedBrews;
        bool shellConfigured = false;
        bool agentDocNeeded = false;
        bool projectExists = false;
    };
    auto [evidence, onPath, version, gh, gitIdentity, ghSignedIn, local] = concurrently(
        [&] { return HomebrewEvidence::gather(shell, fs); },
        [&] { return HomebrewEvidence::brewOnPath(*shell.process, *fs); },
        [&] { return HomebrewEvidence::brewVersionOutput(*shell.process); },
        [&] { return shared.ghPresent(); }, [&] { return shared.gitIdentitySet(); },
        [&] { return shared.ghAuthed(); },
        [&] {
            return LocalChecks{
                existingBrewExecutables(*fs),
                ShellConfigurator{fs}.isConfigured(),
                AgentEnvDoc{fs, nullptr, isAIEditionInForce()}.needsGuidance(),
                shared.projectExists({ProjectTemplate::simple, ProjectTemplate::coding}),
            };
        });

    SetupProbeBundle bundle;
    bundle.pathVisiblePrimaryTools = std::move(onPath);
    bundle.installedPrimaryToolLocations = std::move(local.installedBrews);
    bundle.versionOutput = std::move(version.first);
    bundle.versionExitCode = version.second;
    bundle.companionToolPresent = false;
    bundle.shellConfigured = local.shellConfigured;
    bundle.agentDocNeeded = local.agentDocNeeded;
    bundle.projectExists = local.projectExists;
    bundle.ghPresent = gh;
    bundle.gitIdentitySet = gitIdentity;
    bundle.ghAuthed = ghSignedIn;
    bundle.pythonInventory = std::nullopt;
    bundle.pythonPathVerdict = std::nullopt;
    bundle.pythonUvResolves = std::nullopt;
    bundle.pythonProjectExists = false;
    bundle.jupyterProject = JupyterProject::State::absent;
    bundle.aiAssistantInstalled = true;
    bundle.knowledgebaseExists = false;
    bundle.homebrew = std::move(evidence);
    bundle.catalogueInstalled = {};
    return bundle;
}

} // namespace qrvn
