// What the flow model learns when an install panel has finished: refusals, skills, typed
// packages, completed stages, the failure help of the stages that show it, the Xcode licence
// redirect and its retry, and whether the run stays on the stage or moves on.

#include "flow/SetupFlowModel.h"

#include "support/TemporaryFiles.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>

namespace qrvn {

namespace {

using InstallOutcome = SetupActionProgressView::Outcome;

// "xcode_license_action" with the latest licence evidence (read under its lock; maybe none).
void sendLicenseAction(TelemetryEvents::XcodeLicenseAction action,
                       const XcodeLicense::EvidenceRecord& evidence) {
    TelemetryEvents::send(TelemetryEvents::xcodeLicenseAction(action, evidence.latest()));
}

} // namespace

// installFailed keeps failure help only for these stages. The set is built once, so the returned
// reference stays valid.
const std::set<std::string>& SetupFlowModel::failureRampDomains() {
    static const std::set<std::string> domains{"clt", "shell-config", "homebrew"};
    return domains;
}

// Refusals and skills are recorded before the current step is looked at, because the return for a
// step that is not a stage would otherwise lose them. After that the stage on show, not the
// remedies, decides how the outcome is handled, except for a typed package.
void SetupFlowModel::installFinished(
    InstallOutcome outcome, const std::optional<SetupActionProgressView::FailureDetail>& detail,
    const std::vector<SetupRemediation>& remediations, const std::optional<PendingInstall>& install,
    const AppServices& services, const std::optional<SystemProfile>& fallbackProfile) {
    if (outcome == InstallOutcome::failure && detail && detail->administratorRefusal)
        administratorRefusals.modify(
            [&](auto& refusals) { refusals.insert(*detail->administratorRefusal); });
    // A panel that ends in failure, cancellation or deferral records no skill, whichever of its
    // remedies ran.
    if (outcome == InstallOutcome::success)
        for (const auto& remedy : remediations)
            if (const auto* skill = remedy.as<SetupRemediation::InstallSkill>())
                installedSkillSlugsThisRun.insert(skill->skill.slug);

    const auto* stage = step.get().as<Step::Stage>();
    if (!stage)
        return;
    const std::string d = stage->domainID;

    // A panel on this stage without a typed formula skips this block and is handled by the switch
    // below like that of any other stage.
    if (d == "user-package") {
        const auto typed =
            std::find_if(remediations.begin(), remediations.end(), [](const auto& r) {
                return r.template as<SetupRemediation::InstallUserFormula>() != nullptr;
            });
        if (typed != remediations.end()) {
            const auto name = typed->as<SetupRemediation::InstallUserFormula>()->name;
            const bool needsLicense = detail && detail->requiresXcodeLicense;
            // Each line gets a fresh id, so the same package tried twice gives two separate lines.
            const auto addLine = [&](bool succeeded) {
                userPackageResults.modify([&](auto& lines) {
                    lines.push_back({.id = makeUUIDString(), .name = name, .succeeded = succeeded});
                });
            };
            if (outcome == InstallOutcome::success) {
                addLine(true);
                // Returning here bypasses installSucceeded, so a typed package does not mark the
                // stage completed.
                reprobeAndRebuild(services, fallbackProfile);
                return;
            }
            // Neither outcome adds a result line, and a deferred package does not advance the run
            // as a deferral does in the switch below.
            if (outcome == InstallOutcome::canceled || outcome == InstallOutcome::deferred)
                return;
            if (!needsLicense) {
                addLine(false);
                return;
            }
            // A failure for want of the licence goes on as any other stage's failure.
        }
    }

    switch (outcome) {
    case InstallOutcome::success:
        installSucceeded(d, remediations, services, fallbackProfile);
        break;
    case InstallOutcome::failure:
        // A missing detail is replaced by a default one, so the separate flag is what tells
        // installFailed that there was none.
        installFailed(d, detail.value_or(SetupActionProgressView::FailureDetail{}),
                      detail.has_value(), remediations, install, services, fallbackProfile);
        break;
    case InstallOutcome::canceled:
        break;
    // Moves on without marking the stage completed or clearing its earlier failure help.
    case InstallOutcome::deferred:
        reprobeAndAdvance(services, fallbackProfile, d);
        break;
    }
}

void SetupFlowModel::installSucceeded(const std::string& d,
                                      const std::vector<SetupRemediation>& remediations,
                                      const AppServices& services,
                                      const std::optional<SystemProfile>& fallbackProfile) {
    markDomainCompleted(d, services);
    recordCreatedProjects(remediations, services);
    // Erasing an absent key does nothing, so stages that never keep failure help need no check
    // here.
    failedStageErrors.modify([&](auto& errors) { errors.erase(d); });
    failedStageRequiresMacOSUpdate.modify([&](auto& domains) { domains.erase(d); });
    failedStageLinks.modify([&](auto& links) { links.erase(d); });
    failedStageRemediations.modify([&](auto& remedies) { remedies.erase(d); });
    if (d == "clt")
        failedToolsCause.set(std::nullopt);
    if (d != "xcode-license") {
        reprobeAndAdvance(services, fallbackProfile, d);
        return;
    }
    sendLicenseAction(TelemetryEvents::XcodeLicenseAction::accepted,
                      *collaborators_.licenseEvidence);
    // The acceptance settles what installFailed recorded: the requirement, an earlier refusal and
    // a skip are all withdrawn before the run goes on.
    xcodeLicenseRequiredByInstall.set(false);
    xcodeLicenseRefusedAfterAccept.set(false);
    xcodeLicenseSkipped.set(false);
    if (!licenseRetry) {
        reprobeAndAdvance(services, fallbackProfile, "xcode-license");
        return;
    }
    // Moving out of an optional leaves it engaged, so the reset is needed. Without it a second
    // acceptance would start a retry from a moved-from value instead of advancing.
    auto retry = std::move(*licenseRetry);
    licenseRetry.reset();
    retryAfterLicense(std::move(retry), services, fallbackProfile);
}

// Works in two waits: the re-probe, then a short delay between showing the old stage and starting
// its install. The step is checked after each wait, so a user who has moved on is not pulled back.
// The callbacks hold the model weakly and do not keep it alive.
void SetupFlowModel::retryAfterLicense(LicenseRetry retry, const AppServices& services,
                                       const std::optional<SystemProfile>& fallbackProfile) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    reprobeAndRebuild(services, fallbackProfile, [weak, retry = std::move(retry)] {
        const auto model = weak.lock();
        if (!model || model->step.get() != Step::stage("xcode-license"))
            return; // the user left the licence stage: the retry is dropped
        const auto back = Step::stage(retry.domainID);
        model->step.set(back);
        // The comparison with `back` covers a step change during the delay; the install then never
        // becomes pending.
        model->collaborators_.dispatcher->postAfter(kLicenseRetryDelay,
                                                    [weak, back, install = retry.install] {
                                                        const auto again = weak.lock();
                                                        if (again && again->step.get() == back)
                                                            again->pendingInstall.set(install);
                                                    });
    });
}

