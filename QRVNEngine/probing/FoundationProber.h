#pragma once
// The prober of the editions whose primary command is `brew` (and the first half of the
// free-apps and Python editions' probers): Homebrew on the PATH, on disk and its version, the
// GitHub command-line tool and its sign-in, the Git identity, the shell start-up files, the
// agents' note, the starter projects and the Homebrew evidence. Never fails.

#include "probing/SetupProber.h"

namespace qrvn {

class FoundationProber final : public SetupProber {
public:
    // The AI edition is in force: the agents' note is checked as that edition writes it. Set by
    // the edition that installs this prober (probing/ sits below the editions).
    bool isAIApp = false;

    SetupProbeBundle probe(const ShellRunner& shell,
                           const std::shared_ptr<FileSystemOperating>& fs) const override;
};

} // namespace qrvn
