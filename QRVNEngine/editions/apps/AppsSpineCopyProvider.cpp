/*
 * Picks the words for a screen or summary row from the stage id, trying the catalogue categories
 * first and falling back to the Claude provider. The keep-going form takes a separate path:
 * profile and probes become a detailed Homebrew state, that becomes one of three availabilities,
 * and the availability selects body, button titles and state tag together. Nothing is stored
 * between calls, so the same arguments give the same copy.
 */
#include "editions/apps/AppsSpineCopyProvider.h"

#include "model/FoundationDiagnoses.h"

namespace qrvn {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new classification. `unknown` breaks out to the shared last return, which also covers a value
// outside the enum.
std::string categoryStatus(SetupDiagnosisClassification classification) {
    switch (classification) {
    case SetupDiagnosisClassification::ready:
        return "installed";
    case SetupDiagnosisClassification::fixable:
        return "not installed yet";
    case SetupDiagnosisClassification::blocked:
        return "needs attention";
    case SetupDiagnosisClassification::unknown:
        break;
    }
    return "couldn't check";
}

} // namespace

std::optional<SpineScreenCopy>
AppsSpineCopyProvider::screenCopy(const std::string& domainID,
                                  const std::optional<SetupDiagnosis>& diagnosis) const {
    // A category's copy ignores the diagnosis, so its screen reads the same whether or not its
    // apps are installed.
    if (auto category = CatalogueCategory::byID(domainID))
        return SpineScreenCopy{category->title, category->title, category->description,
                               std::nullopt};
    // The literal has to stay equal to kAppsInstalledStageID, which the planner uses for this
    // stage; if they differ, the offer gets the fallback's text.
    if (domainID == "apps-installed")
        return SpineScreenCopy{"Your apps are installed", "Installed. Want more?", "",
                               std::nullopt};
    return claude.screenCopy(domainID, diagnosis);
}

std::string AppsSpineCopyProvider::summaryRowTitle(const std::string& domainID,
                                                   const SetupDiagnosis& diagnosis) const {
    // A category titled "Notes" with a fixable diagnosis becomes "Notes: not installed yet".
    if (auto category = CatalogueCategory::byID(domainID))
        return category->title + ": " + categoryStatus(diagnosis.classification);
    return claude.summaryRowTitle(domainID, diagnosis);
}

SpineRenderPolicy::KeepGoingForm appsKeepGoingForm(HomebrewAvailability availability,
                                                   bool isAdministrator, int macOSMajor,
                                                   int macOSMinor) {
    static const std::string appStore =
        "Homebrew is like an app store for the Mac, with free apps. ";
    SpineRenderPolicy::KeepGoingForm form;
    form.headline = "More apps with Homebrew";
    switch (availability) {
    case HomebrewAvailability::missing:
        form.body = appStore +
                    "It was originally built for developers. The next screens show technical "
                    "details, but this app takes care of everything, so you get Homebrew and "
                    "more free apps, without technical know-how.\n\n"
                    "To get access, this app will install Apple's Command Line Tools and "
                    "Homebrew. It usually takes about 4 minutes, sometimes 10 or more, and your "
                    "Mac will ask for your password.";
        // The notes are independent and keep this order: a standard account on macOS 26.1 gets
        // both, an administrator on 26.2 gets none.
        if (!isAdministrator)
            form.notes.emplace_back("You'll need an administrator's name and password.");
        // Matches 26.0 and 26.1 only; 25.x and 27.0 fail the first test.
        if (macOSMajor == 26 && macOSMinor < 2)
            form.notes.emplace_back("Update macOS first: Apple doesn't offer the Command Line "
                                    "Tools for this version.");
        form.continueTitle = "More apps";
        form.finishTitle = "Finish here";
        form.homebrewState = "missing";
        break;
    case HomebrewAvailability::broken:
        form.body = appStore + "But Homebrew on your Mac needs repair. The repair usually takes a "
                               "few minutes, and your Mac will ask for your password.";
        form.continueTitle = "Repair Homebrew";
        form.finishTitle = "Finish here";
        form.homebrewState = "broken";
        break;
    case HomebrewAvailability::working:
        form.body = appStore + "You've got Homebrew installed. Continue for more recommended "
                               "free apps.";
        form.continueTitle = "Continue";
        form.finishTitle = "Skip";
        form.homebrewState = "working";
        break;
    }
    return form;
}

std::optional<SpineRenderPolicy::KeepGoingForm>
keepGoingFormFor(const std::optional<SystemProfile>& profile,
                 const std::optional<SetupProbeBundle>& probes) {
    // The Homebrew state is worked out from both values, so with either one absent there is
    // nothing to base the wording on.
    if (!profile || !probes)
        return std::nullopt;
    // For example, `intelPrefix` maps to `broken`, which yields the "Repair Homebrew" button.
    return appsKeepGoingForm(homebrewAvailability(homebrewState(*profile, *probes)),
                             profile->isAdministrator, profile->macosVersion.majorVersion,
                             profile->macosVersion.minorVersion);
}

} // namespace qrvn
