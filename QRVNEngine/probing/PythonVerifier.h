#pragma once
// uv and the Python it runs, asked in a fresh login shell: the Python edition's base checks and
// the outcome audit's Python row.

#include "services/ShellRunner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qrvn {

struct PythonVerifier {
    // A marked login-shell command's output after the marker line, trimmed, and its status.
    struct ShellOutput {
        std::string body;
        std::int32_t exitCode = 0; // -1 when the shell failed to start
        bool operator==(const ShellOutput&) const = default;
    };

    // What uv and its Python say.
    struct BaseTier {
        std::optional<std::string> uvVersionOutput; // when uv answered (status 0, some output)
        std::optional<std::string> pythonVersion;   // when uv's own Python ran successfully
        std::optional<std::string> executablePath;  // the Python program uv runs
        std::string pythonOutput;                   // empty when the Python program did not run
        std::int32_t uvExitCode = 0;                // -1 when the shell failed to start
        std::string uvOutput;                       // whatever uv printed, trimmed
        std::optional<std::int32_t> pythonExitCode; // absent when the Python program did not run
        bool operator==(const BaseTier&) const = default;
    };

    // Runs "uv --version" and, when uv answers, asks uv which of its own Pythons it would run
    // (never a download, never a project's). Never fails.
    static BaseTier uvVersion(const ShellRunner& shell);
};

// Runs one command line in a fresh login shell behind the output marker. Never fails: a shell
// that cannot be started gives an empty body and status -1.
PythonVerifier::ShellOutput runMarkedLoginShellCommand(const ShellRunner& shell,
                                                       const std::string& command);

} // namespace qrvn
