#pragma once
// The one shell command line that gives Git the user's identity and a few global defaults,
// and creates the global ignore file ~/.config/git/ignore when there is none. Only text is
// built here; the caller runs the line in the user's login shell.

#include <string>
#include <string_view>

namespace qrvn {

// The value between single quotes, each single quote inside written as '\'' (close, an escaped
// quote, open again); nothing else needs escaping there, so the shell receives the value as
// data, never as code. A NUL, which no command line can carry, is dropped.
std::string shellQuote(std::string_view value);

// The ten lines of the global ignore file, joined with newlines, no newline after the last.
const std::string& globalIgnoreText();

// Seven commands joined with " && ": the name and the address (always set) from the shell's
// first and second positional parameters ("$1", "$2"), so that they reach `git config` as
// arguments of their own and never as script text; init.defaultBranch main and
// push.autoSetupRemote true, pull.rebase false and fetch.prune true only where unset, then the
// ignore file unless it exists. No trailing newline.
std::string gitGlobalConfigScript();

} // namespace qrvn
