/*
 * Runs four independent probes concurrently, then merges their answers into the foundation bundle
 * and adds the project checks one after another. The foundation result is the base, so the Python
 * fields and the fixed values are written only once it is complete.
 */
#include "editions/python/PythonProber.h"

#include "model/JupyterProject.h"
#include "probing/ClaudeProbes.h"
#include "probing/FoundationProber.h"
#include "probing/MarkedLoginShellCommand.h"
#include "probing/PythonInventoryScanner.h"
#include "probing/PythonPathProbe.h"
#include "support/Concurrently.h"

namespace qrvn {

// The exit code matters because 2>&1 puts error text into the body too: exit code 127 with a
// message gives false.
bool PythonProber::uvResolves(const MarkedShellOutput& uvVersion) {
    return uvVersion.exitCode == 0 && !uvVersion.body.empty();
}

SetupProbeBundle PythonProber::probe(const ShellRunner& shell,
                                     const std::shared_ptr<FileSystemOperating>& fs) const {
    auto [bundle, verdict, uv, inventory] =
        concurrently([&] { return FoundationProber{}.probe(shell, fs); },
                     [&] {
                         return PythonPathProbe{shell, fs}.probe();
                     },
                     [&] { return runMarkedLoginShellCommand(shell, "uv --version 2>&1"); },
                     [&] { return PythonInventoryScanner{fs}.scan(); });

    bundle.pythonInventory = std::move(inventory);
    bundle.pythonPathVerdict = std::move(verdict);
    bundle.pythonUvResolves = uvResolves(uv);
    bundle.pythonProjectExists = ClaudeProbes{shell, fs}.projectExists({ProjectTemplate::python});
    bundle.jupyterProject = JupyterProject::detectState(fs->homeDirectory(), *fs);
    // These three values are fixed and not probed. They are set last so that they replace whatever
    // the foundation probe reported.
    bundle.aiAssistantInstalled = true;
    bundle.knowledgebaseExists = false;
    bundle.catalogueInstalled.clear();
    return bundle;
}

} // namespace qrvn
