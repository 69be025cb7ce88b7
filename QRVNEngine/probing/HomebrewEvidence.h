#pragma once
// What the Mac shows about Homebrew: the program on disk and on the login shell's PATH, its
// version run, HOMEBREW_PREFIX and PATH order in a login shell, the system path file and the
// set-up line in ~/.zprofile.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

struct HomebrewEvidence {
    // HOMEBREW_PREFIX as a login shell sees it.
    struct PrefixVariable {
        struct Set {
            std::string value; // trimmed, not empty
            bool operator==(const Set&) const = default;
        };
        // The shell could not be asked, or its answer held no HOMEBREW_PREFIX line.
        struct NotRead {
            bool operator==(const NotRead&) const = default;
        };
        // The line was there, the value empty.
        struct Unset {
            bool operator==(const Unset&) const = default;
        };

        std::variant<Set, NotRead, Unset> value;

        static PrefixVariable set(std::string value) { return {Set{std::move(value)}}; }
        static PrefixVariable notRead() { return {NotRead{}}; }
        static PrefixVariable unset() { return {Unset{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const PrefixVariable&) const = default;
    };

    // The result of the login-shell reading.
    struct ShellenvReading {
        PrefixVariable prefixVariable = PrefixVariable::notRead();
        bool homebrewLeadsPath = false;
        bool operator==(const ShellenvReading&) const = default;
    };

    // Which of /opt/homebrew/bin/brew and /usr/local/bin/brew exist, in that order.
    std::vector<std::string> locationsOnDisk;
    bool resolvesOnPath = false;
    std::optional<std::int32_t> versionExitCode; // -1 when the shell could not start
    PrefixVariable prefixVariable = PrefixVariable::notRead();
    bool homebrewLeadsPath = false;       // PATH starts with Homebrew's bin, then its sbin
    bool pathsDNamesPrefix = false;       // /etc/paths.d/homebrew lists the first brew's folder
    bool zprofileHasShellenvLine = false; // ~/.zprofile runs "brew shellenv" on an active line

    bool operator==(const HomebrewEvidence&) const = default;
};

} // namespace qrvn
