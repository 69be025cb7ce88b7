#pragma once
// An optional question about the user's goal that a product configuration may carry.

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// One answer of the goal question, identified by its key.
struct GoalOption {
    std::string key;
    std::string label;
    std::optional<std::string> detailPrompt; // prompt of a free-text detail for this choice
};

struct GoalPrompt {
    std::string question;
    std::string subcopy;
    std::string surface; // where the prompt is shown
    int detailMaxChars = 0;
    std::vector<GoalOption> options;
};

} // namespace qrvn
