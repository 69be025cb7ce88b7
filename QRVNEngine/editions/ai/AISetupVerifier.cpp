/*
 * Turns what is found on disk into the edition's pass or fail verdict. verify gathers the findings
 * and result judges them, so the verdict can be worked out from plain values alone. The details
 * written here are read back by aiOutcomeOpenableApps to choose app buttons.
 */
#include "editions/ai/AISetupVerifier.h"
#include "support/Text.h"

#include "configuration/AIAgentProbes.h"

namespace qrvn {

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

SetupVerificationResult AISetupVerifier::result(const Findings& found) {
    std::vector<std::string> lines;
    if (found.claudeApp)
        lines.emplace_back("Claude Desktop installed");
    if (found.chatgptApp)
        lines.emplace_back("ChatGPT installed");
    // Added only when the app wasn't found, so each assistant gives at most one line.
    if (found.claude && !found.claudeApp)
        lines.emplace_back("Claude Code installed");
    if (found.codex && !found.chatgptApp)
        lines.emplace_back("Codex installed");

    // Only these two flags decide. An app flag set without its assistant flag adds a line but
    // doesn't pass, so findings made by hand should set both.
    const bool passed = found.claude || found.codex;
    SetupVerificationResult result;
    result.passed = passed;
    result.engineOutcome = passed ? "likely_resolved" : "blocked";
    result.details = {{"desktop_present", flag(found.claudeApp)},
                      {"chatgpt_present", flag(found.chatgptApp)}};
    if (passed) {
        // Must come before the move below, which empties the lines.
        result.rawOutput = joined(lines, "\n");
        result.verifiedItems = std::move(lines);
    } else {
        result.failedChecks = {"ai_assistant"};
    }
    return result;
}

SetupVerificationResult
AISetupVerifier::verify(const std::optional<SystemProfile>& /*profile*/,
                        const ShellRunner& /*shell*/,
                        const std::shared_ptr<FileSystemOperating>& fs) const {
    Findings found;
    if (fs) {
        const AIAssistants assistants = detectAIAssistants(*fs);
        const auto home = fs->homeDirectory();
        found.claude = assistants.claude;
        found.codex = assistants.codex;
        found.claudeApp = applicationInstalled(*fs, "Claude.app", home);
        found.chatgptApp = applicationInstalled(*fs, "ChatGPT.app", home);
    }
    return result(found);
}

} // namespace qrvn
