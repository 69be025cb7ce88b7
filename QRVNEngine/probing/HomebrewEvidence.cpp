/*
 * Gathers facts about a Homebrew installation from login-shell commands and from files. The brew
 * programs on disk are listed first, because later checks compare against the first of them; three
 * shell probes and a pair of file checks then run concurrently, and their results are copied into
 * one record. Running a command is kept apart from reading its text, so the parsing functions work
 * on plain strings without a shell. A shell that cannot start, or a path file that cannot be read,
 * becomes an empty, absent or false result.
 */
#include "probing/HomebrewEvidence.h"

#include "services/AppServices.h"
#include "services/FileAppendWriter.h"
#include "support/Concurrently.h"
#include "support/Text.h"

#include <exception>

namespace qrvn {

namespace {

// The full path bypasses a shell's own built-in or aliased `which`; -a lists every match on the
// PATH, not just the first.
constexpr std::string_view brewOnPathCommand = "/usr/bin/which -a brew";
// Standard error is merged in, so an error message from brew lands in the captured text as well.
constexpr std::string_view versionCommand = "brew --version 2>&1";
// The raw string leaves \n for printf to interpret. Both variables are arguments, not part of the
// format, so a percent sign in a PATH entry is printed as it stands.
constexpr std::string_view shellenvCommand =
    R"(printf 'HOMEBREW_PREFIX=%s\nPATH=%s\n' "$HOMEBREW_PREFIX" "$PATH")";
constexpr std::string_view prefixLinePrefix = "HOMEBREW_PREFIX=";
constexpr std::string_view pathLinePrefix = "PATH=";
constexpr std::string_view pathsDFile = "/etc/paths.d/homebrew";
constexpr std::string_view shellenvNeedle = "brew shellenv";

// The path without its last component, as the platform's path rule has it: trailing slashes
// are ignored, "/a" gives "/", and a name without a slash gives the empty text.
std::string deletingLastPathComponent(std::string_view path) {
    // Stopping at one character keeps the root "/" from being stripped to nothing.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    // "/opt/homebrew/bin/brew" gives "/opt/homebrew/bin", and a second call gives "/opt/homebrew".
    return std::string(path.substr(0, slash));
}

// The last line that starts with the prefix, without the prefix.
std::optional<std::string> lastValue(const std::vector<std::string>& lines,
                                     std::string_view prefix) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (hasPrefix(*line, prefix))
            return line->substr(prefix.size());
    return std::nullopt;
}

} // namespace

std::vector<std::string> existingPathsInWhichOutput(std::string_view output,
                                                    const std::optional<std::int32_t>& exitStatus,
                                                    const FileSystemOperating& fs) {
    std::vector<std::string> paths;
    if (!exitStatus || *exitStatus != 0)
        return paths;
    for (const auto& line : splitLines(output)) {
        // The `which` probe prints no output marker, so text from shell start-up files can be
        // mixed in; the leading slash and the existence test filter it out.
        auto candidate = trimmedSpacesAndTabs(line);
        if (hasPrefix(candidate, "/") && fs.fileExists(candidate))
            paths.push_back(std::move(candidate));
    }
    return paths;
}

