#pragma once
// The command-line edition's render-policy closures, as plain functions (the coding edition and
// the Java editions share them through copies of the policy).

#include "model/SpineRenderPolicy.h"

#include <optional>
#include <vector>

namespace qrvn {

// The outcome screen's app buttons: Claude Desktop and ChatGPT when the profile shows them, the
// code editors, Warp when the profile knows it as an app, then the notes editors with the
// maker's editor first. The editor rows come from the sources the composition root installs
// (`ClaudeOutcomeEditorRows`); without a profile only those sources answer. The verification
// result is not read.
std::vector<SpineRenderPolicy::OpenableApp>
cliOutcomeOpenableApps(const std::optional<SystemProfile>& profile,
                       const std::optional<SetupVerificationResult>& result);

} // namespace qrvn
