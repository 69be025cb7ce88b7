#pragma once
// The Python edition's prober: the foundation probes, completed with every Python on the Mac,
// where `python` and `python3` lead in a login shell, whether uv answers there, and the state of
// the Python and Jupyter starter projects. Never fails.

#include "probing/MarkedLoginShellCommand.h"
#include "probing/SetupProber.h"

namespace qrvn {

class PythonProber final : public SetupProber {
public:
    SetupProbeBundle probe(const ShellRunner& shell,
                           const std::shared_ptr<FileSystemOperating>& fs) const override;

    // "uv --version" exited 0 and printed something after the marker.
    static bool uvResolves(const MarkedShellOutput& uvVersion);
};

} // namespace qrvn
