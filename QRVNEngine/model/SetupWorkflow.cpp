/*
 * Answers ordering questions about a plan by scanning its steps from the front, with nothing
 * cached between calls. Band queries filter the steps by placement and keep plan order, while the
 * remaining queries look across all bands. Stage pointers are dereferenced without a test, so each
 * step must hold a stage.
 */
#include "model/SetupWorkflow.h"

namespace qrvn {

std::vector<std::string> SetupWorkflow::stagesPlaced(DomainPlacement placement) const {
    std::vector<std::string> ids;
    for (const auto& step : steps)
        if (step.placement == placement)
            ids.push_back(step.stage->domainID());
    return ids;
}

std::vector<std::string> SetupWorkflow::primaryStages() const {
    return stagesPlaced(DomainPlacement::primary);
}

std::vector<std::string> SetupWorkflow::offerStages() const {
    return stagesPlaced(DomainPlacement::offer);
}

std::vector<std::string> SetupWorkflow::optionalStages() const {
    return stagesPlaced(DomainPlacement::optional);
}

std::optional<std::string>
SetupWorkflow::nextUnreadyDomainID(DomainPlacement placement,
                                   const std::optional<std::string>& after) const {
    // Building the band first makes the indexes count its own stages only. In a plan of A
    // (primary), B (offer) and C (primary), the primary band is A, C, and `after` A starts at C.
    std::vector<const SetupStage*> band;
    for (const auto& step : steps)
        if (step.placement == placement)
            band.push_back(step.stage.get());

    std::size_t start = 0;
    if (after) {
        std::size_t i = 0;
        while (i < band.size() && band[i]->domainID() != *after)
            ++i;
        if (i == band.size())
            return std::nullopt;
        // After the band's last stage, start equals the band's size and the loop below does not
        // run.
        start = i + 1;
    }
    for (std::size_t i = start; i < band.size(); ++i)
        if (band[i]->diagnosis().classification != SetupDiagnosisClassification::ready)
            return band[i]->domainID();
    return std::nullopt;
}

std::optional<DomainPlacement> SetupWorkflow::placementOf(const std::string& domainID) const {
    for (const auto& step : steps)
        if (step.stage->domainID() == domainID)
            return step.placement;
    return std::nullopt;
}

std::optional<std::string> SetupWorkflow::firstDomainID() const {
    if (steps.empty())
        return std::nullopt;
    return steps.front().stage->domainID();
}

std::optional<std::string> SetupWorkflow::domainIDAfter(const std::string& domainID) const {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].stage->domainID() == domainID)
            return i + 1 < steps.size() ? std::optional(steps[i + 1].stage->domainID())
                                        : std::nullopt;
    return std::nullopt;
}

} // namespace qrvn
