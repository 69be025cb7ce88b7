#pragma once
// The outcome audit of the developer-mac scenario: Git from its Homebrew formula, VS Code and
// Codex from their casks, and no shell settings of this application written.

#include "flow/OutcomeAuditSection.h"

#include <vector>

namespace qrvn::test {

inline std::vector<OutcomeAuditSection> developerMacOutcomeAudit() {
    return {
        {"The basics",
         {"Command Line Tools installed", "Git installed (version 2.47.1)",
          "Homebrew installed (version 4.4.15)"}},
        {"Terminal and editors", {"Warp installed", "Zed installed", "VS Code installed"}},
        {"AI assistants",
         {"Claude Code CLI installed (needs a paid Claude plan)", "ChatGPT Codex CLI installed"}},
        {"Languages", {"Python 3.12.8 installed, with uv", "Java installed"}},
    };
}

} // namespace qrvn::test
