#pragma once
// The free-apps edition's policy closures that connect the catalogue to the workflow: the rows
// of a catalogue stage and the outcome report. The policy itself is SpineRenderPolicy::apps().

#include "model/SetupSession.h"
#include "model/SpineRenderPolicy.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// The tickable rows of a catalogue stage for this Mac and this run; none when the domain is no
// catalogue category.
std::optional<std::vector<SpineRenderPolicy::CaskChoice>>
catalogueRowChoices(const std::string& domainID, const SystemProfile& profile,
                    const SetupProbeBundle& probes, const SetupSession& session);

// Sends "outcome_reported" with the engine outcome ("blocked" when no verification ran) and the
// user's answer; returns at once. The outcome hook of the free-apps, command-line and other
// editions that report their outcome this way.
void sendOutcomeReported(const std::optional<std::string>& engineOutcome,
                         const std::string& selfReport);

} // namespace qrvn
