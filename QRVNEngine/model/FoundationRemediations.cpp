/*
 * Picks the remedies for one domain through a chain of early returns, so the first identifier that
 * matches decides. The Homebrew branch goes by the probes alone and leaves `diagnose` uncalled,
 * while the two install branches run it afresh on each call.
 */
#include "model/FoundationRemediations.h"

#include "model/FoundationDiagnoses.h"
#include "model/SharedStageCatalog.h"

namespace qrvn {

namespace {

bool diagnosedFixable(const std::string& domainID, const DomainDiagnosisFunction& diagnose,
                      const SystemProfile& profile, const SetupProbeBundle& bundle) {
    return diagnose(domainID, profile, bundle).classification ==
           SetupDiagnosisClassification::fixable;
}

} // namespace

std::vector<SetupRemediation> foundationRemediations(const std::string& domainID,
                                                     const DomainDiagnosisFunction& diagnose,
                                                     const SystemProfile& profile,
                                                     const SetupProbeBundle& bundle,
                                                     const SetupSession& session) {
    if (domainID == "homebrew")
        return homebrewRemediations(homebrewState(profile, bundle));
    if (domainID == "clt") {
        if (diagnosedFixable(domainID, diagnose, profile, bundle))
            return {SetupRemediation::installCommandLineTools()};
        // A finding other than fixable ends here with an empty list; it does not fall through to
        // the shared catalogue.
        return {};
    }
    if (domainID == "warp") {
        if (diagnosedFixable(domainID, diagnose, profile, bundle))
            return {SetupRemediation::installWarp()};
        return {};
    }
    // Has to stay ahead of the last line, which would otherwise ask the catalogue about this
    // domain.
    if (domainID == "user-package")
        return {};
    return SharedStageCatalog{}.remediations(domainID, profile, bundle, session);
}

} // namespace qrvn
