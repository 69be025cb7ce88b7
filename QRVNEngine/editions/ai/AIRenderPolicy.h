#pragma once
// The AI edition's render-policy closures, as plain functions. The policy itself is
// `SpineRenderPolicy::ai()`.

#include "model/SpineRenderPolicy.h"

#include <optional>
#include <vector>

namespace qrvn {

// Sends "setup_path_chosen" with "path" "developer" or "non_developer", by the plan's developer
// decision. Returns at once.
void aiSetupPathChosen(const SetupSession& session, const SystemProfile& profile);

// The outcome screen's app buttons: Claude Desktop and ChatGPT (the verification found the app,
// else the profile shows it), the code editors, Warp, then the notes editors with the maker's
// project editor first. The editor rows come from `ClaudeOutcomeEditorRows`.
std::vector<SpineRenderPolicy::OpenableApp>
aiOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                      const std::optional<SetupVerificationResult>& result);

} // namespace qrvn
