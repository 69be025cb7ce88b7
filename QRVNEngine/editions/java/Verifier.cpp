/*
 * Asks two login shells for the Java version and for JAVA_HOME, running both queries concurrently
 * through one ProcessRunning, and pairs the answers. A missing result or a caught exception
 * becomes a plain value, so one failed query does not discard the other's answer.
 */
#include "editions/java/Verifier.h"

#include "support/Concurrently.h"
#include "support/Text.h"

#include <exception>
#include <iostream>

namespace qrvn {

namespace {

Verifier::JavaVersionOutput javaVersion(ProcessRunning& process) {
    try {
        // java -version writes to standard error, hence the 2>&1: only standardOutput is read
        // below.
        const auto result = process.runWithTimeLimit(
            "/bin/zsh", {"-lc", std::string(kOutputMarkerPrefix) + "java -version 2>&1"},
            std::nullopt, kLoginShellTimeLimit);
        if (!result)
            return {"", -1};
        return {textAfterMarker(result->standardOutput), result->exitCode};
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
        return {"", -1};
    }
}

// The value after the marker on the last line that carries it; start-up files may print
// around it.
std::optional<std::string> javaHome(ProcessRunning& process) {
    std::string output;
    try {
        const auto result = process.runWithTimeLimit(
            "/bin/zsh", {"-lc", "echo " + std::string(kJavaHomeMarker) + "$JAVA_HOME"},
            std::nullopt, kLoginShellTimeLimit);
        if (!result)
            return std::nullopt;
        output = result->standardOutput;
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
        return std::nullopt;
    }
    const auto lines = splitLines(output);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto at = line->find(kJavaHomeMarker);
        if (at == std::string::npos)
            continue;
        // The last marked line decides, even when blank; earlier ones are not tried.
        // "__BKW_VERIFY_JAVA_HOME__:/opt/jdk " gives "/opt/jdk".
        std::string value = trimmedSpacesAndTabs(line->substr(at + kJavaHomeMarker.size()));
        if (value.empty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

std::pair<Verifier::JavaVersionOutput, std::optional<std::string>> Verifier::run() const {
    // shell.process must be set, and it has to accept two overlapping calls.
    ProcessRunning& process = *shell.process;
    auto [version, home] =
        concurrently([&] { return javaVersion(process); }, [&] { return javaHome(process); });
    return {std::move(version), std::move(home)};
}

} // namespace qrvn
