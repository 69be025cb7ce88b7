#pragma once
// The Claude Code edition's render-policy closures, as plain functions.

#include "model/SpineRenderPolicy.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// Sends "claude_conflict_surfaced" with "install_count" (the distinct places the probes found
// `claude`) for a blocked "ai-claude" stage; nothing for any other domain. Returns at once.
void claudeStageBlocked(const std::string& domainID, const SetupProbeBundle& bundle);

// Sends "claude_outcome_reported"; an absent engine outcome is reported as "blocked".
void claudeOutcomeReported(const std::optional<std::string>& engineOutcome,
                           const std::string& selfReport);

// "desktop_present": true exactly when the result's details say "true".
JSONProperties claudeVerifyPayloadExtras(const SetupVerificationResult& result,
                                         const std::optional<SystemProfile>& profile);

// The outcome screen's app buttons: Claude Desktop (the verification saw it, else the profile
// shows it), ChatGPT, the code editors, Warp, then the notes editors with the maker's editor
// first. The editor rows come from the two sources below.
std::vector<SpineRenderPolicy::OpenableApp>
claudeOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                          const std::optional<SetupVerificationResult>& result);

// Where the code-editor and notes-editor rows of the outcome's app buttons come from. The rows
// are read from the Applications folders, which this floor cannot reach; the composition root
// installs the sources once at launch. Until then both give no rows.
struct ClaudeOutcomeEditorRows {
    using Rows = std::function<std::vector<SpineRenderPolicy::OpenableApp>(
        const std::optional<SystemProfile>& profile)>;
    Rows codeEditors;  // the installed code editors, then the Homebrew app
    Rows notesEditors; // the maker's project editor, then the installed notes apps
    static void install(ClaudeOutcomeEditorRows rows);
    static ClaudeOutcomeEditorRows current();
};

} // namespace qrvn
