/*
 * Scans bash start-up files line by line, sorts a login shell path into a kind, and condenses a
 * finished switch run into what is remembered and what is reported. The functions share no state
 * and need no order of calls between them. The file scan reads through the file system passed in,
 * so its answer depends on nothing else.
 */
#include "model/LoginShell.h"

#include "services/FileAppendWriter.h" // activeLinesContainAny
#include "support/Text.h"

#include <array>
#include <exception>

namespace qrvn::LoginShell {

bool hasActiveLine(std::string_view text) {
    for (const auto& line : splitLines(text)) {
        const auto content = trimmedSpacesAndTabs(line);
        // An indented "  # note" is trimmed to "# note" and does not count, while "export A=1 #
        // note" does.
        if (!content.empty() && !hasPrefix(content, "#"))
            return true;
    }
    return false;
}

BashFiles readBashFiles(const FileSystemOperating& fs) {
    static constexpr std::array<const char*, 4> names{".bash_profile", ".bash_login", ".profile",
                                                      ".bashrc"};
    const auto home = fs.homeDirectory();
    BashFiles files;
    for (const char* name : names) {
        std::string text;
        try {
            text = fs.readString(home / name);
        } catch (const std::exception&) {
            continue; // missing, or not UTF-8
        }
        // The first file with an active line wins, but the warning is looked for in all four. A
        // .bash_profile of comments alone and a .bashrc with an alias give "~/.bashrc".
        if (!files.configFile && hasActiveLine(text))
            files.configFile = std::string("~/") + name;
        if (activeLinesContainAny(text, {"BASH_SILENCE_DEPRECATION_WARNING"}))
            files.warningSilenced = true;
    }
    files.hasConfig = files.configFile.has_value();
    return files;
}

BashKind bashKind(const std::optional<std::string>& path) {
    if (!path)
        return BashKind::other;
    if (*path == "/bin/bash")
        return BashKind::system;
    if (*path == "/opt/homebrew/bin/bash" || *path == "/usr/local/bin/bash")
        return BashKind::homebrew;
    return BashKind::other;
}

SwitchSummary
classifySwitchFailure(SetupActionProgressView::Outcome outcome,
                      const std::optional<SetupActionProgressView::FailureDetail>& detail) {
    using Outcome = SetupActionProgressView::Outcome;
    switch (outcome) {
    case Outcome::success:
        return {SwitchDecision::switched, SwitchResult::switched, std::nullopt};
    case Outcome::failure: {
        const auto reason = detail ? detail->reason : std::nullopt;
        // A missing detail or reason equals neither code, so it is remembered as failed.
        // "password_not_entered" remembers nothing, yet still reports failed with its reason.
        const bool passwordMissing =
            reason == "password_not_accepted" || reason == "password_not_entered";
        return {passwordMissing ? std::nullopt : std::optional(SwitchDecision::failed),
                SwitchResult::failed, reason};
    }
    case Outcome::canceled:
    case Outcome::deferred:
        break;
    }
    return {std::nullopt, SwitchResult::canceled, std::nullopt};
}

} // namespace qrvn::LoginShell
