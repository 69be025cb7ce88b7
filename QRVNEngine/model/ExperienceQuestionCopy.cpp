/*
 * Holds the wording and stored values of the two shared questions, and builds the keys under which
 * an answer or a skip is saved. Each question is a static built on first use and returned by const
 * reference, so callers share one copy. Bucket values are stored and reported while labels are
 * only shown, so rewording a label is harmless but changing a value cuts the link with answers
 * already saved.
 */
#include "model/ExperienceQuestionCopy.h"

namespace qrvn {

// The key is used here, not the event name: for workplace the result ends in ".workplace_bucket",
// although its event is "workplace_context".
std::string ExperienceQuestionCopy::bucketDefaultsKey(const std::string& userDefaultsPrefix) const {
    return userDefaultsPrefix + "." + key + "_bucket";
}

std::string
ExperienceQuestionCopy::skippedDefaultsKey(const std::string& userDefaultsPrefix) const {
    return userDefaultsPrefix + "." + key + "_skipped";
}

const ExperienceQuestionCopy& ExperienceQuestionCopy::experience() {
    // Designated initialisers must follow the order in which the struct declares its fields.
    static const ExperienceQuestionCopy question{
        .key = "experience",
        .eventName = "experience_bucket",
        .articlePath = std::nullopt,
        .showsArticleLink = false,
        .windowTitle = "Your experience",
        .headline = "What's your experience level with coding?",
        .body = "This helps us guide the installation.",
        .buckets =
            {
                {"Never coded, not interested", "never-coded-not-interested"},
                {"Never coded, but interested", "never-coded-interested"},
                {"Learning to code", "learning"},
                {"Some experience", "some-experience"},
                {"Experienced", "very-experienced"},
            },
        .skipLabel = "Skip",
        .skipValue = "skipped",
        .asksEveryRun = false,
    };
    return question;
}

const ExperienceQuestionCopy& ExperienceQuestionCopy::workplace() {
    static const ExperienceQuestionCopy question{
        .key = "workplace",
        .eventName = "workplace_context",
        .articlePath = std::nullopt,
        .showsArticleLink = false,
        .windowTitle = "Solo or team?",
        .headline = "Do you work alone or on a team?",
        .body = "Do you use this Mac...",
        .buckets =
            {
                {"Solo (by yourself)", "solo"},
                {"On a team of students at school", "school-team"},
                {"On a team of 2-5 people at work", "work-2-5"},
                {"On a team of 6-15 people at work", "work-6-15"},
                {"On a team of 16+ people at work", "work-16-plus"},
            },
        .skipLabel = "Skip",
        .skipValue = "skipped",
        .asksEveryRun = false,
    };
    return question;
}

const std::set<std::string>& ExperienceQuestionCopy::workTeamBuckets() {
    // These strings must match the values in workplace() letter for letter, or a team answer won't
    // be recognised. "solo" and "school-team" are left out, since neither is a team at work.
    static const std::set<std::string> buckets{"work-2-5", "work-6-15", "work-16-plus"};
    return buckets;
}

} // namespace qrvn
