/*
 * Weighs the launch guess against the session's optional answer, and records both the treatment
 * and which input settled it. The result is plain data that properties() turns into telemetry
 * values.
 */
#include "flow/DeveloperDecision.h"

#include "model/ExperienceQuestionCopy.h"

namespace qrvn {

DeveloperDecision DeveloperDecision::decide(const SetupSession& session,
                                            const SystemProfile& profile) {
    DeveloperDecision decision;
    decision.likelyDeveloperAtLaunch =
        session.developerGuessAtLaunch.value_or(profile.hasDeveloperTooling());
    // A skip wins over a bucket the session may still hold.
    if (session.experienceSkipped)
        decision.experienceAnswer = ExperienceQuestionCopy::experience().skipValue;
    else
        decision.experienceAnswer = session.experienceBucket.value_or("not-asked");

    const bool guess = decision.likelyDeveloperAtLaunch;
    // Without an answer the guess stands whichever way it went, so a false guess is also recorded
    // as decided by the heuristic.
    if (!session.buildsSoftware) {
        decision.treatedAsDeveloper = guess;
        decision.decidedBy = Source::heuristic;
    } else if (*session.buildsSoftware == guess) {
        // Agreement counts in both directions: a false guess with a "no" answer gives
        // treatedAsDeveloper false and Source::both.
        decision.treatedAsDeveloper = guess;
        decision.decidedBy = Source::both;
    } else if (guess) { // the answer says no: it cannot take the guess's treatment away
        decision.treatedAsDeveloper = true;
        decision.decidedBy = Source::heuristic;
    } else {
        // Here the guess is false and the answer is yes, the one case where the answer changes the
        // outcome.
        decision.treatedAsDeveloper = true;
        decision.decidedBy = Source::answer;
    }
    return decision;
}

JSONProperties DeveloperDecision::properties(const DeveloperDecision& decision) {
    return {
        {"likely_developer_at_launch", JSONValue::boolean(decision.likelyDeveloperAtLaunch)},
        {"experience_answer", JSONValue::string(decision.experienceAnswer)},
        {"treated_as_developer", JSONValue::boolean(decision.treatedAsDeveloper)},
        {"developer_decided_by", JSONValue::string(std::string(rawValue(decision.decidedBy)))},
    };
}

} // namespace qrvn
