#pragma once
// uv and the Python it runs, asked in a fresh login shell: the Python edition's final check (uv
// answers, uv runs a Python it manages, uv makes a project, a package installs into it and
// imports) and the outcome audit's Python row. The project steps run in a fresh throw-away
// folder under the user's caches folder, removed afterwards.

#include "probing/MarkedLoginShellCommand.h"
#include "services/FileSystemOperating.h"
#include "services/ShellRunner.h"
#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

struct PythonVerifier {
    // A marked login-shell command's output after the marker line, trimmed, and its status.
    using ShellOutput = MarkedShellOutput;

    enum class StepID { uvResolves, pythonRuns, projectCreated, packageInstalls };
    enum class Verdict { passed, failed, cannotDetermine };

    struct Step {
        StepID id = StepID::uvResolves;
        Verdict verdict = Verdict::failed;
        std::string line;   // the sentence shown for the check
        std::string output; // the command output behind it
        std::optional<std::int32_t> exitCode;
        bool operator==(const Step&) const = default;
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

    // One whole check: the steps in order, what became of the probe folder, and the Python
    // version when uv runs one it manages.
    struct Run {
        std::vector<Step> steps;
        bool probeRemoved = false;
        std::optional<std::string> removalError;
        std::optional<std::string> pythonVersion;
        bool operator==(const Run&) const = default;
    };

    static constexpr std::array<StepID, 4> allStepIDs{
        StepID::uvResolves, StepID::pythonRuns, StepID::projectCreated, StepID::packageInstalls};

    // Runs "uv --version" and, when uv answers, asks uv which of its own Pythons it would run
    // (never a download, never a project's). Never fails.
    static BaseTier baseTier(const ShellRunner& shell);
    // A Python program inside uv's own Python folder.
    static bool isUvManagedPython(std::string_view executablePath);

    // The whole check, commands one after another. The probe project lives in a fresh folder
    // "verify-probe-<UUID>" under <caches>/<cacheDirName>. Never fails.
    static Run check(const ShellRunner& shell, FileSystemOperating& fs,
                     const std::string& cacheDirName);

    // Makes a fresh probe folder: the caches folder (the home folder's Library/Caches when the
    // file system cannot name one), its folder `cacheDirName` with any missing parents, then
    // "verify-probe-<UUID>" inside it, created exclusively (an existing entry of that name, a
    // link too, fails). Throws the file system's error.
    static std::filesystem::path probeFolder(FileSystemOperating& fs,
                                             const std::string& cacheDirName);
    // The text in single quotes for the shell, each single quote inside written as '\''.
    static std::string shellQuoted(std::string_view text);

    // The text's lines, split at every line break (LF, VT, FF, CR, NEL, U+2028, U+2029), empty
    // ones dropped.
    static std::vector<std::string> lines(std::string_view text);
    // The first line, or the whole text when it has none.
    static std::string firstLine(std::string_view text);
    // The last eight lines, scrubbed of private text for `userName`, cut to 600 characters and
    // "…"; none for an output without lines.
    static std::optional<std::string> outputExcerpt(std::string_view output,
                                                    std::string_view userName);
    // The output reads like trouble reaching the package index.
    static bool looksLikeNetworkFailure(std::string_view output);

    // "blocked" when a step failed; else "likely_resolved" when Python ran, "unknown" when that
    // step is undetermined or missing.
    static std::string engineOutcome(const std::vector<Step>& steps);
    static std::vector<std::string> failedStepIDs(const std::vector<Step>& steps);
    static std::vector<std::string> undeterminedStepIDs(const std::vector<Step>& steps);
    static std::optional<Step> firstFailedStep(const std::vector<Step>& steps);
};

template <> struct RawValues<PythonVerifier::StepID> {
    static constexpr std::array<std::pair<PythonVerifier::StepID, std::string_view>, 4> table{{
        {PythonVerifier::StepID::uvResolves, "uv_resolves"},
        {PythonVerifier::StepID::pythonRuns, "python_runs"},
        {PythonVerifier::StepID::projectCreated, "project_created"},
        {PythonVerifier::StepID::packageInstalls, "package_installs"},
    }};
};

template <> struct RawValues<PythonVerifier::Verdict> {
    static constexpr std::array<std::pair<PythonVerifier::Verdict, std::string_view>, 3> table{{
        {PythonVerifier::Verdict::passed, "passed"},
        {PythonVerifier::Verdict::failed, "failed"},
        {PythonVerifier::Verdict::cannotDetermine, "cannot_determine"},
    }};
};

} // namespace qrvn
