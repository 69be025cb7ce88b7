#pragma once
// The stage vocabulary of the Java editions: each domain's diagnosis and remedies, and the
// stage lists of their plans. Pure functions of their arguments (the diagnosis texts come from
// the configuration in force).

#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "model/SetupWorkflow.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <string>
#include <vector>

namespace qrvn {

// "clt", "homebrew", "java", "java-package" and "warp" here; every other domain from the shared
// stage catalogue, else a diagnosis headed by the identifier itself, classified `unknown`.
SetupDiagnosis javaStageDiagnosis(const std::string& domainID, const SystemProfile& profile,
                                  const SetupProbeBundle& bundle);

// The remedies of a domain, in offer order: the Homebrew fix for its state, the developer tools
// and Warp when their diagnosis is fixable, JAVA_HOME or a JDK (through Homebrew for "java", from
// its installer package for "java-package"); every other domain's from the shared catalogue.
std::vector<SetupRemediation> javaStageRemediations(const std::string& domainID,
                                                    const SystemProfile& profile,
                                                    const SetupProbeBundle& bundle,
                                                    const SetupSession& session);

// The session's launch guess when there is one, else any developer footprint on the Mac.
bool javaUserIsDeveloper(const SystemProfile& profile, const SetupSession& session);

// The one stage for someone who is not a developer: a JDK from its installer package, or
// JAVA_HOME.
SetupWorkflow javaPackagePlan(const SystemProfile& profile, const SetupProbeBundle& bundle);

// The developer's plan: the foundation, Java and Warp (and "pellum" when offered) as primary
// stages, then the optional developer and AI stages, "mcp-workteams" among them only when the
// session's workplace answer is a team at work.
SetupWorkflow javaFullPlan(const SystemProfile& profile, const SetupProbeBundle& bundle,
                           const SetupSession& optionalBandSession, bool offersPellum);

} // namespace qrvn
