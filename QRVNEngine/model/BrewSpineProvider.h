#pragma once
// The foundation-domain diagnosis of the Homebrew-style editions (Homebrew, free apps, command
// line), with the shared diagnosis texts of the configuration in force.

#include "model/SetupDiagnosis.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <string>

namespace qrvn {

struct BrewSpineProvider {
    // "clt", "homebrew", "warp" and "user-package" here; every other domain from the shared
    // stage catalogue, else a diagnosis headed by the identifier itself, classified `unknown`.
    static SetupDiagnosis diagnosis(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle);
};

} // namespace qrvn
