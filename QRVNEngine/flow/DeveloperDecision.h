#pragma once
// Whether the guide treats the user as a developer: the launch-time guess from the Mac's
// developer tooling, and the experience answer, which can only add the developer treatment,
// never take the guess's away. Reported with the diagnosis.

#include "model/SetupSession.h"
#include "probing/SystemProfile.h"
#include "support/RawValue.h"
#include "telemetry/JSONValue.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace qrvn {

struct DeveloperDecision {
    // What decided the treatment: the guess alone, the answer alone, or both agreeing.
    enum class Source { heuristic, answer, both };

    bool likelyDeveloperAtLaunch = false;
    std::string experienceAnswer; // the bucket, the skip value, or "not-asked"
    bool treatedAsDeveloper = false;
    Source decidedBy = Source::heuristic;

    bool operator==(const DeveloperDecision&) const = default;

    // The guess is the session's launch guess, else the profile's developer tooling.
    static DeveloperDecision decide(const SetupSession& session, const SystemProfile& profile);
    // "likely_developer_at_launch", "experience_answer", "treated_as_developer",
    // "developer_decided_by".
    static JSONProperties properties(const DeveloperDecision& decision);
};

template <> struct RawValues<DeveloperDecision::Source> {
    using E = DeveloperDecision::Source;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::heuristic, "heuristic"},
        {E::answer, "answer"},
        {E::both, "both"},
    }};
};

} // namespace qrvn
