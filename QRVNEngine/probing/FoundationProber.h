#pragma once
// The prober of the editions whose primary command is `brew` (and the first half of the
// free-apps and Python editions' probers): Homebrew on the PATH, on disk and its version, the
// GitHub command-line tool and its sign-in, the Git identity, the shell start-up files, the
// agents' note, the starter projects and the Homebrew evidence. No state; never fails.

#include "probing/SetupProber.h"

namespace qrvn {

class FoundationProber final : public SetupProber {
  public:
    SetupProbeBundle probe(const ShellRunner& shell,
                           const std::shared_ptr<FileSystemOperating>& fs) const override;
};

} // namespace qrvn
