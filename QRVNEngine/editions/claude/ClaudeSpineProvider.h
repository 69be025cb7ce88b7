#pragma once
// The Claude Code edition's stage plan and remedies.

#include "model/SpineProvider.h"

namespace qrvn {

struct ClaudeSpineProvider final : SpineProvider {
    bool offersPellum = false; // whether the maker's Markdown editor is offered

    // The Claude-family plan; none when a leading text is given.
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
