#pragma once
// What is derived from the output of a remedy that failed on the progress panel: the failure
// detail handed back with the outcome (the failure help is built from it), the snake_case reason
// code reported with the failure, and for a crash of Homebrew's Ruby a scrubbed head of the
// output. Pure functions over the output; they never fail.

#include "model/HomebrewFailure.h"
#include "model/SetupActionProgressViewTypes.h"
#include "model/SetupRemediation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// Shown as the failure's guidance when a password was refused and nothing else explains it.
inline constexpr std::string_view passwordGuidanceLine =
    "Your Mac password wasn't accepted, so this step couldn't run. Try again, and enter the "
    "password you use to log in to this Mac.";

// The part of the keep-alive's stop line after a password wait that marks a password never typed.
inline constexpr std::string_view passwordStopMark = "for your Mac password and was stopped";

// The failure detail of `remedy`, from its output lines (oldest first), the administrator flag
// and the exit code (-1 when the step was stopped). `errorText` is the last 8 lines scrubbed for
// the account that runs the application; past 600 characters (grapheme clusters), "…" and the
// last 600. `helpLink` is the edition in force's Command Line Tools download page (none when the
// edition has none).
SetupActionProgressView::FailureDetail buildFailureDetail(const SetupRemediation& remedy,
                                                          const std::vector<std::string>& lines,
                                                          bool isAdministrator,
                                                          std::int32_t exitCode);
// As above, scrubbing for `userName` and `homeFolders`.
SetupActionProgressView::FailureDetail
buildFailureDetail(const SetupRemediation& remedy, const std::vector<std::string>& lines,
                   bool isAdministrator, std::int32_t exitCode, std::string_view userName,
                   const std::vector<std::string>& homeFolders);

// The reason code of a failure: the first that applies of a stopped step ("password_not_entered"
// or "spawn_or_killed"), a direct download's failure, the Command Line Tools' cause, Homebrew's
// cause, a refused password ("password_not_accepted"), the login-shell switch's ("not_admin",
// "shell_record_unchanged", "chsh_failed"), a skill or MCP server with no assistant to take it
// ("no_agent"); else "nonzero_exit". `output` is the lines joined with line feeds.
std::string failureReason(std::int32_t exitCode, const SetupRemediation& remedy,
                          std::string_view output, bool isAdministrator);

// For a crash of Homebrew's Ruby only: the scrubbed start of the output, at most 200 characters
// and "…"; nothing for any other cause or when the excerpt is empty.
std::optional<std::string> failureHeadExcerpt(const std::optional<HomebrewFailure>& cause,
                                              const std::vector<std::string>& lines);
// As above, scrubbing for `userName` and `homeFolders`.
std::optional<std::string> failureHeadExcerpt(const std::optional<HomebrewFailure>& cause,
                                              const std::vector<std::string>& lines,
                                              std::string_view userName,
                                              const std::vector<std::string>& homeFolders);

// Whether the output says that Apple offers the Command Line Tools only for a newer macOS.
bool mentionsMacOSUpdate(std::string_view output);

// The scrubbed last 8 lines; past 600 characters (grapheme clusters), "…" and the last 600.
std::string failureErrorText(const std::vector<std::string>& lines, std::string_view userName,
                             const std::vector<std::string>& homeFolders);

} // namespace qrvn
