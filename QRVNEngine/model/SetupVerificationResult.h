/*
 * Carries a verdict, its raw output and optional structured findings as one value that compares
 * field by field. No constructor checks that `passed` agrees with failedChecks or errorText, so
 * the code that fills the result must keep them consistent.
 */
#pragma once
// What an edition's final verification returns after the stages ran.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

struct SetupVerificationResult {
    std::string rawOutput;
    bool passed = false;
    // Absent differs from 0: a result can say that it has no exit code.
    std::optional<std::int32_t> exitCode;
    std::optional<std::string> engineOutcome;
    std::vector<std::string> verifiedItems;
    std::map<std::string, std::string> details;
    std::vector<std::string> failedChecks;
    std::optional<std::string> errorText;
    std::vector<std::string> messageLines;

    // Leaves `passed` false, so a result that nobody filled in reads as a failure.
    SetupVerificationResult() = default;
    // The raw output and verdict alone; everything else absent or empty.
    SetupVerificationResult(std::string rawOutput, bool passed)
        : rawOutput(std::move(rawOutput)), passed(passed) {}
    // Inside each initialiser's parentheses the name means the parameter, not the member.
    SetupVerificationResult(
        std::string rawOutput, bool passed, std::optional<std::int32_t> exitCode,
        std::optional<std::string> engineOutcome, std::vector<std::string> verifiedItems,
        std::map<std::string, std::string> details, std::vector<std::string> failedChecks,
        std::optional<std::string> errorText, std::vector<std::string> messageLines)
        : rawOutput(std::move(rawOutput)), passed(passed), exitCode(exitCode),
          engineOutcome(std::move(engineOutcome)), verifiedItems(std::move(verifiedItems)),
          details(std::move(details)), failedChecks(std::move(failedChecks)),
          errorText(std::move(errorText)), messageLines(std::move(messageLines)) {}

    bool operator==(const SetupVerificationResult&) const = default;
};

} // namespace qrvn
