/*
 * Chooses between the fixed screen texts and the words of the diagnosis. Screen and summary row
 * use the same test for a Homebrew repair, so they switch together. The shared instance also
 * serves as the fallback when a configuration brings no texts.
 */
#include "model/ClaudeSpineCopyProvider.h"

#include "model/ClaudeSpineCopy.h"
#include "model/DomainStatusTitle.h"
#include "model/FoundationDiagnoses.h"

namespace qrvn {

namespace {

// A repair is recognised by its headline alone, so the diagnosis must carry these constants
// unaltered; any other headline gets the fixed install texts.
bool isHomebrewRepair(const std::string& domainID, const SetupDiagnosis& diagnosis) {
    return domainID == "homebrew" && (diagnosis.headline == kHomebrewNotOnPathHeadline ||
                                      diagnosis.headline == kHomebrewShellenvMissingHeadline);
}

} // namespace

std::optional<SpineScreenCopy>
ClaudeSpineCopyProvider::screenCopy(const std::string& domainID,
                                    const std::optional<SetupDiagnosis>& diagnosis) const {
    auto screen = ClaudeSpineCopy::domainScreen(domainID);
    if (!screen)
        return std::nullopt;
    // Without a diagnosis the fixed screen is shown.
    if (diagnosis && isHomebrewRepair(domainID, *diagnosis))
        return SpineScreenCopy{screen->windowTitle, diagnosis->headline, diagnosis->detail,
                               std::nullopt};
    return SpineScreenCopy{std::move(screen->windowTitle), std::move(screen->headline),
                           std::move(screen->body), std::move(screen->footer)};
}

std::string ClaudeSpineCopyProvider::summaryRowTitle(const std::string& domainID,
                                                     const SetupDiagnosis& diagnosis) const {
    // If no phrase exists for the headline, the general status title below is used instead.
    if (isHomebrewRepair(domainID, diagnosis))
        if (auto phrase = homebrewSummaryPhrase(diagnosis.headline))
            return "Homebrew: " + *phrase;
    return domainStatusTitle(domainID, diagnosis.classification);
}

// The static is initialised once, on first use, even when several threads call at the same time.
std::shared_ptr<const ClaudeSpineCopyProvider> ClaudeSpineCopyProvider::shared() {
    static const auto provider = std::make_shared<const ClaudeSpineCopyProvider>();
    return provider;
}

std::shared_ptr<const SpineCopyProviding>
spineCopyOrFallback(const std::shared_ptr<const SpineCopyProviding>& spineCopy) {
    if (spineCopy)
        return spineCopy;
    return ClaudeSpineCopyProvider::shared();
}

} // namespace qrvn
