#pragma once
// The Claude Code edition's final check: whether `claude` answers in a fresh login shell, and
// whether the Claude desktop app is installed.

#include "model/SetupVerifier.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qrvn {

// The shell half of the check: `claude --version` in a login shell behind the output marker.
struct ClaudeVerifier {
    struct Observation {
        std::string output;      // after the marker line, untrimmed
        std::int32_t exitCode{}; // -1 when the shell could not be started
        bool desktopPresent = false;
        bool operator==(const Observation&) const = default;
    };

    ShellRunner shell;

    inline static const std::string kCommand = "claude --version 2>&1";

    // Runs the command once; never throws.
    Observation observe(bool desktopPresent) const;

    // The verdict of an observation (no programs run).
    static SetupVerificationResult result(const Observation& observation);
    // Exit status 0 and some output once trimmed.
    static bool cliWorks(const Observation& observation);
    // The first word of the trimmed output when it starts with a digit; none otherwise.
    static std::optional<std::string> version(const std::string& output);
};

class ClaudeSetupVerifier final : public SetupVerifier {
public:
    // Looks for "Claude.app" in either Applications folder first, then runs the CLI check. Passes
    // when either works; "likely_resolved" only when the CLI works. The profile is not read.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;
};

} // namespace qrvn
