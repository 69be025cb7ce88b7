#pragma once
// The Java editions' extra telemetry properties: the Java facts of the diagnosis event and the
// Java version of the verification events. Pure functions; safe from any thread.

#include "model/SetupVerificationResult.h"
#include "probing/SystemProfile.h"
#include "telemetry/JSONValue.h"

#include <optional>
#include <string_view>

namespace qrvn {

// The Java diagnosis of the profile's Java picture and what it rests on:
// - "diagnosis": the diagnosis code ("D1_NoJDK", "D2_HomeUnset", "D3_LegacyOnly",
//   "D4_ModernHomeSet", "unknown", "no_errors_found");
// - "java_major_version": the first installed JDK's major version, 0 when there is none or it
//   cannot be read;
// - "discovered_jdks": one object per installed JDK, in the profile's order, with "path",
//   "major_version" (integer or null) and "vendor" (null when empty);
// - "current_java_home": JAVA_HOME in a fresh login shell, null when unset or empty.
// Paths show the home folder of `userName` as "/Users/~/". Empty without a profile.
JSONProperties javaDiagnosisPayloadExtras(const std::optional<SystemProfile>& profile,
                                          std::string_view userName);
// As above, for the account that runs the application.
JSONProperties javaDiagnosisPayloadExtras(const std::optional<SystemProfile>& profile);

// The Java version that the verification saw: "java_version_excerpt", the first line of the
// result's output that reads `version "` (else its first line), scrubbed of private details,
// at most 200 characters (`TelemetryEvents::javaVersionExcerpt`); and
// "java_major_version", the major version stated in that excerpt, or null.
JSONProperties javaVerifyPayloadExtras(const SetupVerificationResult& result,
                                       const std::optional<SystemProfile>& profile);

} // namespace qrvn
