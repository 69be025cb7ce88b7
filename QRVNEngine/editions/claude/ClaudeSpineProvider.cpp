/*
 * Supplies the Claude edition's stages and remedies by delegating to the Claude-family functions,
 * so the plan's content lives there. The one setting added here is `offersPellum`, passed on to
 * the plan but not to the remedies.
 */
#include "editions/claude/ClaudeSpineProvider.h"

#include "model/ClaudeFamilyDiagnoses.h"
#include "model/ClaudeFamilyStagePlan.h"

namespace qrvn {

std::optional<SetupWorkflow>
ClaudeSpineProvider::workflow(const std::optional<std::string>& leadingText,
                              const SystemProfile& profile, const SetupProbeBundle& bundle,
                              const SetupSession& session) const {
    // Tests presence, not content: an empty leading text also yields no plan.
    if (leadingText)
        return std::nullopt;
    return claudeFamilyStagePlan(profile, bundle, session, offersPellum);
}

std::vector<SetupRemediation> ClaudeSpineProvider::remediations(const std::string& domainID,
                                                                const SystemProfile& profile,
                                                                const SetupProbeBundle& bundle,
                                                                const SetupSession& session) const {
    return claudeDomainRemediations(domainID, profile, bundle, session);
}

} // namespace qrvn
