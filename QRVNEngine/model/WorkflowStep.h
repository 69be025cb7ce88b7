#pragma once
// A stage of the workflow and the band it is placed in.

#include "model/DomainPlacement.h"
#include "model/SetupStage.h"

#include <memory>

namespace qrvn {

struct WorkflowStep {
    std::shared_ptr<const SetupStage> stage;
    DomainPlacement placement = DomainPlacement::primary;
};

} // namespace qrvn
