/*
 * Sorts a probe bundle into one diagnosis by falling through ever narrower cases: no JDK found,
 * none modern, JAVA_HOME naming a modern one, and otherwise a modern JDK that JAVA_HOME does not
 * name. Versions are compared by major number only, parsed afresh from each JDK's version text.
 */
#include "probing/JavaProfile.h"

#include "probing/JavaMajorVersion.h"
#include "support/Text.h"

#include <cstdint>
#include <vector>

namespace qrvn {

namespace {

constexpr std::int64_t modernMajorVersion = 21;

// Parsed versions are never negative, so -1 ranks an unreadable version below every readable one.
std::int64_t majorOrMinusOne(const JDKInfo& jdk) {
    return javaMajorVersionOfBareVersion(jdk.version).value_or(-1);
}

// The entry with the greatest major version; the earlier one on a tie.
const JDKInfo& newest(const std::vector<JDKInfo>& jdks) {
    const JDKInfo* best = &jdks.front();
    for (const auto& jdk : jdks)
        if (majorOrMinusOne(jdk) > majorOrMinusOne(*best))
            best = &jdk;
    return *best;
}

// The path of a file URL: without trailing slashes, except for the root itself.
std::string filePath(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

Diagnosis JavaProfile::diagnose(const ProbeBundle& bundle) const {
    if (bundle.installedJDKs.empty()) {
        if (bundle.jvmDirContents.empty())
            return Diagnosis::D1_NoJDK();
        return Diagnosis::unknown("JavaVirtualMachines directory has entries (" +
                                  joined(bundle.jvmDirContents, ", ") +
                                  ") but /usr/libexec/java_home couldn't parse any JDKs — "
                                  "possible malformed install.");
    }

    std::vector<JDKInfo> modern;
    for (const auto& jdk : bundle.installedJDKs) {
        const auto major = javaMajorVersionOfBareVersion(jdk.version);
        // A JDK whose version cannot be read is not counted as modern, so a list of only such JDKs
        // ends as legacy.
        if (major && *major >= modernMajorVersion)
            modern.push_back(jdk);
    }
    if (modern.empty())
        return Diagnosis::D3_LegacyOnly(newest(bundle.installedJDKs));

    if (bundle.javaHomeInActiveShell)
        for (const auto& jdk : modern)
            if (filePath(jdk.path) == *bundle.javaHomeInActiveShell)
                return Diagnosis::D4_ModernHomeSet(jdk);
    // Reached both when JAVA_HOME is absent and when it names something other than a listed modern
    // JDK.
    return Diagnosis::D2_HomeUnset(newest(modern));
}

} // namespace qrvn
