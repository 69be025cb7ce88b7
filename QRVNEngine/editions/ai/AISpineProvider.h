#pragma once
// The AI edition's stage plan. A developer (the launch guess, else the Mac's developer footprint;
// or the answer that they build software) gets the Claude family's developer set-up around the
// two assistants; anyone else a short plan around the two AI desktop apps ("ai-apps") and the
// knowledgebase example project ("knowledgebase-project"), the two domains this edition
// diagnoses and remedies itself. Every other domain is the Claude family's.

#include "model/SetupDiagnosis.h"
#include "model/SpineProvider.h"

namespace qrvn {

struct AISpineProvider final : SpineProvider {
    bool offersPellum = false; // whether the maker's project editor ("pellum") is planned

    // The plan for this Mac and this run; none when a leading text is given.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile& profile,
                                          const SetupProbeBundle& bundle,
                                          const SetupSession& session) const override;

    // The domain's remedies: the desktop apps not yet installed, the knowledgebase project when
    // its folder is missing, the Claude family's for the rest.
    std::vector<SetupRemediation> remediations(const std::string& domainID,
                                               const SystemProfile& profile,
                                               const SetupProbeBundle& bundle,
                                               const SetupSession& session) const override;

    // The domain's diagnosis; headline the identifier, empty detail and `unknown` for a domain
    // nobody diagnoses.
    static SetupDiagnosis diagnosis(const std::string& domainID, const SystemProfile& profile,
                                    const SetupProbeBundle& bundle);

    // Whether the run treats the user as a developer: the launch guess (the Mac's developer
    // footprint when there is none), or the answer that they build software.
    static bool countsAsDeveloper(const SystemProfile& profile, const SetupSession& session);
};

// The two diagnoses the AI edition words itself; the "not yet" texts also word their screens
// when no diagnosis is at hand.
SetupDiagnosis aiAppsDiagnosis(const SystemProfile& profile);
SetupDiagnosis knowledgebaseProjectDiagnosis(bool knowledgebaseExists);

} // namespace qrvn
