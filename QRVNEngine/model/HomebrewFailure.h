#pragma once
// Why an install of Homebrew, or of one of its packages, failed, read from what the step
// printed; the lines that help the user with each cause; the excerpt of the output shown and
// reported with the failure; and the lock and ownership helpers that the Homebrew runner shares.
// Every function is pure and never fails.

#include "model/SetupRemediation.h"
#include "support/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

// The raw value of each case is the reason code reported with the failure.
enum class HomebrewFailure {
    networkBlockPage,
    homebrewInstallerDownload,
    homebrewPasswordFailed,
    homebrewNeedsCommandLineTools,
    homebrewRubyCrash,
    homebrewLocked,
    homebrewPermissions,
    portableRubyDownload,
    caskChecksumMismatch,
};

template <> struct RawValues<HomebrewFailure> {
    using E = HomebrewFailure;
    static constexpr std::array<std::pair<E, std::string_view>, 9> table{{
        {E::networkBlockPage, "network_block_page"},
        {E::homebrewInstallerDownload, "homebrew_installer_download"},
        {E::homebrewPasswordFailed, "homebrew_password_failed"},
        {E::homebrewNeedsCommandLineTools, "homebrew_needs_command_line_tools"},
        {E::homebrewRubyCrash, "homebrew_ruby_crash"},
        {E::homebrewLocked, "homebrew_locked"},
        {E::homebrewPermissions, "homebrew_permissions"},
        {E::portableRubyDownload, "portable_ruby_download"},
        {E::caskChecksumMismatch, "cask_checksum_mismatch"},
    }};
};

// Every case, in case order.
const std::array<HomebrewFailure, 9>& allHomebrewFailures();

// HomebrewFailure.classify: only for Homebrew's installer and remedies of category "brew";
// matches `output` (the step's lines joined with line feeds) with the installer flag set for
// the installer.
std::optional<HomebrewFailure> classifyHomebrewFailure(std::string_view output,
                                                       const SetupRemediation& remedy,
                                                       bool isAdministrator);

// HomebrewFailure.match: the first cause that the output shows. After Homebrew waited for
// another of its processes, only what it printed after the last wait counts, unless the wait
// gave up. The installer's own causes are looked for only when `installer` is set.
std::optional<HomebrewFailure> matchHomebrewFailure(std::string_view output, bool installer,
                                                    bool isAdministrator);

// The same two on output that the caller already lower-cased (lowercased), so that a caller
// that looks for more lower-cases the output once.
std::optional<HomebrewFailure> classifyLoweredHomebrewFailure(std::string_view lowered,
                                                              const SetupRemediation& remedy,
                                                              bool isAdministrator);
std::optional<HomebrewFailure> matchLoweredHomebrewFailure(std::string_view lowered, bool installer,
                                                           bool isAdministrator);

// HomebrewFailure.guidanceLines: the lines shown under the failure; none for homebrewLocked.
std::optional<std::vector<std::string>> guidanceLines(HomebrewFailure failure,
                                                      const SetupRemediation& remedy,
                                                      std::string_view output,
                                                      bool isAdministrator);

// The lines that tell the user how to give Homebrew's folder back to this account.
std::vector<std::string> homebrewOtherAccountGuidance(const std::vector<std::string>& fixCommands,
                                                      bool isAdministrator);

// Whether the output says that another Homebrew process holds a lock.
bool isBrewLockContention(std::string_view output);
// The same on output already lower-cased.
bool isLoweredBrewLockContention(std::string_view lowered);

// The name of the lock file that the output names, as found in Homebrew's "var/homebrew/locks".
std::optional<std::string> brewLockPath(std::string_view output);

// The text of a Homebrew failure: the guidance lines, then (except for a network block page
// and, for a standard account, a permissions failure) a scrubbed excerpt of the last eight
// output lines, cut to 600 characters and "…".
//
// `shown` keeps the guidance lines as written, so that a command copied from Homebrew's output
// can be pasted as it is; it is for the screen only. `reported` is the same text scrubbed
// whole, guidance included: use it for anything sent, logged or kept.
struct HomebrewFailureText {
    std::string shown;
    std::string reported;
    bool operator==(const HomebrewFailureText&) const = default;
};

HomebrewFailureText homebrewFailureExcerpt(const std::optional<HomebrewFailure>& failure,
                                           const std::optional<std::vector<std::string>>& guidance,
                                           const std::vector<std::string>& outputLines,
                                           bool isAdministrator, std::string_view userName,
                                           const std::vector<std::string>& homeFolders);
// As above, scrubbing for the account that runs the application.
HomebrewFailureText homebrewFailureExcerpt(const std::optional<HomebrewFailure>& failure,
                                           const std::optional<std::vector<std::string>>& guidance,
                                           const std::vector<std::string>& outputLines,
                                           bool isAdministrator);

} // namespace qrvn
