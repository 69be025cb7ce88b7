/*
 * Decides whether Claude is usable on this Mac. `verify` looks for the desktop app, passes that
 * answer through `observe`, which runs the command, and `result` turns the observation into a
 * verdict. Only the first two touch the Mac, so verdicts can be worked out from a hand-made
 * observation.
 */
#include "editions/claude/ClaudeSetupVerifier.h"

#include "probing/SystemProfiler.h"
#include "services/LiveAccountRecord.h"
#include "support/Text.h"

namespace qrvn {

namespace {

bool isWordBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

ClaudeVerifier::Observation ClaudeVerifier::observe(bool desktopPresent) const {
    const ShellRunner::Output run = shell.run(kCommand);
    return {run.text, run.status, desktopPresent};
}

bool ClaudeVerifier::cliWorks(const Observation& observation) {
    return observation.exitCode == 0 && !trimmed(observation.output).empty();
}

// "2.1.3 (Claude Code)" gives "2.1.3"; "v2.1" gives none. Blank output leaves `end` at 0, which is
// tested before `text[0]` is read.
std::optional<std::string> ClaudeVerifier::version(const std::string& output) {
    const std::string text = trimmed(output);
    std::size_t end = 0;
    while (end < text.size() && !isWordBreak(text[end]))
        ++end;
    if (end == 0 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return text.substr(0, end);
}

SetupVerificationResult ClaudeVerifier::result(const Observation& observation) {
    const bool works = cliWorks(observation);
    SetupVerificationResult result;
    result.rawOutput = observation.output;
    result.exitCode = observation.exitCode;
    // With the desktop app alone the check passes, yet the outcome stays "blocked" and no failed
    // check is listed.
    result.passed = works || observation.desktopPresent;
    result.engineOutcome = works ? "likely_resolved" : "blocked";
    if (works) {
        const auto found = version(observation.output);
        result.verifiedItems.push_back(found ? "Claude Code CLI installed \u2014 version " + *found
                                             : std::string("Claude Code CLI installed"));
    }
    if (observation.desktopPresent)
        result.verifiedItems.emplace_back("Claude Desktop installed");
    result.details["desktop_present"] = observation.desktopPresent ? "true" : "false";
    if (!result.passed)
        result.failedChecks = {"claude_cli"};
    return result;
}

SetupVerificationResult
ClaudeSetupVerifier::verify(const std::optional<SystemProfile>& /*profile*/,
                            const ShellRunner& shell,
                            const std::shared_ptr<FileSystemOperating>& fs) const {
    bool desktop = false;
    // Without a file system the app counts as absent, and the CLI alone decides.
    if (fs) {
        const SystemProfiler profiler{shell, fs, std::make_shared<LiveAccountRecord>()};
        desktop = profiler.appInstalled("Claude.app");
    }
    return ClaudeVerifier::result(ClaudeVerifier{shell}.observe(desktop));
}

} // namespace qrvn
