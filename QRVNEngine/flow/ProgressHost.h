#pragma once
// The Qt-free half of the progress host: what the workflow screen reads from the model and the
// services when it builds the panel for a pending install (the runner, its editor hand-off
// record, the administrator flag), and where the panel's result goes back to the model.

#include "configuration/PellumHandoff.h"
#include "flow/ProcessWideState.h"
#include "flow/SetupFlowModel.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <filesystem>
#include <optional>

namespace qrvn::ProgressHost {

// The first of "/opt/homebrew/bin/brew" and "/usr/local/bin/brew" that is an executable file.
std::optional<std::filesystem::path> brewPath(const FileSystemOperating& fs);

// The administrator flag of the model's profile; true while the model has no profile.
bool isAdministrator(const SetupFlowModel& model);

// The editor hand-off record of this run: the edition in force, this build's version, the
// session's answers ("skipped" for a skipped experience question, "not-asked" for an unanswered
// one) and the telemetry service's identifiers in lower case.
PellumHandoff handoff(const SetupFlowModel& model);

// The runner of one panel: Homebrew at `brewPath`, the services' process runner, file system,
// HTTP and account record, the shared licence evidence (10 s check), the account re-read every
// 1 s, the live default-app setting, the hand-off record above, the process-wide Homebrew index
// refresh kept by `processWide`. Made afresh for every panel.
SetupRemediationRunner makeRunner(const SetupFlowModel& model, const AppServices& services,
                                  ProcessWideState& processWide = ProcessWideState::shared());

// Where a finished panel's result goes: a panel of exactly the login-shell switch reports to the
// login-shell notice; every other panel to the stage's install result.
enum class FinishRoute { loginShell, install };
FinishRoute finishRoute(const SetupFlowModel::PendingInstall& install);

} // namespace qrvn::ProgressHost
