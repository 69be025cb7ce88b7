/*
 * Asks a shell for Java's version and JAVA_HOME, decides pass or fail from the two, and fills in a
 * result that lists what was found on a pass. The decision sits in javaVersionPasses, a function
 * without shell access, so the rule can be applied to output already in hand.
 */
#include "editions/java/JavaSetupVerifier.h"

#include "support/Text.h"

namespace qrvn {

namespace {

// Lower-casing first makes the match ignore case: exit code 0 with "OpenJDK Version" counts as
// running, while the same text with exit code 1 does not.
bool javaRuns(const Verifier::JavaVersionOutput& version) {
    return version.exitCode == 0 && contains(lowercased(version.merged), "version");
}

} // namespace

bool javaVersionPasses(bool javaHomeRequired, const Verifier::JavaVersionOutput& version,
                       const std::optional<std::string>& javaHome) {
    if (!javaRuns(version))
        return false;
    return !javaHomeRequired || (javaHome && !javaHome->empty());
}

SetupVerificationResult
JavaSetupVerifier::verify(const std::optional<SystemProfile>& profile, const ShellRunner& shell,
                          const std::shared_ptr<FileSystemOperating>& /*fs*/) const {
    const auto [version, javaHome] = Verifier{shell}.run();
    // Without a profile JAVA_HOME is required, the stricter choice; only a profile that reports
    // hasVarnock() lifts the requirement.
    const bool javaHomeRequired = !profile || !profile->hasVarnock();

    SetupVerificationResult result;
    result.rawOutput = version.merged;
    result.exitCode = version.exitCode;
    result.passed = javaVersionPasses(javaHomeRequired, version, javaHome);
    if (result.passed) {
        result.engineOutcome = "likely_resolved";
        const auto lines = splitLines(version.merged);
        // front() on an empty list would be undefined, hence the check. A first line of only
        // spaces and tabs is left out of the verified items.
        if (!lines.empty())
            if (std::string first = trimmedSpacesAndTabs(lines.front()); !first.empty())
                result.verifiedItems.push_back(std::move(first));
        if (javaHome) {
            result.verifiedItems.push_back("JAVA_HOME set to " + *javaHome);
            result.details["java_home"] = *javaHome;
        }
    } else {
        result.engineOutcome = "blocked";
        if (!javaRuns(version))
            result.failedChecks.push_back("java");
        if (!javaHome)
            result.failedChecks.push_back("java_home");
    }
    return result;
}

} // namespace qrvn
