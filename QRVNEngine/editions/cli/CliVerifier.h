#pragma once
// The command-line and coding editions' final check: whether a fresh login shell finds Apple's
// Command Line Tools selected ("xcode-select -p") and Git answering ("git --version").

#include "model/SetupVerifier.h"

#include <string>

namespace qrvn {

class CliVerifier final : public SetupVerifier {
public:
    inline static const std::string kToolsCommand = "xcode-select -p 2>&1";
    inline static const std::string kGitCommand = "git --version 2>&1";

    // Runs the tools check, then, only when it passed, the Git check; each behind the output
    // marker, one after the other. A shell that cannot be started (or runs past its time limit)
    // counts as exit status -1 with empty output. Never throws; the profile and the file system
    // are not read.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;

    // Git's version line: the first line of the output that holds more than white space,
    // trimmed; empty when there is none.
    static std::string versionLine(const std::string& gitOutput);
};

} // namespace qrvn
