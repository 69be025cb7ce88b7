#pragma once
// The stage catalogue an edition uses for the stages that several editions share. The engine
// calls the shared catalogue directly; a configuration names it through this interface.

#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class StageCatalogProviding {
public:
    virtual ~StageCatalogProviding() = default;

    // Whether the domain is one of the catalogue's.
    virtual bool handles(const std::string& domainID) const = 0;
    // Absent for a domain the catalogue does not hold.
    virtual std::optional<SetupDiagnosis> diagnosis(const std::string& domainID,
                                                    const SystemProfile& profile,
                                                    const SetupProbeBundle& bundle) const = 0;
    // In offer order; empty for a domain the catalogue does not hold.
    virtual std::vector<SetupRemediation> remediations(const std::string& domainID,
                                                       const SystemProfile& profile,
                                                       const SetupProbeBundle& bundle,
                                                       const SetupSession& session) const = 0;
    virtual std::vector<SetupRemediation>
    editorRemediations(const SystemProfile& profile) const = 0;
};

} // namespace qrvn
