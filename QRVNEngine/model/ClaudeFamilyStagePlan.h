#pragma once
// The Claude Code edition's stage plan: the developer foundation, then the assistant apps, then
// offers and extras. Also the workflow controller's plan when an edition's provider gives none.

#include "model/DomainPlacement.h"
#include "model/SetupSession.h"
#include "model/SetupWorkflow.h"
#include "model/WorkflowStep.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <string>

namespace qrvn {

// Every stage, whatever the Mac's state: "pellum" only when `offersPellum`, "mcp-workteams" only
// when the session's workplace answer is a team at work. The session changes nothing else.
SetupWorkflow claudeFamilyStagePlan(const SystemProfile& profile, const SetupProbeBundle& bundle,
                                    const SetupSession& session, bool offersPellum);

// One step of the plan: the domain's Claude-family diagnosis (headline = the identifier and
// `unknown` for a domain it does not know) and the actions of its remedies for the blank
// session.
WorkflowStep claudeFamilyStep(const std::string& domainID, DomainPlacement placement,
                              const SystemProfile& profile, const SetupProbeBundle& bundle);

} // namespace qrvn
