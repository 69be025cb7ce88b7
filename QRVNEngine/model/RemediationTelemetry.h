#pragma once
// The remedy events of telemetry/TelemetryEvents.h made from a `SetupRemediation`: its
// identifier ("remediation_id") and its telemetry category ("method"). The remedy catalogue
// sits a floor above telemetry, so these forms live here.

#include "model/SetupRemediation.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn::TelemetryEvents {

Built remediationApplied(const SetupRemediation& remediation,
                         std::optional<std::int64_t> attempt = std::nullopt);
void remediationCompleted(const SetupRemediation& remediation, std::int64_t exitCode,
                          std::optional<std::int64_t> durationMs = std::nullopt,
                          const JSONProperties& extras = {});
void remediationFailed(const SetupRemediation& remediation, std::int64_t exitCode,
                       const std::string& reason,
                       std::optional<std::int64_t> durationMs = std::nullopt,
                       const std::optional<std::string>& errorText = std::nullopt,
                       const std::optional<std::string>& errorHead = std::nullopt);

} // namespace qrvn::TelemetryEvents
