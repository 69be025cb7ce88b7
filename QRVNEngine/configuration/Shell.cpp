/*
 * Works out the user's shell from the last component of a path, preferring the account's entry to
 * the environment's.
 */
#include "configuration/Shell.h"

#include "support/Text.h"

namespace qrvn {

namespace {

// The text after the last "/", trailing slashes ignored; the whole text when there is none.
std::string lastPathComponent(std::string path) {
    // Stops at one character so that "/" survives; "/bin/zsh/" becomes "/bin/zsh" and then gives
    // "zsh".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/")
        return path;
    return path.substr(slash + 1);
}

} // namespace

std::pair<Shell, std::optional<std::string>>
Shell::resolve(const std::optional<std::string>& accountShell,
               const std::optional<std::string>& environmentShell) {
    std::string candidate = accountShell ? trimmed(*accountShell) : std::string();
    // An account entry that is blank after trimming counts as absent.
    if (candidate.empty())
        candidate = environmentShell ? trimmed(*environmentShell) : std::string();
    const std::string name = lastPathComponent(candidate);
    if (name == "zsh")
        return {Shell::zsh(), candidate};
    if (name == "bash")
        return {Shell::bash(), candidate};
    if (name == "fish")
        return {Shell::fish(), candidate};
    // The name is empty only when both sources were blank, so there is no path to return.
    if (name.empty())
        return {Shell::other("unknown"), std::nullopt};
    return {Shell::other(name), candidate};
}

} // namespace qrvn
