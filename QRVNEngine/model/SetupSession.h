#pragma once
// The answers gathered during a run, handed to the stage plans and the render policy's hooks.

#include <optional>
#include <set>
#include <string>

namespace qrvn {

struct SetupSession {
    std::set<std::string> installed;    // identifiers of installed items
    std::optional<bool> buildsSoftware; // the developer guess of the experience answer
    std::optional<std::string> experienceBucket;
    bool experienceSkipped = false;
    std::optional<bool> developerGuessAtLaunch;
    std::optional<std::string> workplaceBucket;
    std::optional<std::string> priceBucket;

    // The blank session, shared: no answers.
    static const SetupSession& empty();

    // Whether an experience answer counts as someone who builds software; nothing for an absent
    // or unrecognised answer (the skip value included).
    static std::optional<bool> developerGuess(const std::optional<std::string>& experience);
};

} // namespace qrvn
