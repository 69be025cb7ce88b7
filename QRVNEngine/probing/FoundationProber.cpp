/*
 * Collects the readings that describe a Mac's Homebrew, GitHub and shell set-up and packs them
 * into one SetupProbeBundle. Six probes and one group of file checks run concurrently, and the
 * bundle is built only from their finished results.
 */
#include "probing/FoundationProber.h"

#include "configuration/AgentEnvDoc.h"
#include "configuration/ShellConfigurator.h"
#include "probing/ClaudeProbes.h"
#include "probing/HomebrewEvidence.h"
#include "services/AppServices.h"
#include "support/Concurrently.h"

namespace qrvn {

SetupProbeBundle FoundationProber::probe(const ShellRunner& shell,
                                         const std::shared_ptr<FileSystemOperating>& fs) const {
    const ClaudeProbes shared{shell, fs, isAIApp};
    // What is read while the six probes run: the file-system checks.
    struct LocalChecks {
        std::vector<std::string> installedBrews;
        bool shellConfigured = false;
        bool agentDocNeeded = false;
        bool projectExists = false;
    };
    // Results bind by position, so a name here and its lambda below must move together. The
    // evidence probe makes its own `which` and version runs, separate from the two that follow it.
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
                AgentEnvDoc{fs, nullptr, isAIApp}.needsGuidance(),
                shared.projectExists({ProjectTemplate::simple, ProjectTemplate::coding}),
            };
        });

    // These initialisers are positional too, and several neighbours are plain bools that the
    // compiler would let you swap unnoticed. The version's exit status is -1 when the shell could
    // not start.
    return SetupProbeBundle::forPrimaryTool(
        {std::move(onPath), std::move(local.installedBrews), std::move(version.first),
         version.second, false, local.shellConfigured, local.agentDocNeeded, local.projectExists,
         gh, gitIdentity, ghSignedIn, std::move(evidence)});
}

} // namespace qrvn
