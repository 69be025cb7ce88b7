#pragma once
// The kind of the user's login shell.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qrvn {

struct Shell {
    // Any shell but the three below: the last path component of its path, or "unknown".
    struct Other {
        std::string name;
        bool operator==(const Other&) const = default;
    };
    struct Zsh {
        bool operator==(const Zsh&) const = default;
    };
    struct Bash {
        bool operator==(const Bash&) const = default;
    };
    struct Fish {
        bool operator==(const Fish&) const = default;
    };

    std::variant<Other, Zsh, Bash, Fish> value;

    static Shell other(std::string name) { return {Other{std::move(name)}}; }
    static Shell zsh() { return {Zsh{}}; }
    static Shell bash() { return {Bash{}}; }
    static Shell fish() { return {Fish{}}; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const Shell&) const = default;

    // The login shell from the account record's shell, else the SHELL variable; with the
    // trimmed path it was read from (absent when neither gave one).
    static std::pair<Shell, std::optional<std::string>>
    resolve(const std::optional<std::string>& accountShell,
            const std::optional<std::string>& environmentShell);
};

} // namespace qrvn
