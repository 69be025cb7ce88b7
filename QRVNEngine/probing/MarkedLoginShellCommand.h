#pragma once
// One command line run in a fresh login shell behind the output marker, as the probes and the
// verifiers read it: the text after the marker line, trimmed, and the shell's exit status.

#include "services/ShellRunner.h"

#include <cstdint>
#include <string>

namespace qrvn {

struct MarkedShellOutput {
    std::string body;          // trimmed of white space and line breaks
    std::int32_t exitCode = 0; // -1 when the shell failed to start
    bool operator==(const MarkedShellOutput&) const = default;
};

// Never fails: a shell that cannot be started gives an empty body and status -1.
MarkedShellOutput runMarkedLoginShellCommand(const ShellRunner& shell, const std::string& command);

} // namespace qrvn