std::optional<std::string> homebrewVersion(std::string_view output) {
    std::vector<std::string> words;
    std::string current;
    // For "Homebrew 4.2.0\n" the words are "Homebrew" and "4.2.0". Only a space or a line feed
    // separates words; a carriage return with line feed forms a single cluster and would stay
    // inside the word.
    for (auto& cluster : graphemeClusters(output)) {
        if (cluster == " " || cluster == "\n") {
            if (!current.empty())
                words.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it must be cleared before it
            // collects the next word. Runs of separators add no empty words.
            current.clear();
        } else {
            current += cluster;
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    if (words.size() >= 2 && words[0] == "Homebrew")
        return words[1];
    return std::nullopt;
}

std::vector<std::string> HomebrewEvidence::brewOnPath(ProcessRunning& process,
                                                      const FileSystemOperating& fs) {
    const auto result = runInLoginShell(process, brewOnPathCommand);
    if (!result)
        return {};
    return existingPathsInWhichOutput(result->standardOutput, result->exitCode, fs);
}

std::pair<std::optional<std::string>, std::int32_t>
HomebrewEvidence::brewVersionOutput(ProcessRunning& process) {
    // The marker is printed before brew runs, which lets the text from start-up files be cut off
    // in front of it.
    const auto result =
        runInLoginShell(process, std::string(kOutputMarkerPrefix) + std::string(versionCommand));
    if (!result)
        return {std::nullopt, -1};
    auto text = trimmed(textAfterMarker(result->standardOutput));
    if (text.empty())
        return {std::nullopt, result->exitCode};
    // Text is returned even after a failed run, so callers need the exit status to tell a version
    // from an error message.
    return {std::move(text), result->exitCode};
}

HomebrewEvidence::ShellenvReading
HomebrewEvidence::readShellenv(ProcessRunning& process,
                               const std::optional<std::string>& brewPath) {
    const auto result =
        runInLoginShell(process, std::string(kOutputMarkerPrefix) + std::string(shellenvCommand));
    // Without the marker, start-up output could not be told from the answer, so the reading is
    // discarded instead of parsed.
    if (!result || result->exitCode != 0 || !contains(result->standardOutput, kOutputMarker))
        return {PrefixVariable::notRead(), false};
    return parseShellenv(textAfterMarker(result->standardOutput), brewPath);
}

HomebrewEvidence::ShellenvReading
HomebrewEvidence::parseShellenv(std::string_view text, const std::optional<std::string>& brewPath) {
    const auto lines = splitLines(text);
    // The reading starts as notRead and false; a missing prefix line leaves it so, whereas a line
    // with an empty value changes it to unset.
    ShellenvReading reading;
    if (const auto prefix = lastValue(lines, prefixLinePrefix)) {
        auto value = trimmedSpacesAndTabs(*prefix);
        reading.prefixVariable =
            value.empty() ? PrefixVariable::unset() : PrefixVariable::set(std::move(value));
    }
    reading.homebrewLeadsPath = pathStartsWithHomebrew(lastValue(lines, pathLinePrefix), brewPath);
    return reading;
}

bool HomebrewEvidence::pathStartsWithHomebrew(const std::optional<std::string>& path,
                                              const std::optional<std::string>& brewPath) {
    if (!path || !brewPath)
        return false;
    const auto prefix = deletingLastPathComponent(deletingLastPathComponent(*brewPath));
    // The colon added to PATH lets a match succeed when sbin is the last entry:
    // "/opt/homebrew/bin:/opt/homebrew/sbin" matches. The colon ending the prefix keeps
    // "/opt/homebrew/sbin2" from passing as sbin.
    return hasPrefix(*path + ":", prefix + "/bin:" + prefix + "/sbin:");
}

bool HomebrewEvidence::pathsDListsBinFolder(const std::vector<std::string>& locationsOnDisk,
                                            const FileSystemOperating& fs) {
    if (locationsOnDisk.empty() || !fs.fileExists(std::string(pathsDFile)))
        return false;
    std::string text;
    // The read can still fail after the existence check, for instance on permissions; that counts
    // as not listed.
    try {
        text = fs.readString(std::string(pathsDFile));
    } catch (const std::exception&) {
        return false;
    }
    const auto binFolder = deletingLastPathComponent(locationsOnDisk.front());
    // The whole trimmed line must equal the folder, so a subfolder or a trailing slash does not
    // match.
    for (const auto& line : splitLines(text))
        if (trimmedSpacesAndTabs(line) == binFolder)
            return true;
    return false;
}

bool HomebrewEvidence::zprofileRunsShellenv(const std::shared_ptr<FileSystemOperating>& fs) {
    const FileAppendWriter zprofile{fs->homeDirectory() / ".zprofile", fs};
    return zprofile.containsActiveLine({std::string(shellenvNeedle)});
}

HomebrewEvidence HomebrewEvidence::gather(const ShellRunner& shell,
                                          const std::shared_ptr<FileSystemOperating>& fs) {
    HomebrewEvidence evidence;
    // This must come before the concurrent part: the probes below use the list and its first
    // entry. They only read `evidence`, and it is written again after they have finished, which
    // avoids a data race.
    evidence.locationsOnDisk = existingBrewExecutables(*fs);
    // With brew in both places, PATH order and the path file are judged against the first location
    // alone.
    const std::optional<std::string> firstBrew =
        evidence.locationsOnDisk.empty() ? std::nullopt
                                         : std::optional(evidence.locationsOnDisk.front());
    // The three shell probes share this one object, so it has to withstand simultaneous calls.
    ProcessRunning& process = *shell.process;

    // The three login-shell probes, and the two file checks beside them.
    auto [onPath, version, reading, fileChecks] = concurrently(
        [&] { return brewOnPath(process, *fs); }, [&] { return brewVersionOutput(process); },
        [&] { return readShellenv(process, firstBrew); },
        [&] {
            return std::pair(pathsDListsBinFolder(evidence.locationsOnDisk, *fs),
                             zprofileRunsShellenv(fs));
        });

    evidence.resolvesOnPath = !onPath.empty();
    // The status is kept but the version text is dropped; -1 here means the shell did not start.
    evidence.versionExitCode = version.second;
    evidence.prefixVariable = std::move(reading.prefixVariable);
    evidence.homebrewLeadsPath = reading.homebrewLeadsPath;
    evidence.pathsDNamesPrefix = fileChecks.first;
    evidence.zprofileHasShellenvLine = fileChecks.second;
    return evidence;
}

} // namespace qrvn
