/*
 * Forwards remedy events to the forms that take plain strings, after reading the identifier, and
 * for the applied event also the category, from the remedy.
 */
#include "model/RemediationTelemetry.h"

namespace qrvn::TelemetryEvents {

Built remediationApplied(const SetupRemediation& remediation, std::optional<std::int64_t> attempt) {
    return remediationApplied(remediation.id(), remediation.category(), attempt);
}

void remediationCompleted(const SetupRemediation& remediation, std::int64_t exitCode,
                          std::optional<std::int64_t> durationMs, const JSONProperties& extras) {
    // Passing the id string instead of the remedy selects the string overload, so this does not
    // call itself.
    remediationCompleted(remediation.id(), exitCode, durationMs, extras);
}

void remediationFailed(const SetupRemediation& remediation, std::int64_t exitCode,
                       const std::string& reason, std::optional<std::int64_t> durationMs,
                       const std::optional<std::string>& errorText,
                       const std::optional<std::string>& errorHead) {
    remediationFailed(remediation.id(), exitCode, reason, durationMs, errorText, errorHead);
}

} // namespace qrvn::TelemetryEvents
