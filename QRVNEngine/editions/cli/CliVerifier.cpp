/*
 * Runs two shell commands in turn and folds their output into one verification result. The tools
 * check comes first and its failure ends the run, so a failed result names just the first check
 * that did not answer. A pass carries Git's output and exit status, with Git's version line as an
 * extra verified item.
 */
#include "editions/cli/CliVerifier.h"

#include "support/Text.h"

namespace qrvn {

namespace {

// Exit status 0 is not enough: output of nothing but white space also counts as no answer.
bool answered(const ShellRunner::Output& run) {
    return run.status == 0 && !trimmed(run.text).empty();
}

SetupVerificationResult failure(const ShellRunner::Output& run, const char* check) {
    SetupVerificationResult result;
    result.rawOutput = run.text;
    result.passed = false;
    result.exitCode = run.status;
    result.engineOutcome = "blocked";
    result.failedChecks = {check};
    return result;
}

} // namespace

std::string CliVerifier::versionLine(const std::string& gitOutput) {
    for (const std::string& line : splitLines(gitOutput)) {
        std::string candidate = trimmed(line);
        if (!candidate.empty())
            return candidate;
    }
    return {};
}

SetupVerificationResult
CliVerifier::verify(const std::optional<SystemProfile>& /*profile*/, const ShellRunner& shell,
                    const std::shared_ptr<FileSystemOperating>& /*fs*/) const {
    const ShellRunner::Output tools = shell.run(kToolsCommand);
    if (!answered(tools))
        return failure(tools, "clt");
    // Reached only with the tools selected; without them, the git stub in macOS would put up an
    // install prompt.
    const ShellRunner::Output git = shell.run(kGitCommand);
    if (!answered(git))
        return failure(git, "git");

    SetupVerificationResult result;
    result.rawOutput = git.text;
    result.passed = true;
    result.exitCode = git.status;
    result.engineOutcome = "likely_resolved";
    result.verifiedItems = {"Command Line Tools installed"};
    if (std::string line = versionLine(git.text); !line.empty())
        result.verifiedItems.push_back(std::move(line));
    return result;
}

} // namespace qrvn
