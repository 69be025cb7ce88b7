#pragma once
// An edition's screen texts for the workflow. Texts that the editions share have a default
// here; the others every edition supplies.

#include "model/SetupDiagnosis.h"
#include "model/SpineScreenCopy.h"
#include "model/SpineSummaryRow.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class SpineCopyProviding {
public:
    virtual ~SpineCopyProviding() = default;

    // The texts of a domain's stage screen; absent when the edition has none for it (the stage
    // then shows its diagnosis texts).
    virtual std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const = 0;
    // The title of the domain's row on the summary screen.
    virtual std::string summaryRowTitle(const std::string& domainID,
                                        const SetupDiagnosis& diagnosis) const = 0;

    virtual std::string summaryTitle() const { return "Your Mac"; }
    virtual std::string needsAttentionTitle() const { return "Your Mac now"; }
    virtual std::string allReadyTitle() const { return "Your Mac now"; }
    virtual std::string spineIntro() const {
        return "This app steps you through each item that needs attention, one at a time. "
               "Nothing changes without your okay, and you can skip any item.";
    }
    virtual std::string verifyingTitle() const = 0;
    virtual std::string moreSectionTitle() const { return "Ready for more?"; }
    virtual std::string keepGoingTitle() const = 0;
    virtual std::string keepGoingBody() const {
        return "Keep going to Quorvane with useful and essential software. Choose what you want, "
               "and skip anything you don't need.";
    }
    virtual std::string doneTitle() const { return "Done"; }
    virtual std::string readyHeadline() const = 0;
    virtual std::string notFinishedHeadline() const { return "Setup didn't finish"; }
    virtual std::string verifiedSubtitle() const {
        return "Everything below was checked and works";
    }
    virtual std::string retryAdvice() const {
        return "Some items below still need setting up. To try again, open this app and click "
               "Check my setup. Anything already done is skipped.";
    }
    // Shown only when not empty.
    virtual std::string outcomeNote() const { return ""; }
    virtual std::string completionQuestion() const {
        return "Did this pretty much complete what you came to do?";
    }
    virtual std::string readyArticlePath() const = 0;           // guide-site path
    virtual std::string troubleshootingArticlePath() const = 0; // guide-site path
    virtual std::string satisfactionTitle() const { return "One last question"; }
    virtual std::string projectLocationPrompt() const { return "Choose where to put the project"; }
    // Rows added to the summary under a domain's row, given its diagnosis and the machine
    // profile when there is one; absent by default.
    virtual std::optional<std::vector<SpineSummaryRow>>
    extraSummaryRows(const std::string& /*domainID*/, const SetupDiagnosis& /*diagnosis*/,
                     const std::optional<SystemProfile>& /*profile*/) const {
        return std::nullopt;
    }
};

} // namespace qrvn
