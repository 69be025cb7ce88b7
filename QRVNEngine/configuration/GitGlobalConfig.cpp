/*
 * Builds shell text for Git's global setup and runs nothing itself. The script takes the identity
 * through positional parameters, while the ignore file's text is embedded in it as one quoted
 * word.
 */
#include "configuration/GitGlobalConfig.h"

#include "services/TerminalCommandFile.h"

#include <algorithm>

namespace qrvn {

std::string shellQuote(std::string_view value) {
    std::string text(value);
    std::erase(text, '\0');
    return shellSingleQuoted(text);
}

const std::string& globalIgnoreText() {
    static const std::string text =
        "# Created by Quorvane. Files you never want to commit, in any repo.\n"
        "# macOS\n"
        ".DS_Store\n"
        "._*\n"
        ".Spotlight-V100\n"
        ".Trashes\n"
        "# Editor swap / backup\n"
        "*.swp\n"
        "*.swo\n"
        "*~";
    return text;
}

std::string gitGlobalConfigScript() {
    // `git config --get` fails for an unset key, so the part after "||" writes the default only
    // then. The ignore text holds newlines, "*" and "~", hence the quoting; printf's format adds
    // the final newline that the text itself lacks.
    const std::string commands[] = {
        "git config --global user.name \"$1\"",
        "git config --global user.email \"$2\"",
        "git config --global init.defaultBranch main",
        "git config --global push.autoSetupRemote true",
        "git config --global --get pull.rebase >/dev/null 2>&1 || git config --global "
        "pull.rebase false",
        "git config --global --get fetch.prune >/dev/null 2>&1 || git config --global "
        "fetch.prune true",
        "if [ ! -f \"$HOME/.config/git/ignore\" ]; then mkdir -p \"$HOME/.config/git\" && "
        "printf '%s\\n' " +
            shellQuote(globalIgnoreText()) + " > \"$HOME/.config/git/ignore\"; fi",
    };
    std::string line;
    for (const auto& command : commands) {
        if (!line.empty())
            line += " && ";
        line += command;
    }
    return line;
}

} // namespace qrvn
