/*
 * Turns the Java facts of a system profile, and the output of a verification run, into JSON
 * properties for telemetry. The diagnosis path works out the diagnosis from the profile on each
 * call, lists the JDKs and masks the user's home folder in paths before they enter the payload.
 * The verification path cuts an excerpt first and reads the version from it, so the two values it
 * reports rest on the same text.
 */
#include "editions/java/JavaPayloadExtras.h"

#include "probing/JavaMajorVersion.h"
#include "probing/JavaProfile.h"
#include "services/PrivacyScrubber.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <string>
#include <variant>

namespace qrvn {

namespace {

// std::visit needs a call operator for each alternative of the variant, so a new diagnosis case
// does not compile until it has a code here. The strings are reported values: rewording one splits
// the data between the old and the new code.
std::string diagnosisCode(const Diagnosis& diagnosis) {
    struct Code {
        std::string operator()(const Diagnosis::D1_NoJDKCase&) const { return "D1_NoJDK"; }
        std::string operator()(const Diagnosis::D2_HomeUnsetCase&) const { return "D2_HomeUnset"; }
        std::string operator()(const Diagnosis::D3_LegacyOnlyCase&) const {
            return "D3_LegacyOnly";
        }
        std::string operator()(const Diagnosis::D4_ModernHomeSetCase&) const {
            return "D4_ModernHomeSet";
        }
        std::string operator()(const Diagnosis::UnknownCase&) const { return "unknown"; }
        std::string operator()(const Diagnosis::NoErrorsFoundCase&) const {
            return "no_errors_found";
        }
    };
    return std::visit(Code{}, diagnosis.value);
}

// Every "/Users/<name>/" becomes "/Users/~/"; nothing changes without a name.
std::string maskedHome(std::string text, std::string_view userName) {
    if (userName.empty())
        return text;
    const std::string home = "/Users/" + std::string(userName) + "/";
    const std::string mask = "/Users/~/";
    // The search resumes after the inserted mask, so replaced text is not scanned again. That also
    // ends the loop for the user name "~", where the mask equals the text searched for. With
    // "ann", "/Users/ann/jdk" becomes "/Users/~/jdk", while "/Users/anna/jdk" stays as it is,
    // because the slash after the name must match too.
    for (auto at = text.find(home); at != std::string::npos; at = text.find(home, at + mask.size()))
        text.replace(at, home.size(), mask);
    return text;
}

// Null keeps an unreadable version apart from a real number.
JSONValue integerOrNull(const std::optional<std::int64_t>& number) {
    return number ? JSONValue::integer(*number) : JSONValue::null();
}

JSONValue jdkEntry(const JDKInfo& jdk, std::string_view userName) {
    return JSONValue::object({
        {"path", JSONValue::string(maskedHome(jdk.path.string(), userName))},
        {"major_version", integerOrNull(javaMajorVersionOfBareVersion(jdk.version))},
        {"vendor", jdk.vendor.empty() ? JSONValue::null() : JSONValue::string(jdk.vendor)},
    });
}

} // namespace

JSONProperties javaDiagnosisPayloadExtras(const std::optional<SystemProfile>& profile,
                                          std::string_view userName) {
    if (!profile)
        return {};
    const ProbeBundle& java = profile->javaState;
    const Diagnosis diagnosis = JavaProfile().diagnose(java);

    // Only the first JDK counts here, and 0 covers both an empty list and an unreadable version;
    // the entries in discovered_jdks use null for the latter.
    std::int64_t majorVersion = 0;
    if (!java.installedJDKs.empty())
        majorVersion =
            javaMajorVersionOfBareVersion(java.installedJDKs.front().version).value_or(0);

    std::vector<JSONValue> jdks;
    for (const auto& jdk : java.installedJDKs)
        jdks.push_back(jdkEntry(jdk, userName));

    JSONValue javaHome = JSONValue::null();
    if (java.javaHomeInActiveShell && !java.javaHomeInActiveShell->empty())
        javaHome = JSONValue::string(maskedHome(*java.javaHomeInActiveShell, userName));

    return {
        {"diagnosis", JSONValue::string(diagnosisCode(diagnosis))},
        {"java_major_version", JSONValue::integer(majorVersion)},
        {"discovered_jdks", JSONValue::array(std::move(jdks))},
        {"current_java_home", std::move(javaHome)},
    };
}

// Supplies the running account's name; the two-argument form gives the same result for whatever
// name it is handed, without looking one up.
JSONProperties javaDiagnosisPayloadExtras(const std::optional<SystemProfile>& profile) {
    return javaDiagnosisPayloadExtras(profile, runningUserName());
}

JSONProperties javaVerifyPayloadExtras(const SetupVerificationResult& result,
                                       const std::optional<SystemProfile>& /*profile*/) {
    // The major version is parsed from this scrubbed excerpt and not from the full output, so a
    // version that appears only outside the excerpt is not reported.
    const std::string excerpt = TelemetryEvents::javaVersionExcerpt(result.rawOutput);
    return {
        {"java_version_excerpt", JSONValue::string(excerpt)},
        {"java_major_version", integerOrNull(javaMajorVersion(excerpt))},
    };
}

} // namespace qrvn
