#pragma once
// The small decisions about the user's login shell behind the offer to switch from bash to zsh:
// which bash start-up file holds settings, which bash the account uses, and how the switch
// ended. Never fails; only readBashFiles reads the disk.

#include "model/SetupActionProgressViewTypes.h"
#include "services/FileSystemOperating.h"
#include "support/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qrvn::LoginShell {

// What the user's bash start-up files (~/.bash_profile, ~/.bash_login, ~/.profile, ~/.bashrc,
// examined in that order) hold.
struct BashFiles {
    bool hasConfig = false;                // one of them holds an active line (configFile is set)
    bool warningSilenced = false;          // an active line sets BASH_SILENCE_DEPRECATION_WARNING
    std::optional<std::string> configFile; // the first with an active line, as "~/<name>"
    bool operator==(const BashFiles&) const = default;
};

// The bash program of the account: Apple's, Homebrew's, or any other (or none).
enum class BashKind { system, homebrew, other };

// The outcome of a switch to zsh worth remembering.
enum class SwitchDecision { switched, failed };

// The result of a switch to zsh as reported.
enum class SwitchResult { switched, failed, canceled };

// How a switch to zsh ended: what to remember (nothing for a password that was refused or
// never typed, and for a run that was cancelled or put off), what to report, and the failure's
// reason code.
struct SwitchSummary {
    std::optional<SwitchDecision> remembered;
    SwitchResult reported = SwitchResult::failed;
    std::optional<std::string> reason;
    bool operator==(const SwitchSummary&) const = default;
};

// Whether a start-up file's text has a line that is neither blank nor a comment.
bool hasActiveLine(std::string_view text);

// Reads the bash start-up files in the home folder of `fs`. A file that is missing or not
// UTF-8 is skipped; never fails.
BashFiles readBashFiles(const FileSystemOperating& fs);

// The kind of bash at the login shell's path, compared as exact text.
BashKind bashKind(const std::optional<std::string>& path);

// The summary of the run that switched the login shell.
SwitchSummary
classifySwitchFailure(SetupActionProgressView::Outcome outcome,
                      const std::optional<SetupActionProgressView::FailureDetail>& detail);

} // namespace qrvn::LoginShell

namespace qrvn {

template <> struct RawValues<LoginShell::BashKind> {
    using E = LoginShell::BashKind;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::system, "system"},
        {E::homebrew, "homebrew"},
        {E::other, "other"},
    }};
};

template <> struct RawValues<LoginShell::SwitchDecision> {
    using E = LoginShell::SwitchDecision;
    static constexpr std::array<std::pair<E, std::string_view>, 2> table{{
        {E::switched, "switched"},
        {E::failed, "failed"},
    }};
};

template <> struct RawValues<LoginShell::SwitchResult> {
    using E = LoginShell::SwitchResult;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::switched, "switched"},
        {E::failed, "failed"},
        {E::canceled, "canceled"},
    }};
};

} // namespace qrvn
