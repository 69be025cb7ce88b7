#include "probing/Probes.h"

#include "probing/JavaHomeListing.h"
#include "probing/JdkReleaseFileReader.h"
#include "services/ShellRunner.h"
#include "support/Concurrently.h"
#include "support/Text.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

namespace {

constexpr std::string_view jvmFolder = "/Library/Java/JavaVirtualMachines";
constexpr std::string_view javaHomeMarker = "__BKW_JAVA_HOME__:";

// What `which java` printed, when it succeeded with something to say.
std::optional<std::string> whichJava(ProcessRunning& process) {
    const auto result = runProbeProgram(process, "/usr/bin/which", {"java"});
    if (!result || result->exitCode != 0)
        return std::nullopt;
    auto text = trimmed(result->standardOutput);
    if (text.empty())
        return std::nullopt;
    return text;
}

// The system's JDK list, read from standard error whatever the exit status.
std::vector<JDKInfo> javaHomeListing(ProcessRunning& process) {
    const auto result = runProbeProgram(process, "/usr/libexec/java_home", {"-V"});
    if (!result)
        return {};
    return parseJavaHomeListing(result->standardError);
}

// The raw entry names of the system JDK folder; empty when it cannot be listed.
std::vector<std::string> jvmDirectoryEntries(const FileSystemOperating& fs) {
    try {
        return fs.contentsOfDirectory(std::string(jvmFolder));
    } catch (const std::exception&) {
        return {};
    }
}

// JAVA_HOME from the last marker line that a login shell printed; nothing when that line's
// value is blank.
std::optional<std::string> javaHomeInLoginShell(ProcessRunning& process) {
    const auto result =
        runInLoginShell(process, "echo " + std::string(javaHomeMarker) + "$JAVA_HOME");
    if (!result)
        return std::nullopt;
    const auto lines = splitLines(result->standardOutput);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto marker = line->find(javaHomeMarker);
        if (marker == std::string::npos)
            continue;
        auto value =
            trimmedSpacesAndTabs(std::string_view(*line).substr(marker + javaHomeMarker.size()));
        if (value.empty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

ProbeBundle Probes::javaState() const {
    ProcessRunning& process = *shell.process;
    const JdkReleaseFileReader reader{fs};

    // The folder reading waits only for the system list and the folder entries.
    auto [which, javaHome, jdks] = concurrently(
        [&] { return whichJava(process); }, [&] { return javaHomeInLoginShell(process); },
        [&] {
            auto [listing, entries] = concurrently([&] { return javaHomeListing(process); },
                                                   [&] { return jvmDirectoryEntries(*fs); });
            auto extra = reader.installedJDKs(entries, listing);
            listing.insert(listing.end(), std::make_move_iterator(extra.begin()),
                           std::make_move_iterator(extra.end()));
            return std::pair(std::move(listing), std::move(entries));
        });

    ProbeBundle bundle;
    bundle.whichJava = std::move(which);
    bundle.installedJDKs = std::move(jdks.first);
    bundle.jvmDirContents = std::move(jdks.second);
    bundle.javaHomeInActiveShell = std::move(javaHome);
    return bundle;
}

} // namespace qrvn
