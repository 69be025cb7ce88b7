#pragma once
// The ordered stages of a run in their bands, and the queries the workflow controller asks.
// When two steps share a domain identifier, the queries use the first of them.

#include "model/WorkflowStep.h"

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

struct SetupWorkflow {
    std::vector<WorkflowStep> steps; // plan order

    std::vector<std::string> primaryStages() const;
    std::vector<std::string> offerStages() const;
    std::vector<std::string> optionalStages() const;

    // The next stage of the band that is not `ready`: from the start of the band, or after the
    // band's stage `after`. An `after` that is not in the band gives nothing.
    std::optional<std::string> nextUnreadyDomainID(DomainPlacement placement,
                                                   const std::optional<std::string>& after) const;
    std::optional<DomainPlacement> placementOf(const std::string& domainID) const;
    std::optional<std::string> firstDomainID() const;
    // The step after the first one with this identifier, across bands.
    std::optional<std::string> domainIDAfter(const std::string& domainID) const;

private:
    std::vector<std::string> stagesPlaced(DomainPlacement placement) const;
};

} // namespace qrvn
