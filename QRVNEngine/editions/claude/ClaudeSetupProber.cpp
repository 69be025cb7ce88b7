/*
 * Hands the caller's shell and file system to a fresh `ClaudeProbes` and returns the bundle it
 * gathers unchanged.
 */
#include "editions/claude/ClaudeSetupProber.h"

#include "probing/ClaudeProbes.h"

namespace qrvn {

SetupProbeBundle ClaudeSetupProber::probe(const ShellRunner& shell,
                                          const std::shared_ptr<FileSystemOperating>& fs) const {
    ClaudeProbes probes;
    probes.shell = shell;
    probes.fs = fs;
    return probes.run();
}

} // namespace qrvn
