// After an install the flow model probes the Mac again and rebuilds the workflow before it
// chooses the next stage; and the damaged-tools screen's "Check again" and skip.

#include "flow/SetupFlowModel.h"

#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

void sendToolsDamagedAction(const char* action) {
    TelemetryEvents::send("clt_damaged_action", {{"action", JSONValue::string(action)}});
}

} // namespace

// The order matters: the steps are built from the profile and probes set just before and from a
// session that includes the latest answers. Setting the workflow last means that anything reacting
// to it finds matching evidence.
void SetupFlowModel::takeProbe(const AppServices& services, SystemProfile newProfile,
                               SetupProbeBundle newProbes) {
    profile.set(std::move(newProfile));
    probes.set(std::move(newProbes));
    currentSession = sessionFromAnswers(services);
    workflow.set(SetupWorkflow{buildRunSteps(*profile.get(), *probes.get(), currentSession)});
}

// Probes and, if a profile came back, takes it over through takeProbe. The weak pointer lets the
// model go away during the probe; then neither the rebuild nor the continuation runs.
void SetupFlowModel::reprobeAndRebuild(const AppServices& services,
                                       std::optional<SystemProfile> fallbackProfile,
                                       std::function<void()> then) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    probeMachine(services, std::move(fallbackProfile),
                 [weak, services, then = std::move(then)](ProbeResult result) {
                     const auto model = weak.lock();
                     if (!model)
                         return;
                     // Without a profile the model keeps what it had.
                     if (result)
                         model->takeProbe(services, std::move(result->first),
                                          std::move(result->second));
                     // Runs after a failed probe too, so a continuation must not assume fresh
                     // evidence: it may see the old profile and workflow, or none.
                     if (then)
                         then();
                 });
}

// Keeps a copy of the step from before the probe and compares it afterwards. If they are equal,
// the run advances from domainID using the rebuilt workflow.
void SetupFlowModel::reprobeAndAdvance(const AppServices& services,
                                       std::optional<SystemProfile> fallbackProfile,
                                       const std::string& domainID) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    const Step before = step.get();
    reprobeAndRebuild(services, std::move(fallbackProfile), [weak, before, domainID] {
        const auto model = weak.lock();
        // A user who moved on while the Mac was probed is not moved a second time.
        if (model && model->step.get() == before)
            model->advanceAfterStage(domainID);
    });
}

// Judges by the profile the model holds now, not by a new probe. Tools that are still damaged set
// the flag for the screen; any other health, or no profile, clears it.
void SetupFlowModel::checkDamagedToolsAfterReinstall(const AppServices& services,
                                                     std::optional<SystemProfile> fallbackProfile,
                                                     const std::string& domainID) {
    if (step.get() != Step::stage("clt"))
        return;
    const auto& now = profile.get();
    damagedToolsSurvivedReinstall.set(now && now->commandLineToolsHealth() ==
                                                 CommandLineToolsHealth::damaged);
    if (damagedToolsSurvivedReinstall.get())
        setClicksGuarded(true);
    // Only the domains listed in the policy move on after such a failure; for the others the stage
    // stays on screen.
    if (config.spinePolicy.advanceOnPartialFailureDomains.contains(domainID))
        reprobeAndAdvance(services, std::move(fallbackProfile), domainID);
}

// Probes again and acts on the health found: healthy advances, absent prepares an install, damaged
// keeps the screen. Nothing happens if the user has left the stage or there is no profile.
void SetupFlowModel::recheckDamagedCommandLineTools(const AppServices& services,
                                                    std::optional<SystemProfile> fallbackProfile) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    reprobeAndRebuild(services, std::move(fallbackProfile), [weak] {
        const auto model = weak.lock();
        if (!model || model->step.get() != Step::stage("clt") || !model->profile.get())
            return;
        switch (model->profile.get()->commandLineToolsHealth()) {
        case CommandLineToolsHealth::healthy:
            model->damagedToolsStillPresent.set(false);
            model->damagedToolsSurvivedReinstall.set(false);
            sendToolsDamagedAction("repaired");
            model->advanceAfterStage("clt");
            break;
        // With the damaged tools gone there is nothing left to repair, but the tools are still
        // needed. The run stays on the stage and a pending install with the reinstall remedy alone
        // is set, instead of advancing.
        case CommandLineToolsHealth::absent: {
            model->damagedToolsStillPresent.set(false);
            model->damagedToolsSurvivedReinstall.set(false);
            sendToolsDamagedAction("removed");
            const auto reinstall = SetupRemediation::reinstallCommandLineTools();
            model->pendingInstall.set(PendingInstall{.id = reinstall.id(),
                                                     .title = reinstall.displayLabel(),
                                                     .remediations = {reinstall},
                                                     .continuesPastFailure = false,
                                                     .notices = {}});
            break;
        }
        case CommandLineToolsHealth::damaged:
            // Only this flag changes: it records that a check found the damage again, while
            // damagedToolsSurvivedReinstall tells of a reinstall that did not help.
            model->damagedToolsStillPresent.set(true);
            sendToolsDamagedAction("still_present");
            break;
        }
    });
}

// Clears both flags first, so the damaged state does not outlast the stage. skipStage then does
// the moving on and sends its own skip event besides the one sent here.
void SetupFlowModel::skipDamagedCommandLineTools() {
    damagedToolsStillPresent.set(false);
    damagedToolsSurvivedReinstall.set(false);
    sendToolsDamagedAction("skipped");
    skipStage("clt");
}

} // namespace qrvn
