/*
 * Picks the single-package plan or the full developer plan from the profile and session, and
 * passes remedy requests on to the shared Java stage code.
 */
#include "editions/java/BkwJavaSpineProvider.h"

#include "editions/java/JavaStagePlan.h"

namespace qrvn {

std::optional<SetupWorkflow>
BkwJavaSpineProvider::workflow(const std::optional<std::string>& leadingText,
                               const SystemProfile& profile, const SetupProbeBundle& bundle,
                               const SetupSession& session) const {
    if (leadingText)
        return std::nullopt;
    // The real session serves this choice alone. The full plan then gets an empty one, so answers
    // given earlier do not reach its stages.
    if (javaUserIsDeveloper(profile, session))
        return javaFullPlan(profile, bundle, SetupSession::empty(), offersPellum);
    return javaPackagePlan(profile, bundle);
}

std::vector<SetupRemediation>
BkwJavaSpineProvider::remediations(const std::string& domainID, const SystemProfile& profile,
                                   const SetupProbeBundle& bundle,
                                   const SetupSession& session) const {
    return javaStageRemediations(domainID, profile, bundle, session);
}

} // namespace qrvn
