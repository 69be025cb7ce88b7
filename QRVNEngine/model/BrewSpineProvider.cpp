/*
 * Picks the diagnosis of a domain by trying the foundation domains first, then the typed-package
 * stage, then the shared catalogue. The first match returns, so a name handled early never reaches
 * the catalogue, and the last lines give a domain that nobody knows a diagnosis all the same.
 */
#include "model/BrewSpineProvider.h"

#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"

namespace qrvn {

SetupDiagnosis BrewSpineProvider::diagnosis(const std::string& domainID,
                                            const SystemProfile& profile,
                                            const SetupProbeBundle& bundle) {
    const SharedDomainCopy copy = ProductConfig::current().sharedDomainCopy;
    if (domainID == "clt")
        return cltDiagnosis(profile, copy);
    if (domainID == "homebrew")
        return homebrewDiagnosis(copy, profile.isAdministrator, homebrewState(profile, bundle));
    if (domainID == "warp")
        return warpDiagnosis(profile, copy);

    SetupDiagnosis diagnosis;
    // This stage depends on neither the profile nor the probes, so it is fixable on any Mac.
    if (domainID == "user-package") {
        diagnosis.headline = "Install software packages";
        diagnosis.classification = SetupDiagnosisClassification::fixable;
        return diagnosis;
    }
    // The optional is a local, so its diagnosis can be moved out.
    if (auto shared = SharedStageCatalog{}.diagnosis(domainID, profile, bundle))
        return std::move(*shared);
    diagnosis.headline = domainID;
    diagnosis.classification = SetupDiagnosisClassification::unknown;
    return diagnosis;
}

} // namespace qrvn