void SetupFlowModel::installFailed(
    const std::string& d, const SetupActionProgressView::FailureDetail& detail, bool hasDetail,
    const std::vector<SetupRemediation>& remediations, const std::optional<PendingInstall>& install,
    const AppServices& services, const std::optional<SystemProfile>& fallbackProfile) {
    // A failed acceptance leaves licenseRetry in place, so a later success can still return to the
    // install that needed the licence.
    if (d == "xcode-license") {
        sendLicenseAction(TelemetryEvents::XcodeLicenseAction::failed,
                          *collaborators_.licenseEvidence);
        if (detail.requiresXcodeLicense)
            xcodeLicenseRefusedAfterAccept.set(true);
    } else if (detail.requiresXcodeLicense && workflow.get()) {
        const auto primary = workflow.get()->primaryStages();
        // The redirect needs a licence stage in the workflow. Without one, the failure is handled
        // below as an ordinary one.
        if (std::find(primary.begin(), primary.end(), "xcode-license") != primary.end()) {
            xcodeLicenseRequiredByInstall.set(true);
            xcodeLicenseSkipped.set(false);
            // Keeps the stage to return to and the install to repeat; installSucceeded takes them
            // up once the licence is accepted.
            if (install)
                licenseRetry = LicenseRetry{d, *install};
            // Rebuilt from its own steps, without a new probe.
            auto steps = hideAIScreensWithoutAssistant(workflow.get()->steps, probes.get(),
                                                       config.spinePolicy);
            steps = applyXcodeLicenseRequirement(applyCompletedDomains(std::move(steps)));
            // The workflow is replaced before the step, so whoever reacts to the new step finds
            // the rebuilt list. The return then skips the failure help for an install that is only
            // waiting for the licence.
            workflow.set(SetupWorkflow{std::move(steps)});
            step.set(Step::stage("xcode-license"));
            return;
        }
    }

    // Every record is either written or erased, so the help describes the latest failure alone. If
    // homebrew first fails for an old macOS and then for another reason, the second pass removes
    // the macOS entry. Without a detail the error text is empty, but its key still exists.
    if (failureRampDomains().contains(d)) {
        // The help's text: what the screen shows, else the output's tail; none without a detail.
        const std::string text =
            hasDetail ? detail.screenText.value_or(detail.errorText) : std::string();
        failedStageErrors.modify([&](auto& errors) { errors[d] = text; });
        failedStageRequiresMacOSUpdate.modify([&](auto& domains) {
            if (detail.requiresMacOSUpdate)
                domains.insert(d);
            else
                domains.erase(d);
        });
        failedStageLinks.modify([&](auto& links) {
            if (detail.helpLink)
                links[d] = *detail.helpLink;
            else
                links.erase(d);
        });
        failedStageRemediations.modify([&](auto& remedies) { remedies[d] = remediations; });
    }

    if (d == "clt") {
        failedToolsCause.set(detail.toolsCause);
        if (detail.toolsStillDamagedAfterReinstall) {
            std::weak_ptr<SetupFlowModel> weak = weak_from_this();
            // The services, profile and stage id are captured by value, because the references
            // passed in may be gone when the re-probe completes.
            reprobeAndRebuild(services, fallbackProfile, [weak, services, fallbackProfile, d] {
                if (const auto model = weak.lock())
                    model->checkDamagedToolsAfterReinstall(services, fallbackProfile, d);
            });
            // Leaves the next move to the damaged-tools check, so the partial-failure rule below
            // does not also advance the run.
            return;
        }
    }

    // Stages named in the policy move on despite the failure; for the others nothing here changes
    // the step.
    if (config.spinePolicy.advanceOnPartialFailureDomains.contains(d))
        reprobeAndAdvance(services, fallbackProfile, d);
}

} // namespace qrvn
