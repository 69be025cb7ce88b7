#pragma once
// A small executable command file that the Terminal runs when it is opened: it clears the
// window, shows a command (without running it) and leaves the user in a fresh login shell in
// the home folder.

#include <filesystem>
#include <string>

namespace qrvn {

// The folder callers pass: "Quorvane-terminal" in the user's private temporary folder.
std::filesystem::path terminalCommandFolder();

// Writes <folder>/<name>.command (mode 0755) and returns its location. Throws PlatformError;
// a name that is empty or holds anything but ASCII letters, digits, "-" and "_" is refused
// with an invalid-file-name error and nothing is written.
std::filesystem::path writeTerminalCommandFile(const std::string& name, const std::string& command,
                                               const std::filesystem::path& folder);

// The command quoted for the shell: single quotes around it, each single quote inside as '\''.
std::string shellSingleQuoted(const std::string& text);

} // namespace qrvn
