#pragma once
// The AI edition's final check: whether the Mac now has an AI assistant (Claude or ChatGPT
// Codex: a command, a settings folder or an app), and which of the two desktop apps are in an
// Applications folder. Reads the file system only; runs no program.

#include "model/SetupVerifier.h"

#include <string>
#include <vector>

namespace qrvn {

class AISetupVerifier final : public SetupVerifier {
public:
    // Passes ("likely_resolved") when either assistant is present; fails ("blocked", failed check
    // "ai_assistant") otherwise, and without a file system. The details say "true" or "false"
    // under "desktop_present" (Claude.app) and "chatgpt_present" (ChatGPT.app). The profile is
    // not read; the shell is not used.
    SetupVerificationResult verify(const std::optional<SystemProfile>& profile,
                                   const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>& fs) const override;

    // What the check found, and its verdict (no file system).
    struct Findings {
        bool claude = false;     // Claude present in any form
        bool codex = false;      // ChatGPT Codex present in any form
        bool claudeApp = false;  // Claude.app in /Applications or ~/Applications
        bool chatgptApp = false; // ChatGPT.app likewise
        bool operator==(const Findings&) const = default;
    };
    static SetupVerificationResult result(const Findings& findings);
};

} // namespace qrvn
