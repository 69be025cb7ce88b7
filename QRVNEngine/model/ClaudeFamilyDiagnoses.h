#pragma once
// The diagnosis and remedies of each domain of the Claude-family editions: their own domains
// ("clt", "homebrew", "claude-cli", "warp", "claude-desktop") and the shared ones. Pure functions
// of their arguments, apart from reading the shared diagnosis texts of the configuration in
// force.

#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// Absent for a domain that is not a Claude-family domain.
std::optional<SetupDiagnosis> claudeDomainDiagnosis(const std::string& domainID,
                                                    const SystemProfile& profile,
                                                    const SetupProbeBundle& bundle);

// In offer order; empty for a domain it does not know.
std::vector<SetupRemediation> claudeDomainRemediations(const std::string& domainID,
                                                       const SystemProfile& profile,
                                                       const SetupProbeBundle& bundle,
                                                       const SetupSession& session);

// "claude-cli", from every location of the `claude` command and its version run.
SetupDiagnosis claudeCLIDiagnosis(const SetupProbeBundle& bundle);
// "claude-desktop".
SetupDiagnosis claudeDesktopDiagnosis(const SystemProfile& profile);

} // namespace qrvn
