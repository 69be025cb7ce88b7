#pragma once
// The command-line edition's stage plan (the coding edition uses it unchanged): the foundation,
// Warp and optionally the maker's project editor as primary stages, then the optional developer
// and AI stages. No stage is placed in the offer band.

#include "model/SpineProvider.h"

namespace qrvn {

struct CliSpineProvider final : SpineProvider {
    bool offersPellum = false; // whether "pellum" ends the primary band

    // None when a leading text is given. Every stage's actions are planned for the blank
    // session; the session only decides whether the work-team connectors are planned.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;

    // `foundationRemediations` with this edition's diagnosis and the given session.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;

    // "clt", "homebrew" and "warp" from the shared diagnosis texts of the configuration in
    // force; every other domain from the shared stage catalogue, else a diagnosis headed by the
    // identifier itself, classified `unknown`.
    static SetupDiagnosis diagnosis(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle);
};

} // namespace qrvn
