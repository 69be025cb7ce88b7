#pragma once
// What the Mac shows about Homebrew: the program on disk and on the login shell's PATH, its
// version run, HOMEBREW_PREFIX and PATH order in a login shell, the system path file and the
// set-up line in ~/.zprofile.

#include "services/FileSystemOperating.h"
#include "services/ProcessRunning.h"
#include "services/ShellRunner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

    // Reads every fact, the three login-shell probes concurrently. Never fails.
    static HomebrewEvidence gather(const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs);

    // The existing brew programs that `which -a brew` in a login shell reports; empty when the
    // shell cannot be started.
    static std::vector<std::string> brewOnPath(ProcessRunning& process,
                                               const FileSystemOperating& fs);

    // `brew --version` in a login shell: the trimmed text after the output marker (absent when
    // empty) and the exit status; (absent, -1) when the shell cannot be started.
    static std::pair<std::optional<std::string>, std::int32_t>
    brewVersionOutput(ProcessRunning& process);

    // HOMEBREW_PREFIX and PATH as a login shell sees them; (notRead, false) when the shell
    // cannot be started, exits non-zero or never prints the output marker.
    static ShellenvReading readShellenv(ProcessRunning& process,
                                        const std::optional<std::string>& brewPath);

    // Reads the "HOMEBREW_PREFIX=" and "PATH=" lines (the last of each counts).
    static ShellenvReading parseShellenv(std::string_view text,
                                         const std::optional<std::string>& brewPath);

    // Whether PATH begins with <prefix>/bin then <prefix>/sbin, the prefix being the brew
    // program's path without its last two components.
    static bool pathStartsWithHomebrew(const std::optional<std::string>& path,
                                       const std::optional<std::string>& brewPath);

    // Whether /etc/paths.d/homebrew lists the folder of the first location.
    static bool pathsDListsBinFolder(const std::vector<std::string>& locationsOnDisk,
                                     const FileSystemOperating& fs);

    // Whether ~/.zprofile runs "brew shellenv" on a line that is not a comment.
    static bool zprofileRunsShellenv(const std::shared_ptr<FileSystemOperating>& fs);
};

// The lines of `which -a` output that start with "/" and exist, in order (duplicates stay);
// empty unless the exit status is 0.
std::vector<std::string> existingPathsInWhichOutput(std::string_view output,
                                                    const std::optional<std::int32_t>& exitStatus,
                                                    const FileSystemOperating& fs);

// The version that `brew --version` printed ("Homebrew 4.2.0" gives "4.2.0"); absent when the
// output does not begin with the word "Homebrew" and a second word.
std::optional<std::string> homebrewVersion(std::string_view output);

} // namespace qrvn
