#pragma once
// Asks a fresh login shell where `python` and `python3` lead.

#include "probing/PythonPathVerdict.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"

#include <memory>
#include <string>

namespace qrvn {

struct PythonPathProbe {
    ShellRunner shell;
    std::shared_ptr<FileSystemOperating> fs; // tells whether a path that `which` names exists

    // Both resolutions, asked concurrently. Never fails.
    PythonPathVerdict probe() const;
    // The first existing absolute path that "/usr/bin/which <command>" prints in a login shell;
    // none when `which` fails, finds nothing or the shell cannot be started, and for a command
    // that is no plain name (which never reaches the shell).
    PythonCommandResolution resolve(const std::string& command) const;
};

} // namespace qrvn
