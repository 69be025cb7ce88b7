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

    // The request carries no snapshot of the Mac: the Claude-family remedies of the domain for an
    // empty profile and bundle (nothing found, no administrator, no macOS version) and the blank
    // session.
    std::vector<SetupRemediation> remediations(const std::string& domainID) const override;
};

} // namespace qrvn
