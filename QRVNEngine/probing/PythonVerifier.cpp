/*
 * Checks in login shells that uv and its Python work, then tries them out on a throwaway project.
 * baseTier asks for the uv version and the managed Python; check turns its answers into two steps,
 * then creates a project, adds a package and imports it in a folder from probeFolder, which it
 * tries to remove at the end. Later steps depend on earlier ones, and a step that could not be
 * tried is listed as failed. The remaining functions condense the steps into an outcome, lists of
 * IDs and a short excerpt.
 */
#include "probing/PythonVerifier.h"

#include "services/PrivacyScrubber.h"
#include "support/TemporaryFiles.h"
#include "support/Text.h"

#include <algorithm>
#include <exception>

namespace qrvn {

namespace {

constexpr const char* kUvVersionCommand = "uv --version 2>&1";
// The order of the two prints matters: baseTier reads the version from the first line and the
// program's path from the second. Downloads are off so that the check doesn't itself install the
// Python it looks for.
constexpr const char* kUvPythonCommand =
    "uv run --no-project --managed-python --no-python-downloads python -c "
    "'import sys; print(sys.version.split()[0]); print(sys.executable)' 2>&1";
constexpr std::string_view kUvManagedPythonFolder = "/uv/python/";
constexpr const char* kProbePrefix = "verify-probe-";
constexpr std::size_t kExcerptLines = 8;
constexpr std::size_t kExcerptCharacters = 600;

constexpr const char* kUvLine = "uv is available in a new terminal window";
constexpr const char* kPythonLine = "Python is installed and managed by uv";
constexpr const char* kProjectLine = "A project can be created";
constexpr const char* kPackageLine = "A package installs and imports";

using Step = PythonVerifier::Step;
using StepID = PythonVerifier::StepID;
using Verdict = PythonVerifier::Verdict;

// Has no exit code, which sets a step whose command was not run apart from one that ran and
// failed.
Step failedStep(StepID id, const char* line, std::string output = {}) {
    return {id, Verdict::failed, line, std::move(output), std::nullopt};
}

Step ranStep(StepID id, const char* line, const MarkedShellOutput& run) {
    return {id, run.exitCode == 0 ? Verdict::passed : Verdict::failed, line, run.body,
            run.exitCode};
}

std::vector<std::string> rawIDs(const std::vector<Step>& steps, Verdict verdict) {
    std::vector<std::string> ids;
    for (const auto& step : steps)
        if (step.verdict == verdict)
            ids.emplace_back(rawValue(step.id));
    return ids;
}

} // namespace

PythonVerifier::BaseTier PythonVerifier::baseTier(const ShellRunner& shell) {
    const auto uv = runMarkedLoginShellCommand(shell, kUvVersionCommand);
    BaseTier tier;
    tier.uvExitCode = uv.exitCode;
    tier.uvOutput = uv.body;
    // Success without any text counts as failure too. uvVersionOutput then stays empty, which is
    // the sign check goes by, while the output and exit code are already kept for its report.
    if (uv.exitCode != 0 || uv.body.empty())
        return tier;

    const auto py = runMarkedLoginShellCommand(shell, kUvPythonCommand);
    const auto pyLines = lines(py.body);
    tier.uvVersionOutput = uv.body;
    if (pyLines.size() >= 2) {
        tier.executablePath = pyLines[1];
        // The path is recorded even when it is refused. The version is set only for a clean exit
        // and a path under /uv/python/, so a Python from /usr/bin leaves it empty.
        if (py.exitCode == 0 && isUvManagedPython(pyLines[1]))
            tier.pythonVersion = pyLines[0];
    }
    tier.pythonOutput = py.body;
    tier.pythonExitCode = py.exitCode;
    return tier;
}

bool PythonVerifier::isUvManagedPython(std::string_view executablePath) {
    return contains(executablePath, kUvManagedPythonFolder);
}

PythonVerifier::Run PythonVerifier::check(const ShellRunner& shell, FileSystemOperating& fs,
                                          const std::string& cacheDirName) {
    Run run;
    const auto base = baseTier(shell);
    // Without uv nothing else can run, so no folder is made. The three other steps are still
    // added, as every way out of check returns four steps in the same order.
    if (!base.uvVersionOutput) {
        run.steps = {
            {StepID::uvResolves, Verdict::failed, kUvLine, base.uvOutput, base.uvExitCode},
            failedStep(StepID::pythonRuns, kPythonLine),
            failedStep(StepID::projectCreated, kProjectLine),
            failedStep(StepID::packageInstalls, kPackageLine),
        };
        return run;
    }
    run.steps.push_back({StepID::uvResolves, Verdict::passed,
                         std::string(kUvLine) + " (" + firstLine(*base.uvVersionOutput) + ")",
                         base.uvOutput, base.uvExitCode});
    run.pythonVersion = base.pythonVersion;
    // A failure here doesn't end the check; the project steps still run and report for themselves.
    run.steps.push_back({StepID::pythonRuns, base.pythonVersion ? Verdict::passed : Verdict::failed,
                         base.pythonVersion
                             ? "Python " + *base.pythonVersion + " is installed and managed by uv"
                             : std::string(kPythonLine),
                         base.pythonOutput, base.pythonExitCode});

    std::filesystem::path folder;
    try {
        folder = probeFolder(fs, cacheDirName);
    } catch (const std::exception& error) {
        // The reason goes with the project step, whose folder could not be made; the package step
        // gets no output of its own.
        run.steps.push_back(failedStep(StepID::projectCreated, kProjectLine, error.what()));
        run.steps.push_back(failedStep(StepID::packageInstalls, kPackageLine));
        return run;
    }

    // Each command has to enter the folder itself, since the cd of one shell run doesn't carry
    // over to the next. With && uv doesn't run, and so writes nothing elsewhere, if cd fails.
    const std::string inFolder = "cd " + shellQuoted(folder.string()) + " && ";
    const auto init =
        runMarkedLoginShellCommand(shell, inFolder + "uv init --no-workspace --vcs none 2>&1");
    run.steps.push_back(ranStep(StepID::projectCreated, kProjectLine, init));
    if (init.exitCode != 0) {
        run.steps.push_back(failedStep(StepID::packageInstalls, kPackageLine));
    } else {
        const auto add = runMarkedLoginShellCommand(shell, inFolder + "uv add cowsay==6.1 2>&1");
        // A failed download says little about the installation, so output that looks like a
        // network fault gives cannotDetermine, which engineOutcome doesn't count as blocked.
        if (add.exitCode != 0) {
            run.steps.push_back(
                {StepID::packageInstalls,
                 looksLikeNetworkFailure(add.body) ? Verdict::cannotDetermine : Verdict::failed,
                 kPackageLine, add.body, add.exitCode});
        } else {
            // Adding the package shows only that it was fetched and recorded; the import shows
            // that the project's Python can load it.
            const auto import = runMarkedLoginShellCommand(
                shell, inFolder + "uv run python -c 'import cowsay' 2>&1");
            run.steps.push_back(ranStep(StepID::packageInstalls, kPackageLine, import));
        }
    }

    // Reached after failed uv commands as well as passed ones. An error on removal is noted in the
    // run and leaves the verdicts as they are.
    try {
        fs.removeItem(folder);
        run.probeRemoved = true;
    } catch (const std::exception& error) {
        run.removalError = error.what();
    }
    return run;
}

std::filesystem::path PythonVerifier::probeFolder(FileSystemOperating& fs,
                                                  const std::string& cacheDirName) {
    std::filesystem::path caches;
    try {
        caches = fs.urlForDirectory(SearchPathDirectory::caches, SearchPathDomain::user,
                                    std::nullopt, true);
    } catch (const std::exception&) {
        // If the system's lookup throws, the usual place under the home folder serves instead.
        // Errors from the createDirectory calls below are not caught here and reach check.
        caches = fs.homeDirectory() / "Library" / "Caches";
    }
    const auto parent = caches / cacheDirName;
    fs.createDirectory(parent, true);
    // A new UUID for each run keeps two runs out of each other's project and lets check remove its
    // folder without touching the parent.
    const auto folder = parent / (kProbePrefix + makeUUIDString());
    fs.createDirectory(folder, false);
    return folder;
}

std::string PythonVerifier::shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and the quote reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> PythonVerifier::lines(std::string_view text) {
    return splitLines(text);
}

std::string PythonVerifier::firstLine(std::string_view text) {
    const auto all = lines(text);
    // The fallback avoids calling front() on an empty list.
    return all.empty() ? std::string(text) : all.front();
}

std::optional<std::string> PythonVerifier::outputExcerpt(std::string_view output,
                                                         std::string_view userName) {
    const auto all = lines(output);
    if (all.empty())
        return std::nullopt;
    // Keeps the end of the output: of twelve lines, the fifth to the twelfth. The size test
    // prevents stepping back past the beginning.
    const auto first = all.size() > kExcerptLines ? all.end() - kExcerptLines : all.begin();
    const std::vector<std::string> last(first, all.end());
    // Redaction comes before the cut, because a name cut in half would no longer match.
    return truncatedWithEllipsis(redactPrivateText(joined(last, "\n"), userName),
                                 kExcerptCharacters);
}

bool PythonVerifier::looksLikeNetworkFailure(std::string_view output) {
    static constexpr std::array<std::string_view, 13> signs{"failed to fetch",
                                                            "network",
                                                            "temporary failure in name resolution",
                                                            "could not resolve host",
                                                            "connection refused",
                                                            "connection reset",
                                                            "operation timed out",
                                                            "timed out",
                                                            "offline",
                                                            "dns error",
                                                            "no route to host",
                                                            "certificate",
                                                            "tls"};
    // The signs are written in lower case, so "Could not resolve host" matches only after this; a
    // new sign must be in lower case too.
    const auto lower = lowercased(output);
    return std::any_of(signs.begin(), signs.end(),
                       [&](std::string_view sign) { return contains(lower, sign); });
}

std::string PythonVerifier::engineOutcome(const std::vector<Step>& steps) {
    // One failed step outweighs everything else, even a Python that passed.
    if (std::any_of(steps.begin(), steps.end(),
                    [](const Step& step) { return step.verdict == Verdict::failed; }))
        return "blocked";
    const auto python = std::find_if(
        steps.begin(), steps.end(), [](const Step& step) { return step.id == StepID::pythonRuns; });
    // If the package step is undetermined and Python passed, the outcome is "likely_resolved"; an
    // empty list of steps gives "unknown".
    return python != steps.end() && python->verdict == Verdict::passed ? "likely_resolved"
                                                                       : "unknown";
}

std::vector<std::string> PythonVerifier::failedStepIDs(const std::vector<Step>& steps) {
    return rawIDs(steps, Verdict::failed);
}

std::vector<std::string> PythonVerifier::undeterminedStepIDs(const std::vector<Step>& steps) {
    return rawIDs(steps, Verdict::cannotDetermine);
}

std::optional<PythonVerifier::Step>
PythonVerifier::firstFailedStep(const std::vector<Step>& steps) {
    // Steps are in the order of their dependence, so the first failure is the one nearest the
    // cause; later ones may just follow from it.
    const auto found = std::find_if(steps.begin(), steps.end(), [](const Step& step) {
        return step.verdict == Verdict::failed;
    });
    if (found == steps.end())
        return std::nullopt;
    return *found;
}

} // namespace qrvn
