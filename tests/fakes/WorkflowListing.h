#pragma once
// Plans and remedies as plain lists, for comparing them with a table's expectations.

#include "model/DomainPlacement.h"
#include "model/SetupRemediation.h"
#include "model/SetupWorkflow.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn::test {

// A plan's stages in order: (domain, placement); none without a plan.
inline std::vector<std::pair<std::string, DomainPlacement>>
steps(const std::optional<SetupWorkflow>& workflow) {
    std::vector<std::pair<std::string, DomainPlacement>> result;
    if (workflow)
        for (const auto& step : workflow->steps)
            result.emplace_back(step.stage->domainID(), step.placement);
    return result;
}

// The remedies' identifiers in order.
inline std::vector<std::string> ids(const std::vector<SetupRemediation>& remedies) {
    std::vector<std::string> result;
    for (const auto& remedy : remedies)
        result.push_back(remedy.id());
    return result;
}

} // namespace qrvn::test
