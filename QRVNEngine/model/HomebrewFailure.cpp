/*
 * Turns the printed output of a failed Homebrew step into a cause, advice and a text to show or
 * report. The classify functions check that the remedy concerns Homebrew, then pass the text to
 * matchLoweredHomebrewFailure, which searches it for known phrases in a fixed order. The cause
 * found goes to guidanceLines, and its result goes with the output lines to
 * homebrewFailureExcerpt. Matching works on lower-cased text, but guidanceLines and brewLockPath
 * need the output as printed, because they copy commands and names out of it. Nothing is kept
 * between calls except constant texts built on first use.
 */
#include "model/HomebrewFailure.h"

#include "services/DefaultAddresses.h"
#include "services/PrivacyScrubber.h"
#include "support/Text.h"

#include <algorithm>

namespace qrvn {

namespace {

constexpr std::size_t excerptLineCount = 8;
constexpr std::size_t excerptCharacterLimit = 600;

// Lower-cased because it is searched for in lower-cased output; in its written form the capital H
// would keep it from matching.
const std::string& busyWaitLine() {
    static const std::string line =
        lowercased("Homebrew is busy finishing another task. Waiting for it to finish…");
    return line;
}

// Its presence turns off the cut that busyWaitLine causes, so the lock message printed before the
// wait can still be found.
const std::string& busyGaveUpLine() {
    static const std::string line =
        lowercased("Homebrew was still busy after 5 minutes. Wait a few minutes, then try again.");
    return line;
}

const std::string& installerNotDownloadedLine() {
    static const std::string line =
        lowercased("Homebrew's installer couldn't be downloaded, so it wasn't run.");
    return line;
}

// Both phrases may stand anywhere, in either order and on different lines, so a message that wraps
// between them still matches.
bool containsBoth(std::string_view text, std::string_view a, std::string_view b) {
    return contains(text, a) && contains(text, b);
}

// Keeps empty lines: "a\nb\n" gives "a", "b" and "", and empty text gives one empty line. The
// result therefore has at least one element.
std::vector<std::string> splitAtLineFeeds(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

// Kept in its written case, unlike the three lines above, because it is shown to the user and not
// searched for.
const std::string& notYourAccountLine() {
    static const std::string line =
        "Homebrew on this Mac belongs to another user account, so it can't install apps for you. "
        "Log in to the account that set up Homebrew and run this app there.";
    return line;
}

// "this command" or "these commands".
std::string fixIntroduction(std::string_view commandWords) {
    return "Homebrew's folder belongs to a different account on this Mac, so Homebrew can't use "
           "it. To fix it, paste " +
           std::string(commandWords) +
           " into a terminal and press Return. If it asks for your Mac password, type it: "
           "nothing appears as you type, and that's normal. Then click Try again:";
}

// The "sudo …" command that Homebrew printed to repair its ownership: the first line, after
// the one that asks for the repair, that starts with "sudo ".
std::optional<std::string> ownershipFixCommand(std::string_view output) {
    // The asking line is recognised in lower case, but the command is taken from the original
    // line, since paths and account names must keep their case to work when pasted.
    const auto lines = splitAtLineFeeds(output);
    const auto asking = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        const auto lowered = lowercased(line);
        return contains(lowered, "fix permissions by running") ||
               contains(lowered, "user account:");
    });
    if (asking == lines.end())
        return std::nullopt;
    // Starts one past the asking line, which is valid because the end was ruled out above.
    // Trimming comes before the prefix test because a command may be printed indented. Only the
    // first command is returned, even when several follow.
    for (auto it = std::next(asking); it != lines.end(); ++it)
        if (auto command = trimmed(*it); hasPrefix(command, "sudo "))
            return command;
    return std::nullopt;
}

// The last path component of an absolute path, and the one before it, in the manner of the
// platform's path functions: repeated and trailing slashes ignored, "/" for the root.
std::pair<std::string, std::string> lastTwoPathComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` lets `start` equal the length after a trailing slash. substr accepts that position and
    // gives an empty part, which is skipped like those between doubled slashes.
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (!part.empty())
            parts.emplace_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // "/opt/homebrew/Cellar/wget/" gives {"wget", "Cellar"}, "/wget" gives {"wget", "/"}, and both
    // "/" and an empty path give {"/", "/"}.
    const std::string last = parts.empty() ? "/" : parts.back();
    const std::string parent = parts.size() < 2 ? "/" : parts[parts.size() - 2];
    return {last, parent};
}

std::string joinedLines(const std::vector<std::string>& lines) {
    return joined(lines, "\n");
}

} // namespace

// Filled from the raw value table, so the order is the table's. A new case needs the size raised
// here as well as in the table: the loop stops at this array's size and would leave the last entry
// out without a compile error.
const std::array<HomebrewFailure, 9>& allHomebrewFailures() {
    static const std::array<HomebrewFailure, 9> cases = [] {
        std::array<HomebrewFailure, 9> result{};
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = RawValues<HomebrewFailure>::table[i].first;
        return result;
    }();
    return cases;
}

std::optional<HomebrewFailure> classifyHomebrewFailure(std::string_view output,
                                                       const SetupRemediation& remedy,
                                                       bool isAdministrator) {
    const bool installer = remedy.as<SetupRemediation::InstallHomebrew>() != nullptr;
    if (!installer && remedy.category() != "brew")
        return std::nullopt;
    return matchHomebrewFailure(output, installer, isAdministrator);
}

// Applies the same remedy check as classifyHomebrewFailure, so a change to one belongs in both.
// The text must really be lower case: "A usable Git is required" would not match the phrase
// sought.
std::optional<HomebrewFailure> classifyLoweredHomebrewFailure(std::string_view lowered,
                                                              const SetupRemediation& remedy,
                                                              bool isAdministrator) {
    const bool installer = remedy.as<SetupRemediation::InstallHomebrew>() != nullptr;
    if (!installer && remedy.category() != "brew")
        return std::nullopt;
    return matchLoweredHomebrewFailure(lowered, installer, isAdministrator);
}

std::optional<HomebrewFailure> matchHomebrewFailure(std::string_view output, bool installer,
                                                    bool isAdministrator) {
    return matchLoweredHomebrewFailure(lowercased(output), installer, isAdministrator);
}

// The first test that matches decides, so the order of the tests is part of the result when output
// shows several causes. Nothing is returned when no phrase is recognised.
std::optional<HomebrewFailure> matchLoweredHomebrewFailure(std::string_view lowered, bool installer,
                                                           bool isAdministrator) {
    using F = HomebrewFailure;

    // After a wait for another Homebrew process, only what followed the last wait counts.
    if (const auto wait = lowered.rfind(busyWaitLine());
        wait != std::string_view::npos && !contains(lowered, busyGaveUpLine())) {
        // Drops everything up to and including the last wait line, so errors printed before
        // Homebrew became free are not taken for the cause.
        std::string_view after = lowered.substr(wait + busyWaitLine().size());
        static constexpr std::string_view terminate = "terminate it to continue.";
        // Lock messages can be repeated after the wait line. Cutting past the last closing
        // sentence removes them, and since isLoweredBrewLockContention requires that sentence,
        // homebrewLocked can't result once a wait has ended.
        if (const auto t = after.rfind(terminate); t != std::string_view::npos)
            after = after.substr(t + terminate.size());
        // Goes one level deep at most: the text passed on starts after the last wait line, so it
        // contains no other.
        return matchLoweredHomebrewFailure(after, installer, isAdministrator);
    }

    if (installer) {
        // Tested before the download line, so output that holds both a web page and the download
        // message is reported as a blocked network.
        if (contains(lowered, "<!doctype") || contains(lowered, "<html"))
            return F::networkBlockPage;
        if (contains(lowered, installerNotDownloadedLine()))
            return F::homebrewInstallerDownload;
        // Two wordings of the same refusal. The second counts only when both of its phrases
        // appear.
        const bool refusedForRights =
            contains(lowered, "insufficient permissions to install homebrew") ||
            containsBoth(lowered, "need sudo access on macos", "needs to be an administrator");
        // For an administrator the refusal means that the password step failed. For a standard
        // account it would be misleading, so the search goes on to the later causes, as it does
        // when the output says that execution was blocked for lack of admin rights.
        if (isAdministrator && refusedForRights &&
            !containsBoth(lowered, "execution blocked:", "does not have admin rights"))
            return F::homebrewPasswordFailed;
        if (contains(lowered, "a usable git is required"))
            return F::homebrewNeedsCommandLineTools;
    }
    // Both of Homebrew's own source files have to be named, as in a Ruby stack trace; one path
    // alone does not count as a crash.
    if (containsBoth(lowered, "library/homebrew/os/mac.rb", "library/homebrew/global.rb"))
        return F::homebrewRubyCrash;
    if (isLoweredBrewLockContention(lowered))
        return F::homebrewLocked;
    // "fix permissions by running" is also one of the phrases that ownershipFixCommand looks for,
    // so a change in Homebrew's wording has to be followed in both places.
    if (containsBoth(lowered, "can't create", "fix permissions by running") ||
        containsBoth(lowered, "is not writable", "ownership and permissions of"))
        return F::homebrewPermissions;
    // The download message is required too, so a portable Ruby that failed to install for another
    // reason isn't blamed on the connection.
    if ((contains(lowered, "failed to install homebrew portable ruby") ||
         contains(lowered, "failed to upgrade homebrew portable ruby")) &&
        contains(lowered, "failed to download ruby"))
        return F::portableRubyDownload;
    if (contains(lowered, "cask reports different checksum"))
        return F::caskChecksumMismatch;
    return std::nullopt;
}

std::optional<std::vector<std::string>> guidanceLines(HomebrewFailure failure,
                                                      const SetupRemediation& remedy,
                                                      std::string_view output,
                                                      bool isAdministrator) {
    using F = HomebrewFailure;
    // There is no default case, so a compiler that checks enum switches can point out a cause
    // without advice. The return after the switch serves values outside the enum.
    switch (failure) {
    case F::networkBlockPage:
        return std::vector<std::string>{
            "Your network sent back a web page instead of Homebrew's installer. This usually "
            "means a school or work network is blocking GitHub, where the installer is kept. Try "
            "again on another network, such as your phone's hotspot."};
    case F::homebrewInstallerDownload:
        return std::vector<std::string>{
            "Homebrew's installer couldn't be downloaded. Check your internet connection and try "
            "again. On a school or work network, GitHub, where the installer is kept, may be "
            "blocked, so another network, such as your phone's hotspot, may work."};
    case F::homebrewPasswordFailed:
        return std::vector<std::string>{
            "Homebrew didn't get your Mac password, so it couldn't install. The password box was "
            "closed, or the password wasn't accepted. Try again, and enter the password you use "
            "to log in to this Mac."};
    case F::homebrewNeedsCommandLineTools:
        return std::vector<std::string>{
            "Homebrew needs Git, which comes with Apple's Command Line Tools, and they couldn't "
            "be installed through Software Update. You can download them directly from Apple "
            "instead, then try again."};
    case F::homebrewRubyCrash:
        // The command is an element of its own, so it lands on a separate line when the lines are
        // joined and can be copied whole.
        return std::vector<std::string>{
            "Homebrew stopped before it could start, so nothing was installed. Some of its own "
            "files may need repairing. Paste this command into a terminal and press Return, then "
            "click Try again:",
            "brew update-reset"};
    case F::homebrewLocked:
        // Without guidance, homebrewFailureExcerpt falls back to the scrubbed output alone.
        return std::nullopt;
    case F::homebrewPermissions: {
        std::vector<std::string> commands;
        // `output` has to be the text as printed here: a lower-cased copy would give a command
        // with altered paths.
        if (auto command = ownershipFixCommand(output))
            commands.push_back(std::move(*command));
        return homebrewOtherAccountGuidance(commands, isAdministrator);
    }
    case F::portableRubyDownload:
        return std::vector<std::string>{
            "Homebrew couldn't download a part it needs to run. Check that you're online, then "
            "try again. School and work networks sometimes block the download site (" +
            DefaultAddresses::shared().homebrewPackageRegistryHost +
            "), so another network, such as your phone's hotspot, may work."};
    case F::caskChecksumMismatch: {
        // The fallback is capitalised because the name opens two sentences.
        const std::string name = remedy.displayName().value_or("The app");
        return std::vector<std::string>{
            name + " can't be installed right now. " + name +
            " has a new version out, and Homebrew hasn't caught up yet, so the download doesn't "
            "match. Homebrew usually catches up within a day. Try again later."};
    }
    }
    return std::nullopt;
}

std::vector<std::string> homebrewOtherAccountGuidance(const std::vector<std::string>& fixCommands,
                                                      bool isAdministrator) {
    // The commands are dropped for a standard account, because they use sudo, which macOS grants
    // to administrators by default.
    if (!isAdministrator)
        return {notYourAccountLine()};
    std::vector<std::string> lines{
        fixIntroduction(fixCommands.size() >= 2 ? "these commands" : "this command")};
    lines.insert(lines.end(), fixCommands.begin(), fixCommands.end());
    return lines;
}

bool isBrewLockContention(std::string_view output) {
    return isLoweredBrewLockContention(lowercased(output));
}

// The closing sentence has to come with one of the two lock wordings; either part alone is not
// enough.
bool isLoweredBrewLockContention(std::string_view lowered) {
    return contains(lowered, "terminate it to continue.") &&
           (contains(lowered, "process is already running") ||
            contains(lowered, "process has already locked"));
}

// Needs output in its original case, since the opening phrase has a capital A. It reads from the
// last line backwards, so the most recent lock message wins. A message that yields no usable name
// ends the search with nothing; older lines are not tried.
std::optional<std::string> brewLockPath(std::string_view output) {
    static constexpr std::string_view opening = "Another `brew ";
    static constexpr std::string_view closing = "` process is already running";
    static constexpr std::string_view locked = " process has already locked ";

