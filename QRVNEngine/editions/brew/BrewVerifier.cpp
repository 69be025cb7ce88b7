/*
 * Checks Homebrew with two commands run one after the other in a login shell, and turns their text
 * into a passed or blocked result. The folder check runs only if the version command exits with 0
 * and prints something. If the folder check reports folders that are not writable, the commands it
 * suggests are parsed word by word against a narrow pattern before they go into the user's
 * guidance. One suggested command that does not match withholds both.
 */
#include "editions/brew/BrewVerifier.h"

#include "model/HomebrewFailure.h"
#include "probing/HomebrewEvidence.h"
#include "services/PrivacyScrubber.h"
#include "services/ProcessTimeout.h"
#include "support/Text.h"

#include <exception>
#include <filesystem>
#include <iostream>

namespace qrvn {

namespace {

// Both uses lowercase this text and the output first, so a change of capitals does not hide the
// report.
constexpr std::string_view kNotWritableHeader =
    "The following directories are not writable by your user:";
constexpr std::size_t kExcerptLines = 8;
constexpr std::size_t kExcerptCharacters = 600;

// The parts between the separator bytes, empty parts kept.
std::vector<std::string> splitAtByte(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each pass moves start just beyond the separator. "a//b" split at '/' gives "a", "" and "b",
    // and an empty text gives one empty part, so the result is never empty.
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         start = at + 1, at = text.find(separator, start))
        parts.emplace_back(text.substr(start, at - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

// The defaults stand for a run that gave nothing: the status -1 is not 0, so verify() treats it as
// a failure.
struct VersionRun {
    std::string text; // after the marker
    int32_t status = -1;
};

// Standard error is merged into the output, so brew's error text also reaches the result. The
// marker lets text printed earlier by the shell's startup files be cut away. A missing result or
// an exception gives the default VersionRun instead of stopping the verification.
VersionRun brewVersion(ProcessRunning& process) {
    try {
        const auto result = process.runWithTimeLimit(
            "/bin/zsh", {"-lc", std::string(kOutputMarkerPrefix) + "brew --version 2>&1"},
            std::nullopt, kLoginShellTimeLimit);
        if (!result)
            return {};
        return {textAfterMarker(result->standardOutput), result->exitCode};
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
        return {};
    }
}

// The Homebrew prefixes whose folders a fix command may name: the profile's, else both of
// Homebrew's standard places.
std::vector<std::string> homebrewPrefixes(const std::optional<SystemProfile>& profile) {
    if (profile && profile->homebrewPrefix) {
        // For "/opt/homebrew/bin/brew" the last two parts are removed, leaving "/opt/homebrew". A
        // path that does not end in "bin/brew" is kept as the prefix.
        std::filesystem::path prefix = *profile->homebrewPrefix;
        // The profile may hold the brew program itself ("<prefix>/bin/brew").
        if (prefix.filename() == "brew" && prefix.parent_path().filename() == "bin")
            prefix = prefix.parent_path().parent_path();
        // A relative path or the root falls through to the standard places. "/bin/brew", for
        // example, reduces to "/", and accepting that would allow a command on the root folder
        // itself.
        if (prefix.is_absolute() && prefix != "/")
            return {prefix.lexically_normal().string()};
    }
    return {"/opt/homebrew", "/usr/local"};
}

// Spaces, quotes, '$', ';', '*' and '~' are all left out, so a shell reads an accepted path as one
// literal word.
bool isPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == '@';
}

// Works on the text alone and does not look at the disk. The character test comes first, then the
// path is compared with the prefixes.
bool isFolderInside(std::string_view folder, const std::vector<std::string>& prefixes) {
    if (folder.empty() || folder.front() != '/')
        return false;
    for (char c : folder)
        if (!isPlainPathCharacter(c))
            return false;
    // Without this, "/opt/homebrew/../other" would begin with an accepted prefix and still lead
    // outside it.
    for (const auto& component : splitAtByte(folder, '/'))
        if (component == "." || component == "..")
            return false;
    std::string_view trimmedFolder = folder;
    // "/opt/homebrew/" has to equal the prefix "/opt/homebrew". Stopping at one character keeps
    // "/" from becoming empty.
    while (trimmedFolder.size() > 1 && trimmedFolder.back() == '/')
        trimmedFolder.remove_suffix(1);
    // The slash after the prefix keeps "/opt/homebrew2" from counting as inside "/opt/homebrew".
    // Reading that character stays in range because a text that starts with the prefix and is not
    // equal to it must be longer.
    for (const auto& prefix : prefixes)
        if (trimmedFolder == prefix ||
            (hasPrefix(trimmedFolder, prefix) && trimmedFolder[prefix.size()] == '/'))
            return true;
    return false;
}

// A leading '-' is refused because a command would read such a name as an option.
bool isPlainAccountName(std::string_view name) {
    if (name.empty() || name.front() == '-')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// Words separated by single spaces only, so that what is shown is what was checked.
std::vector<std::string> spaceSeparatedWords(std::string_view line) {
    // Two spaces in a row give an empty word, and a tab stays inside its word; both then fail the
    // comparisons in the callers.
    return splitAtByte(line, ' ');
}

// A command that names no folder is refused as well, so a true result means at least one folder
// was checked.
bool foldersAreInside(const std::vector<std::string>& words, std::size_t from,
                      const std::vector<std::string>& prefixes) {
    if (words.size() <= from)
        return false;
    for (std::size_t i = from; i < words.size(); ++i)
        if (!isFolderInside(words[i], prefixes))
            return false;
    return true;
}

bool isSafeChownCommand(std::string_view line, const std::vector<std::string>& prefixes,
                        std::string_view accountName) {
    const auto words = spaceSeparatedWords(line);
    if (words.size() < 5 || words[0] != "sudo" || words[1] != "chown" || words[2] != "-R")
        return false;
    // "$(whoami)" is compared as literal text, which the user's shell expands later. If the
    // account name has unusual characters, just the second form is refused.
    const bool owner =
        words[3] == "$(whoami)" || (isPlainAccountName(accountName) && words[3] == accountName);
    return owner && foldersAreInside(words, 4, prefixes);
}

// The mode has to be exactly "u+w". "chmod u+w /opt/homebrew/share" has three words and passes for
// that prefix, while "chmod -R u+w" with the same folder does not.
bool isSafeChmodCommand(std::string_view line, const std::vector<std::string>& prefixes) {
    const auto words = spaceSeparatedWords(line);
    return words.size() >= 3 && words[0] == "chmod" && words[1] == "u+w" &&
           foldersAreInside(words, 2, prefixes);
}

// Keeps the end of the text: of 12 lines, the last 8 remain. Private text is redacted before the
// length is cut, because a name cut in half might no longer be recognized.
std::string excerptOf(std::string_view checkText) {
    auto lines = splitLines(checkText);
    if (lines.size() > kExcerptLines)
        lines.erase(lines.begin(), lines.end() - kExcerptLines);
    return truncatedWithEllipsis(redactPrivateText(joined(lines, "\n"), runningUserName()),
                                 kExcerptCharacters);
}

} // namespace

std::vector<std::string> homebrewAccessFixCommands(std::string_view checkText,
                                                   const std::vector<std::string>& prefixes,
                                                   std::string_view accountName) {
    const std::string header = lowercased(kNotWritableHeader);
    const auto lines = splitAtByte(checkText, '\n');
    // Starts past the last line, so without the header the second loop has nothing to read.
    std::size_t after = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (contains(lowercased(lines[i]), header)) {
            after = i + 1;
            break;
        }

    std::optional<std::string> chown;
    std::optional<std::string> chmod;
    // Takes the first line of each kind after the header. Later repeats and other text are passed
    // over and do not appear in the result.
    for (std::size_t i = after; i < lines.size(); ++i) {
        std::string line = trimmedSpacesAndTabs(lines[i]);
        if (!chown && hasPrefix(line, "sudo chown "))
            chown = std::move(line);
        else if (!chmod && hasPrefix(line, "chmod "))
            chmod = std::move(line);
    }
    // A command that is not exactly Homebrew's own shows none: the text came from outside.
    if ((chown && !isSafeChownCommand(*chown, prefixes, accountName)) ||
        (chmod && !isSafeChmodCommand(*chmod, prefixes)))
        return {};
    // chown comes first whatever order the text had, since changing a folder's mode normally
    // requires owning it.
    std::vector<std::string> commands;
    if (chown)
        commands.push_back(std::move(*chown));
    if (chmod)
        commands.push_back(std::move(*chmod));
    return commands;
}

// The shell's process pointer must not be null, as it is dereferenced at once. The profile may be
// absent.
SetupVerificationResult BrewVerifier::verify(const std::optional<SystemProfile>& profile,
                                             const ShellRunner& shell,
                                             const std::shared_ptr<FileSystemOperating>&) const {
    ProcessRunning& process = *shell.process;
    const VersionRun version = brewVersion(process);

    SetupVerificationResult result;
    result.rawOutput = version.text;
    result.exitCode = version.status;
    // The second test catches a run that exits with 0 and prints nothing but white space.
    if (version.status != 0 || trimmed(version.text).empty()) {
        result.passed = false;
        result.engineOutcome = "blocked";
        result.failedChecks = {"homebrew"};
        return result;
    }

    const TimedRunResult check = runProcessWithTimeout(
        process, "/bin/zsh",
        {"-lc", std::string(kOutputMarkerPrefix) + "brew doctor check_access_directories 2>&1"},
        std::nullopt, accessCheckTimeout, clock);
    const std::string checkText = textAfterMarker(check.output);
    // The text is examined before asking whether the check finished, so a check stopped at its
    // limit still blocks if it had already printed the header.
    if (contains(lowercased(checkText), lowercased(kNotWritableHeader))) {
        SetupVerificationResult problem;
        problem.rawOutput = checkText;
        problem.passed = false;
        problem.exitCode = check.status;
        problem.engineOutcome = "blocked";
        problem.failedChecks = {"homebrew_not_writable"};
        problem.errorText = excerptOf(checkText);
        // The command list may be empty here; the guidance is requested all the same. Without a
        // profile, the user is taken to be an administrator.
        problem.messageLines = homebrewOtherAccountGuidance(
            homebrewAccessFixCommands(checkText, homebrewPrefixes(profile), runningUserName()),
            profile ? profile->isAdministrator : true);
        return problem;
    }

    result.passed = true;
    result.engineOutcome = "likely_resolved";
    // If no version can be read from the text, the item leaves it out and the check still passes.
    const auto versionWord = homebrewVersion(version.text);
    result.verifiedItems = {versionWord ? "Homebrew installed \u2014 version " + *versionWord
                                        : std::string("Homebrew installed")};
    // A check that did not finish proves nothing about the folders.
    if (!check.finished)
        result.details["undetermined_checks"] = "homebrew_access";
    return result;
}

} // namespace qrvn
