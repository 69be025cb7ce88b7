/*
 * Chooses between the two Java plans and forwards remedy lookups, with the caller's session, to
 * the shared stage vocabulary.
 */
#include "editions/java/QrvnJavaSpineProvider.h"

#include "editions/java/JavaStagePlan.h"

namespace qrvn {

std::optional<SetupWorkflow>
QrvnJavaSpineProvider::workflow(const std::optional<std::string>& leadingText,
                                const SystemProfile& profile, const SetupProbeBundle& bundle,
                                const SetupSession& session) const {
    if (leadingText)
        return std::nullopt;
    // Either sign is enough: a launch guess of false still gives the full plan when buildsSoftware
    // is true. An unanswered buildsSoftware counts as false.
    if (javaUserIsDeveloper(profile, session) || session.buildsSoftware.value_or(false))
        return javaFullPlan(profile, bundle, session, offersPellum);
    return javaPackagePlan(profile, bundle);
}

std::vector<SetupRemediation>
QrvnJavaSpineProvider::remediations(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle,
                                    const SetupSession& session) const {
    return javaStageRemediations(domainID, profile, bundle, session);
}

} // namespace qrvn