    const auto lines = splitAtLineFeeds(output);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string_view line = *it;
        if (const auto open = line.find(opening); open != std::string_view::npos) {
            const auto start = open + opening.size();
            if (const auto close = line.find(closing, start); close != std::string_view::npos) {
                std::string command(line.substr(start, close - start));
                if (command.empty())
                    return std::nullopt;
                // "Another `brew install wget` process is already running" gives "install-wget":
                // the words between the backquotes, with hyphens for spaces.
                std::replace(command.begin(), command.end(), ' ', '-');
                return command;
            }
        }
        if (const auto at = line.find(locked); at != std::string_view::npos) {
            // " process has already locked /opt/homebrew/Cellar/wget." leaves
            // "/opt/homebrew/Cellar/wget" once the sentence's full stop is removed, and the result
            // is "wget.formula.lock".
            std::string path = trimmed(line.substr(at + locked.size()));
            if (hasSuffix(path, "."))
                path.pop_back();
            if (!hasPrefix(path, "/"))
                return std::nullopt;
            const auto [last, parent] = lastTwoPathComponents(path);
            if (last.empty() || last == "/")
                return std::nullopt;
            // The parent folder tells the kind of lock. A path in neither folder is taken for a
            // download, so "/x/downloads/a.zip" gives "a.zip.download.lock".
            if (parent == "Cellar")
                return last + ".formula.lock";
            if (parent == "Caskroom")
                return last + ".cask.lock";
            return last + ".download.lock";
        }
    }
    return std::nullopt;
}

