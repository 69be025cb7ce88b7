#pragma once
// The Java-repair edition's stage plan: only the Java installer-package stage for someone who is
// not a developer, the developer's full Java plan otherwise.

#include "model/SpineProvider.h"

namespace qrvn {

struct BkwJavaSpineProvider final : SpineProvider {
    bool offersPellum = false; // whether the maker's Markdown editor is offered

    // None when a leading text is given. Whether the user counts as a developer rests on the
    // launch guess or the Mac alone (never on the answer that the user builds software), and the
    // optional stages are planned for the blank session.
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
