#pragma once
// A stage of a setup run: one domain of the Mac, what was found and what can be done.

#include "model/SetupAction.h"
#include "model/SetupDiagnosis.h"

#include <string>
#include <vector>

namespace qrvn {

class SetupStage {
public:
    virtual ~SetupStage() = default;
    virtual const std::string& domainID() const = 0;
    virtual const SetupDiagnosis& diagnosis() const = 0;
    // In the order in which they are offered.
    virtual const std::vector<SetupAction>& actions() const = 0;
};

} // namespace qrvn
