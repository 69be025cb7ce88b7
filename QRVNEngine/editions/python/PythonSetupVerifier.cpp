/*
 * Runs the Python check and turns its list of steps into one SetupVerificationResult. verify()
 * gathers what depends on the machine, namely the shell, the file system, the cache folder name
 * and the user name, and hands the finished run to result(), which derives everything else from
 * its two arguments.
 */
#include "editions/python/PythonSetupVerifier.h"

#include "model/ProductConfig.h"
#include "services/PrivacyScrubber.h"
#include "support/Text.h"

namespace qrvn {

SetupVerificationResult
PythonSetupVerifier::verify(const std::optional<SystemProfile>&, const ShellRunner& shell,
                            const std::shared_ptr<FileSystemOperating>& fs) const {
    return result(PythonVerifier::check(shell, *fs, ProductConfig::current().cacheDirName),
                  runningUserName());
}

SetupVerificationResult PythonSetupVerifier::result(const PythonVerifier::Run& run,
                                                    const std::string& userName) {
    using Verdict = PythonVerifier::Verdict;
    SetupVerificationResult result;
    std::vector<std::string> outputs;
    for (const auto& step : run.steps) {
        // Steps without output are left out, so the joined text has no blank lines standing in for
        // them.
        if (!step.output.empty())
            outputs.push_back(step.output);
        if (step.verdict == Verdict::passed)
            result.verifiedItems.push_back(step.line);
    }
    result.rawOutput = joined(outputs, "\n");
    // The first failed step alone decides `passed` and supplies the exit code and the excerpt;
    // without one, both keep their defaults.
    const auto failed = PythonVerifier::firstFailedStep(run.steps);
    result.passed = !failed.has_value();
    if (failed) {
        result.exitCode = failed->exitCode;
        result.errorText = PythonVerifier::outputExcerpt(failed->output, userName);
    }
    result.engineOutcome = PythonVerifier::engineOutcome(run.steps);
    if (run.pythonVersion)
        result.details["python_version"] = *run.pythonVersion;
    // This key is present after each run, as text because the details hold strings. The other
    // details appear only when there is a value, so readers must allow for their absence.
    result.details["probe_removed"] = run.probeRemoved ? "true" : "false";
    if (run.removalError)
        result.details["probe_removal_error"] = *run.removalError;
    const auto undetermined = PythonVerifier::undeterminedStepIDs(run.steps);
    if (!undetermined.empty())
        result.details["undetermined_checks"] = joined(undetermined, ",");
    result.failedChecks = PythonVerifier::failedStepIDs(run.steps);
    return result;
}

} // namespace qrvn