HomebrewFailureText homebrewFailureExcerpt(const std::optional<HomebrewFailure>& failure,
                                           const std::optional<std::vector<std::string>>& guidance,
                                           const std::vector<std::string>& outputLines,
                                           bool isAdministrator, std::string_view userName,
                                           const std::vector<std::string>& homeFolders) {
    // The size test keeps the iterator from moving before the start of a short list. Twenty lines
    // give the 13th to the 20th; eight or fewer are used whole.
    const auto tail =
        outputLines.size() > excerptLineCount
            ? std::vector<std::string>(outputLines.end() - excerptLineCount, outputLines.end())
            : outputLines;
    // Scrubbing has to come before the cut: a home folder path cut in half could leave a piece
    // that no longer matches what is redacted.
    const std::string excerpt = truncatedWithEllipsis(
        redactPrivateText(joinedLines(tail), userName, homeFolders), excerptCharacterLimit);

    // With no guidance both texts are the scrubbed excerpt, so even the one for the screen has
    // private text removed.
    if (!guidance || guidance->empty())
        return {excerpt, excerpt};

    const std::string shownGuidance = joinedLines(*guidance);
    // Only the guidance needs scrubbing here, as the excerpt already is. The shown text thus joins
    // guidance as written with a scrubbed excerpt.
    const std::string reportedGuidance = redactPrivateText(shownGuidance, userName, homeFolders);
    // An empty `failure` equals neither cause, so guidance passed without one still gets the
    // excerpt.
    const bool guidanceAlone =
        failure == HomebrewFailure::networkBlockPage ||
        (failure == HomebrewFailure::homebrewPermissions && !isAdministrator);
    if (guidanceAlone)
        return {shownGuidance, reportedGuidance};
    return {shownGuidance + "\n" + excerpt, reportedGuidance + "\n" + excerpt};
}

HomebrewFailureText homebrewFailureExcerpt(const std::optional<HomebrewFailure>& failure,
                                           const std::optional<std::vector<std::string>>& guidance,
                                           const std::vector<std::string>& outputLines,
                                           bool isAdministrator) {
    return homebrewFailureExcerpt(failure, guidance, outputLines, isAdministrator,
                                  runningUserName(), runningHomeFolders());
}

} // namespace qrvn
