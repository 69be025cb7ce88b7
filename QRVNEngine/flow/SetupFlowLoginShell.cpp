// The login-shell notice: before the first stage, a bash or fish login shell is announced; an
// administrator with bash may switch to zsh or keep bash, anyone else continues. The decision
// is kept for the rest of the process, so the notice shows at most until it is made.

#include "flow/SetupFlowModel.h"

#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

using Action = TelemetryEvents::LoginShellChoice;

// The canceled case leaves the switch for the final return, which also gives the function a result
// on every path.
TelemetryEvents::LoginShellResult reported(LoginShell::SwitchResult result) {
    switch (result) {
    case LoginShell::SwitchResult::switched:
        return TelemetryEvents::LoginShellResult::switched;
    case LoginShell::SwitchResult::failed:
        return TelemetryEvents::LoginShellResult::failed;
    case LoginShell::SwitchResult::canceled:
        break;
    }
    return TelemetryEvents::LoginShellResult::canceled;
}

} // namespace

void SetupFlowModel::recordLoginShellChoice(LoginShellChoice choice) {
    collaborators_.processWide->loginShellChoice.set(choice);
}

// The result has three states, and an engaged false means bash, so testing it for truth only tells
// that a notice is due. To ask for fish, compare with `== true`, as the callers here do; an empty
// result compares unequal.
std::optional<bool> SetupFlowModel::loginShellNoticeKind() const {
    if (!profile.get())
        return std::nullopt;
    if (profile.get()->shell.as<Shell::Bash>())
        return false;
    if (profile.get()->shell.as<Shell::Fish>())
        return true;
    return std::nullopt;
}

// Bash and "no notice" both fall through to the administrator test. A fish administrator gets
// false, a bash administrator true and a standard bash account false.
bool SetupFlowModel::canSwitchToZsh() const {
    if (loginShellNoticeKind() == true)
        return false;
    return !profile.get() || profile.get()->isAdministrator;
}

// Here loginShellFiles is filled only by the bash branch of checkLoginShell, so there is no
// sentence before that has run, nor when no configuration file was found.
std::optional<std::string> SetupFlowModel::bashSettingsNotice() const {
    if (!canSwitchToZsh() || !loginShellFiles.get() || !loginShellFiles.get()->configFile)
        return std::nullopt;
    return "Your own settings in `" + *loginShellFiles.get()->configFile +
           "` won't be moved to zsh. Copy any you still need into `~/.zprofile`.";
}

void SetupFlowModel::checkLoginShell() {
    const auto kind = loginShellNoticeKind();
    // `!kind` asks whether any notice applies, not which one. An earlier decision of this process
    // also skips the notice, and no shown event is sent then.
    if (!kind || collaborators_.processWide->loginShellChoice.get()) {
        moveOnAfterLoginShell();
        return;
    }
    // The dereference relies on the test above: a kind exists only when there is a profile.
    const auto& machine = *profile.get();
    if (*kind) {
        TelemetryEvents::fishShellSurfaced(machine.isAdministrator);
    } else {
        // Calling an empty std::function throws, so its presence is tested first. When it is
        // absent or finds nothing, default BashFiles stand in, which keeps the `files->` reads
        // below valid.
        auto files = bashFilesNow ? bashFilesNow() : std::nullopt;
        if (!files)
            files = LoginShell::BashFiles{};
        loginShellFiles.set(files);
        TelemetryEvents::send(
            "login_shell_surfaced",
            {{"shell", JSONValue::string("bash")},
             {"bash_path", JSONValue::string(std::string(
                               rawValue(LoginShell::bashKind(machine.loginShellPath))))},
             {"bash_warning_silenced", JSONValue::boolean(files->warningSilenced)},
             {"has_bash_config", JSONValue::boolean(files->hasConfig)},
             {"is_admin", JSONValue::boolean(machine.isAdministrator)}});
    }
    // The step is assigned last, so the files are already published when its change hook runs and
    // starts the click guard.
    step.set(Step::loginShellNotice());
}

// Only the panel opens: the step stays on the notice and no choice is recorded until
// loginShellRunFinished gets the outcome.
void SetupFlowModel::startZshSwitch() {
    const auto remedy = SetupRemediation::switchLoginShellToZsh();
    pendingInstall.set(PendingInstall{.id = remedy.id(),
                                      .title = remedy.displayLabel(),
                                      .remediations = {remedy},
                                      .continuesPastFailure = false,
                                      .notices = {}});
}

void SetupFlowModel::continueFromLoginShellNotice() {
    if (loginShellNoticeKind() == true) {
        TelemetryEvents::send(TelemetryEvents::loginShellAction(Action::continueAnyway));
        recordLoginShellChoice(LoginShellChoice::fish);
    } else {
        TelemetryEvents::send(TelemetryEvents::loginShellAction(Action::standardAccount));
        recordLoginShellChoice(LoginShellChoice::standardAccount);
    }
    moveOnAfterLoginShell();
}

void SetupFlowModel::keepBashAtLoginShellNotice() {
    TelemetryEvents::send(TelemetryEvents::loginShellAction(Action::keepBash));
    recordLoginShellChoice(LoginShellChoice::keptBash);
    moveOnAfterLoginShell();
}

void SetupFlowModel::loginShellRunFinished(
    SetupActionProgressView::Outcome outcome,
    const std::optional<SetupActionProgressView::FailureDetail>& detail) {
    const auto summary = LoginShell::classifySwitchFailure(outcome, detail);
    // The event and any refusal are recorded before the step is tested, so a report that arrives
    // late still counts in both, though it no longer moves the run.
    TelemetryEvents::send(TelemetryEvents::loginShellAction(
        Action::switchToZsh, reported(summary.reported), summary.reason));
    if (outcome == SetupActionProgressView::Outcome::failure && detail &&
        detail->administratorRefusal)
        administratorRefusals.modify(
            [&](auto& refusals) { refusals.insert(*detail->administratorRefusal); });
    if (!step->as<Step::LoginShellNotice>())
        return; // the report came after the user moved on
    if (!summary.remembered)
        return; // a password problem or an unfinished run: the notice stays for another try
    // Any remembered decision other than switched is stored as keptBash, the same value that the
    // notice's own button records.
    recordLoginShellChoice(*summary.remembered == LoginShell::SwitchDecision::switched
                               ? LoginShellChoice::switched
                               : LoginShellChoice::keptBash);
    moveOnAfterLoginShell();
}

} // namespace qrvn
