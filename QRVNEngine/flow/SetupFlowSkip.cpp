// The two choices that move a run on without installing anything: skipping the stage on screen,
// and the keep-going gate after the offer band.

#include "flow/OfferEvents.h"
#include "flow/SetupFlowModel.h"
#include "model/FoundationDiagnoses.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

constexpr const char* kXcodeLicense = "xcode-license";

std::optional<std::string>
homebrewStateOf(const std::optional<SpineRenderPolicy::KeepGoingForm>& form) {
    return form ? std::optional(form->homebrewState) : std::nullopt;
}

} // namespace

void SetupFlowModel::skipStage(const std::string& d) {
    // Sends "xcode_license_action" "skipped" with the latest evidence and remembers the skip.
    const auto reportLicenseSkip = [this] {
        const auto evidence = collaborators_.licenseEvidence
                                  ? collaborators_.licenseEvidence->latest()
                                  : std::nullopt;
        TelemetryEvents::send(TelemetryEvents::xcodeLicenseAction(
            TelemetryEvents::XcodeLicenseAction::skipped, evidence));
        xcodeLicenseSkipped.set(true);
    };
    // Shows again the stage whose install the licence question interrupted, when one waits.
    const auto returnToInterruptedStage = [this](const char* reason) {
        if (!licenseRetry)
            return false;
        const auto retry = std::move(*licenseRetry);
        licenseRetry.reset();
        if (reason)
            TelemetryEvents::sendRemediationSkipped(kXcodeLicense, reason);
        step.set(Step::stage(retry.domainID));
        return true;
    };
    const auto skipWith = [this, &d](const char* reason) {
        TelemetryEvents::sendRemediationSkipped(d, reason);
        advanceAfterStage(d);
    };

    if (stageBlockedByAdminRefusal(d) || stageBlockedByOtherAccountHomebrew(d)) {
        TelemetryEvents::sendRemediationSkipped(d, "requires_admin");
        if (d == kXcodeLicense) {
            reportLicenseSkip();
            if (returnToInterruptedStage(nullptr))
                return;
            // Without a waiting retry the licence stage moves on like any other: a skip never
            // leaves the user on the stage they skipped.
        }
        advanceAfterStage(d);
        return;
    }
    if (skippedXcodeLicenseStillBlocks() && (d == "homebrew" || !isHomebrewIndependent(d))) {
        skipWith("xcode_license_not_accepted");
        return;
    }
    if (homebrewBlockedByCommandLineTools(d)) {
        skipWith("homebrew_needs_command_line_tools");
        return;
    }
    if (d == "homebrew" && profile.get() && probes.get() &&
        homebrewState(*profile.get(), *probes.get()) == HomebrewState::shellenvMissing)
        skippedFinishHomebrewSetup = true; // verification then leaves Homebrew as it is
    if (d == kXcodeLicense) {
        reportLicenseSkip();
        if (returnToInterruptedStage("user_skipped_stage"))
            return;
    }
    const auto& offers = config.spinePolicy.offers;
    if (const auto offer = offers.find(d);
        offer != offers.end() && !actedOfferDomains.contains(d)) {
        actedOfferDomains.insert(d);
        TelemetryEvents::send(OfferEvents::offerAction(offer->second, "dismissed"));
        advanceAfterStage(d);
        return;
    }
    skipWith("user_skipped_stage");
}

std::optional<SpineRenderPolicy::KeepGoingForm> SetupFlowModel::keepGoingForm() const {
    if (!config.spinePolicy.keepGoingForm)
        return std::nullopt;
    return config.spinePolicy.keepGoingForm(profile.get(), probes.get());
}

void SetupFlowModel::keepGoingShown() {
    keepGoingDisplayInRun = collaborators_.processWide->displayCounter.increment(
        lowercased(TelemetryEvents::target().runID()), "keep_going_shown");
    shownKeepGoingForm = keepGoingForm();
    TelemetryEvents::send(TelemetryEvents::keepGoingShown(keepGoingDisplayInRun,
                                                          homebrewStateOf(shownKeepGoingForm)));
}

void SetupFlowModel::finishHere() {
    TelemetryEvents::send(TelemetryEvents::keepGoingAction(
        TelemetryEvents::KeepGoingChoice::finishHere, keepGoingDisplayInRun,
        homebrewStateOf(shownKeepGoingForm)));
    step.set(Step::outcome());
}

} // namespace qrvn
