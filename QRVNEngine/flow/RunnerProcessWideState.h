#pragma once
// Hands the remediation runner the process-wide values it shares with the flow.

#include "flow/ProcessWideState.h"
#include "runner/SetupRemediationRunner.h"

namespace qrvn {

// The runner's Homebrew index refresh uses `state`: its claim answers true at most once per
// process and only once the refresh was accepted; a remedy that asks for the refresh sets the
// accepted flag under its lock. `state` must outlive the runner and its copies.
void attachProcessWideState(SetupRemediationRunner& runner,
                            ProcessWideState& state = ProcessWideState::shared());

} // namespace qrvn
