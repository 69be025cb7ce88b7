#pragma once
// Runs one command line in the user's login shell ("/bin/zsh -lc") behind an output marker,
// so that whatever the start-up files print never reaches the caller.

#include "services/ProcessRunning.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

inline constexpr std::string_view kOutputMarker = "__QRVN_CMD_OUTPUT__";
inline constexpr std::string_view kOutputMarkerPrefix = "echo __QRVN_CMD_OUTPUT__; ";

// Time limits of the probes' runs: a login shell (the user's start-up files may be slow or
// start a daemon), and one of the machine's own programs. A run past its limit is stopped and
// counts as one that could not be started.
inline constexpr Seconds kLoginShellTimeLimit{30.0};
inline constexpr Seconds kProbeProgramTimeLimit{10.0};

struct ShellRunner {
    struct Output {
        std::string text;
        int32_t status = 0;
        bool operator==(const Output&) const = default;
    };

    std::shared_ptr<ProcessRunning> process;

    // Never throws: a shell that cannot be started, or that runs past kLoginShellTimeLimit,
    // gives empty text and status -1.
    Output run(const std::string& command) const;
};

// Runs the command in the login shell ("/bin/zsh -lc") without the marker; nothing when the
// shell cannot be started or runs past kLoginShellTimeLimit.
std::optional<ProcessResult> runInLoginShell(ProcessRunning& process, std::string_view command);

// Runs one of the machine's own programs with kProbeProgramTimeLimit; nothing when it cannot be
// started or runs past the limit.
std::optional<ProcessResult> runProbeProgram(ProcessRunning& process, const std::string& executable,
                                             const std::vector<std::string>& arguments);

// What follows the first line break after the first marker; empty when no line break follows
// it; the whole text when there is no marker.
std::string textAfterMarker(std::string_view output);

} // namespace qrvn
