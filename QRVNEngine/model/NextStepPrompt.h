#pragma once
// An optional question about the user's next step that a product configuration may carry.

#include "model/OfferRoute.h"
#include "model/Outcome.h"

#include <string>
#include <vector>

namespace qrvn {

// One answer of the next-step question, identified by its key.
struct NextStepOption {
    std::string key;
    std::string label;
    Outcome outcome = Outcome::unsure;
    OfferRoute offer;
};

struct NextStepPrompt {
    std::string question;
    std::string leadIn;
    std::string surface;
    std::vector<NextStepOption> options;
};

} // namespace qrvn
