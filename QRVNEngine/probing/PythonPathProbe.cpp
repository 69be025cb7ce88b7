/*
 * Resolves both command names through the login shell's search path, checking that the paths found
 * exist. The two lookups use the same shell and fs at the same time, so both must bear concurrent
 * calls.
 */
#include "probing/PythonPathProbe.h"

#include "probing/HomebrewEvidence.h"
#include "probing/SystemProfiler.h"
#include "support/Concurrently.h"

namespace qrvn {

PythonCommandResolution PythonPathProbe::resolve(const std::string& command) const {
    // Only a plain name goes into the shell's command line.
    if (!isPlainCommandName(command))
        return {command, std::nullopt};
    // The absolute path runs the program rather than a shell's built-in `which`, so aliases and
    // functions are not reported.
    const auto output = shell.run("/usr/bin/which " + command);
    const auto paths = existingPathsInWhichOutput(output.text, output.status, *fs);
    return {command, paths.empty() ? std::nullopt : std::optional(paths.front())};
}

PythonPathVerdict PythonPathProbe::probe() const {
    auto [python, python3] =
        concurrently([this] { return resolve("python"); }, [this] { return resolve("python3"); });
    return {std::move(python), std::move(python3)};
}

} // namespace qrvn
