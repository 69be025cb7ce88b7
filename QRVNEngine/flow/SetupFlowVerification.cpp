// The end of a run: the one-time Homebrew revisit, the edition's verification and its event,
// the outcome's lines or audit, the user's self-report and the satisfaction question.

#include "flow/SetupFlowModel.h"

#include "model/FoundationDiagnoses.h"
#include "services/LiveKeyValueStore.h"
#include "support/Guarded.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>

namespace qrvn {

namespace {

// Either state rules out the revisit on the last known probe, which spares a second probe of the
// Mac.
bool homebrewReadyOrTwoCopies(const SystemProfile& profile, const SetupProbeBundle& probes) {
    const auto state = homebrewState(profile, probes);
    return state == HomebrewState::ready || state == HomebrewState::twoCopies;
}

// Created on first use and shared by the whole process; runVerifier turns to it only when the
// configuration brings no verifier.
Guarded<std::shared_ptr<const SetupVerifier>>& fallbackVerifier() {
    static Guarded<std::shared_ptr<const SetupVerifier>> verifier;
    return verifier;
}

// Without a verifier of the edition's or a fallback, nothing can show that the run worked.
SetupVerificationResult failedWithoutVerifier() {
    SetupVerificationResult result("", false);
    result.engineOutcome = "no_verifier";
    return result;
}

} // namespace

// A failed result still opens the offers if its details hold desktop_present with exactly the text
// "true"; a missing entry or other text doesn't.
bool verificationOpensOfferBand(const SetupVerificationResult& result) {
    if (result.passed)
        return true;
    const auto desktop = result.details.find("desktop_present");
    return desktop != result.details.end() && desktop->second == "true";
}

// Calls done(true) when the step has moved to the Homebrew stage and verification must wait, and
// done(false) when it can go on. If the model is gone or the user has left the step during the
// probe, done isn't called at all.
void SetupFlowModel::revisitHomebrewBeforeVerify(const AppServices& services,
                                                 std::function<void(bool)> done) {
    const auto declined = [&] {
        // The first flag limits the detour to one: advanceAfterStage leads back to verification,
        // which asks here again and must then get through.
        if (revisitedHomebrewSetup || skippedFinishHomebrewSetup || !workflow.get())
            return true;
        const auto primary = workflow.get()->primaryStages();
        if (std::find(primary.begin(), primary.end(), "homebrew") == primary.end() ||
            completedThisRun.contains("homebrew") || !profile.get() || !probes.get())
            return true;
        return homebrewReadyOrTwoCopies(*profile.get(), *probes.get());
    };
    if (declined()) {
        done(false);
        return;
    }
    // The callback may run after the model is destroyed, so it holds a weak reference and not
    // this.
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    const Step before = step.get();
    probeMachine(services, profile.get(), [weak, before, services, done](ProbeResult result) {
        const auto model = weak.lock();
        if (!model || model->step.get() != before)
            return; // the user moved on while the Mac was probed
        // Only a missing shellenv is worth the detour. A failed probe or any other state goes on
        // to verification with the earlier profile and probes still in place.
        if (!result ||
            homebrewState(result->first, result->second) != HomebrewState::shellenvMissing) {
            done(false); // the new probe is dropped
            return;
        }
        // Both flags and the new probe are in place before the step changes, so whatever reacts to
        // the new step sees them. The first flag prevents another detour, the second makes
        // advanceAfterStage return to verification.
        model->revisitedHomebrewSetup = true;
        model->homebrewRevisitReturnsToVerify = true;
        model->takeProbe(services, std::move(result->first), std::move(result->second));
        model->step.set(Step::stage("homebrew"));
        done(true);
    });
}

void SetupFlowModel::startVerification(const AppServices& services) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    revisitHomebrewBeforeVerify(services, [weak, services](bool revisited) {
        const auto model = weak.lock();
        if (!model || revisited)
            return;
        model->runVerifier(services);
    });
}

void SetupFlowModel::installFallbackVerifier(std::shared_ptr<const SetupVerifier> verifier) {
    fallbackVerifier().set(std::move(verifier));
}

