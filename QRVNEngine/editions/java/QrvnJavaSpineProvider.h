#pragma once
// The Java edition's stage plan: the Java installer-package stage for someone who is not a
// developer, the developer's full Java plan for a developer or someone who builds software.

#include "model/SpineProvider.h"

namespace qrvn {

struct QrvnJavaSpineProvider final : SpineProvider {
    bool offersPellum = false; // whether the maker's Markdown editor is offered

    // None when a leading text is given. The full plan's optional stages follow the run's
    // session (its workplace answer adds the work-team connector).
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;

    // The domain's remedies for this Mac and this run.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;
};

} // namespace qrvn
