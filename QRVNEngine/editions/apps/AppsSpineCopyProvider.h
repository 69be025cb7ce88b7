#pragma once
// The free-apps edition's screen texts. Catalogue categories speak with their own title and
// description, the "apps-installed" offer has its own words, and the verifying, keep-going and
// outcome screens talk about apps; every other stage (the Homebrew foundation) is worded by the
// Claude family's texts. Also the keep-going form that invites the user to more apps through
// Homebrew, worded by how Homebrew stands on the Mac. No state.

#include "editions/apps/Catalogue.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineRenderPolicy.h"

#include <optional>
#include <string>

namespace qrvn {

class AppsSpineCopyProvider final : public SpineCopyProviding {
public:
    // Words the stages that are neither a catalogue category nor "apps-installed".
    ClaudeSpineCopyProvider claude;

    std::optional<SpineScreenCopy>
    screenCopy(const std::string& domainID,
               const std::optional<SetupDiagnosis>& diagnosis) const override;
    std::string summaryRowTitle(const std::string& domainID,
                                const SetupDiagnosis& diagnosis) const override;

    std::string verifyingTitle() const override { return "Checking your apps\u2026"; }
    std::string moreSectionTitle() const override { return "More apps with Homebrew"; }
    std::string keepGoingTitle() const override { return "More apps with Homebrew"; }
    std::string keepGoingBody() const override { return ""; }
    std::string readyHeadline() const override { return "Your free apps are ready"; }
    // Heads an outcome where some chosen apps failed, so it must not say they are ready.
    std::string notFinishedHeadline() const override { return "Not every app was installed"; }
    std::string retryAdvice() const override {
        return "Some apps were not installed. Close and open this app and try again. Apps "
               "already installed will be skipped.";
    }
    std::string readyArticlePath() const override { return ""; }
    std::string troubleshootingArticlePath() const override { return ""; }
};

// The keep-going form for the state of Homebrew, the account kind and the macOS version.
SpineRenderPolicy::KeepGoingForm appsKeepGoingForm(HomebrewAvailability availability,
                                                   bool isAdministrator, int macOSMajor,
                                                   int macOSMinor);

// The render policy's keep-going form: none until both the profile and the probe results exist.
std::optional<SpineRenderPolicy::KeepGoingForm>
keepGoingFormFor(const std::optional<SystemProfile>& profile,
                 const std::optional<SetupProbeBundle>& probes);

} // namespace qrvn
