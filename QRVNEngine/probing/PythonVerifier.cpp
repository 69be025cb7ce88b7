#include "probing/PythonVerifier.h"

#include "support/Text.h"

namespace qrvn {

namespace {

constexpr const char* kUvVersionCommand = "uv --version 2>&1";
constexpr const char* kUvPythonCommand =
    "uv run --no-project --managed-python --no-python-downloads python -c "
    "'import sys; print(sys.version.split()[0]); print(sys.executable)' 2>&1";
constexpr std::string_view kUvManagedPythonFolder = "/uv/python/";

} // namespace

PythonVerifier::ShellOutput runMarkedLoginShellCommand(const ShellRunner& shell,
                                                       const std::string& command) {
    const auto output = shell.run(command);
    return {trimmed(output.text), output.status};
}

PythonVerifier::BaseTier PythonVerifier::uvVersion(const ShellRunner& shell) {
    const auto uv = runMarkedLoginShellCommand(shell, kUvVersionCommand);
    BaseTier tier;
    tier.uvExitCode = uv.exitCode;
    tier.uvOutput = uv.body;
    if (uv.exitCode != 0 || uv.body.empty())
        return tier;

    const auto py = runMarkedLoginShellCommand(shell, kUvPythonCommand);
    const auto lines = splitLines(py.body);
    tier.uvVersionOutput = uv.body;
    if (lines.size() >= 2) {
        tier.executablePath = lines[1];
        if (py.exitCode == 0 && contains(lines[1], kUvManagedPythonFolder))
            tier.pythonVersion = lines[0];
    }
    tier.pythonOutput = py.body;
    tier.pythonExitCode = py.exitCode;
    return tier;
}

} // namespace qrvn
