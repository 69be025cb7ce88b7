#pragma once
// The prober of the Claude Code and AI editions: the Claude-edition probes, run once.

#include "probing/SetupProber.h"

namespace qrvn {

class ClaudeSetupProber final : public SetupProber {
public:
    // `ClaudeProbes` over the same shell and file system; adds nothing of its own.
    SetupProbeBundle probe(const ShellRunner& shell,
                           const std::shared_ptr<FileSystemOperating>& fs) const override;
};

} // namespace qrvn