// Copies what the background work needs before it starts, so that work doesn't touch the model.
// The model is used again only in the posted callback, and only if it still exists and is on the
// same step.
void SetupFlowModel::runVerifier(const AppServices& services) {
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    const auto verifier = config.verifier ? config.verifier : fallbackVerifier().get();
    const auto machine = profile.get();
    const Step before = step.get();
    const auto dispatcher = collaborators_.dispatcher;
    runInBackground([weak, verifier, machine, services, dispatcher, before] {
        // The verifier's login shells are bounded by the shell runner (kLoginShellTimeLimit).
        auto result =
            verifier ? verifier->verify(machine, ShellRunner{services.processRunner}, services.fs)
                     : failedWithoutVerifier();
        dispatcher->post([weak, before, result = std::move(result)] {
            const auto model = weak.lock();
            if (!model || model->step.get() != before)
                return; // the user left the verification meanwhile
            // Stored and reported before the step moves, because refreshOutcomeAudit reads
            // verifyResult to decide whether to collect the audit.
            model->verifyResult.set(result);
            model->reportVerification(result);
            if (model->config.spinePolicy.alwaysEntersOfferBand ||
                verificationOpensOfferBand(result))
                model->enterOfferBand();
            else
                model->step.set(Step::outcome());
        });
    });
}

// Sends at most one event per model. A repeated verification still replaces verifyResult in
// runVerifier but sends nothing more.
void SetupFlowModel::reportVerification(const SetupVerificationResult& result) {
    if (didEmitVerify)
        return;
    didEmitVerify = true;
    const std::string engineOutcome = result.engineOutcome.value_or("");
    const JSONProperties extras =
        config.spinePolicy.verifyPayloadExtras
            ? config.spinePolicy.verifyPayloadExtras(result, profile.get())
            : JSONProperties{};
    // A missing exit code is sent as -1, which keeps it apart from a real 0, and a missing engine
    // outcome as an empty text.
    if (result.passed)
        TelemetryEvents::send(
            TelemetryEvents::verifyPassed(trimmed(result.rawOutput), engineOutcome, extras));
    else
        TelemetryEvents::send(
            TelemetryEvents::verifyFailed(engineOutcome, result.exitCode.value_or(-1),
                                          result.failedChecks, result.errorText, extras));
}

// An edition with its own outcome lines gets them at once, whatever the verification said.
// Otherwise the audit is collected in the background, only after a passed verification, and is
// dropped if the step has changed by the time it is ready.
void SetupFlowModel::refreshOutcomeAudit(const AppServices& services) {
    if (config.spinePolicy.outcomeLines) {
        outcomeLines.set(config.spinePolicy.outcomeLines(services.fs));
        return;
    }
    if (!verifyResult.get() || !verifyResult.get()->passed)
        return;
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    const auto machine = profile.get();
    const auto dispatcher = collaborators_.dispatcher;
    // This plain pointer is used on the background thread without the model being kept alive, so
    // the process-wide state must outlive the audit.
    auto* processWide = collaborators_.processWide;
    const auto limit = collaborators_.auditCheckLimit;
    const Step before = step.get();
    runInBackground([weak, machine, services, dispatcher, processWide, limit, before] {
        auto sections =
            collectOutcomeAudit(machine, services.processRunner, services.fs, *processWide, limit);
        dispatcher->post([weak, before, sections = std::move(sections)] {
            const auto model = weak.lock();
            if (model && model->step.get() == before)
                model->outcomeAudit.set(sections);
        });
    });
}

// Returns true when the stored setting says the satisfaction question was already submitted,
// leaving the step alone. False means the question has just become the current step.
bool SetupFlowModel::reportOutcome(const std::string& selfReport) {
    auto& processWide = *collaborators_.processWide;
    // The claim is tested first, so it is used up even when the edition has no callback.
    if (processWide.emitGuard.claim("outcome_reported") && config.spinePolicy.onOutcomeReported) {
        const auto& result = verifyResult.get();
        config.spinePolicy.onOutcomeReported(result ? result->engineOutcome : std::nullopt,
                                             selfReport);
    }
    const auto key = ProductConfig::current().userDefaultsPrefix + ".nps_submitted";
    if (standardDefaults().boolean(key))
        return true;
    TelemetryEvents::npsShown();
    step.set(Step::satisfaction());
    return false;
}

// The live store is a static, so the returned reference stays valid after the call. A store given
// through the collaborators replaces it.
const KeyValueStoring& SetupFlowModel::standardDefaults() const {
    if (collaborators_.standardDefaults)
        return *collaborators_.standardDefaults;
    static const LiveKeyValueStore live(LiveKeyValueStore::standardFile());
    return live;
}

// The claim's result is ignored on purpose: taking it is enough to keep a later
// dismissSatisfaction from sending nps_dismissed, even from another model that shares the guard.
void SetupFlowModel::markSatisfactionResolved() {
    collaborators_.processWide->emitGuard.claim("satisfaction_resolved");
    satisfactionResolved = true;
}

void SetupFlowModel::dismissSatisfaction() {
    if (satisfactionResolved)
        return;
    if (collaborators_.processWide->emitGuard.claim("satisfaction_resolved"))
        TelemetryEvents::send("nps_dismissed", {});
    satisfactionResolved = true;
}

} // namespace qrvn
