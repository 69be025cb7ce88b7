#pragma once
// The remedy rule of the Homebrew-style editions (command line, coding, Homebrew): the
// foundation domains get their remedies from the edition's own diagnosis and the Homebrew state,
// every other domain gets the shared stage catalogue's.

#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <functional>
#include <string>
#include <vector>

namespace qrvn {

// An edition's diagnosis of one domain.
using DomainDiagnosisFunction = std::function<SetupDiagnosis(
    const std::string& domainID, const SystemProfile& profile, const SetupProbeBundle& bundle)>;

// "homebrew": the fix for the Homebrew state; "clt" and "warp": their install when `diagnose`
// finds them fixable; "user-package": none (the user types the package); any other domain: the
// shared catalogue's remedies for the session.
std::vector<SetupRemediation> foundationRemediations(const std::string& domainID,
                                                     const DomainDiagnosisFunction& diagnose,
                                                     const SystemProfile& profile,
                                                     const SetupProbeBundle& bundle,
                                                     const SetupSession& session);

} // namespace qrvn
