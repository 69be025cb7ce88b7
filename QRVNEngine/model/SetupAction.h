#pragma once
// One button of a stage: the remedy behind it, its texts and how it is confirmed.

#include "model/VerifyPolicy.h"

#include <string>

namespace qrvn {

struct SetupRemediation;

struct SetupAction {
    std::string id; // the remedy's identifier; also the action's identity in lists
    std::string displayLabel;
    std::string caption;
    VerifyPolicy verifyPolicy = VerifyPolicy::installCompletion;

    // The action for a remedy: its id, displayLabel, caption and verifyPolicy.
    static SetupAction forRemedy(const SetupRemediation& remedy);

    bool operator==(const SetupAction&) const = default;
};

} // namespace qrvn
