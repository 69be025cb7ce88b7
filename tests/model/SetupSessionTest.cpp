/*
 * Checks how a text answer about coding experience becomes an optional developer guess, what the
 * shared blank session holds, and how nested offer routes compare and hash. Cases are built in
 * place and nothing is modified between tests, so they can run in any order.
 */
#include "model/SetupSession.h"
#include "model/GoalPrompt.h"
#include "model/NextStepPrompt.h"
#include "model/OfferSpec.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace qrvn {
namespace QRVN_UNITY_ID {

// No guess differs from a guess of false: "skipped", an absent answer and unknown text give no
// value. Matching is exact, so "Learning" with a capital is unknown.
TEST(SetupSession, DeveloperGuessOfTheExperienceAnswer) {
    struct Case {
        std::optional<std::string> experience;
        std::optional<bool> guess;
    } cases[] = {
        {std::nullopt, std::nullopt}, {"never-coded-not-interested", false},
        {"never-coded", false},       {"never-coded-interested", true},
        {"learning", true},           {"some-experience", true},
        {"very-experienced", true},   {"skipped", std::nullopt},
        {"Learning", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupSession::developerGuess(c.experience), c.guess)
            << c.experience.value_or("(none)");
}

TEST(SetupSession, BlankSessionHasNoAnswers) {
    const SetupSession& blank = SetupSession::empty();
    EXPECT_TRUE(blank.installed.empty());
    EXPECT_FALSE(blank.experienceSkipped);
    // For an optional bool such as buildsSoftware, || tests presence, so a stored answer of false
    // would fail here too.
    EXPECT_FALSE(blank.buildsSoftware || blank.experienceBucket || blank.developerGuessAtLaunch ||
                 blank.workplaceBucket || blank.priceBucket);
    EXPECT_EQ(&blank, &SetupSession::empty());
}

TEST(OfferRoute, OutcomeAndNestedRoutes) {
    EXPECT_EQ(fromRawValue<Outcome>("unsure"), Outcome::unsure);
    EXPECT_EQ(fromRawValue<Outcome>("Ready"), std::nullopt);

    const auto auditThenContent = OfferRoute::audit(OfferRoute::content("pro"));
    EXPECT_EQ(auditThenContent, OfferRoute::audit(OfferRoute::content("pro")));
    EXPECT_NE(auditThenContent, OfferRoute::audit());
    EXPECT_NE(auditThenContent, OfferRoute::audit(OfferRoute::content("other")));
    EXPECT_EQ(OfferRoute::audit(), OfferRoute::audit());
    EXPECT_NE(OfferRoute::guidedHelpWTP(), OfferRoute::aiCodingInterest());

    const std::unordered_set<OfferRoute> routes{
        auditThenContent, OfferRoute::audit(OfferRoute::content("pro")), OfferRoute::audit(),
        OfferRoute::audit(OfferRoute::audit())};
    // Four routes go in, but the first two are equal, so three remain. This relies on the hash
    // agreeing with == and on nesting depth counting.
    EXPECT_EQ(routes.size(), 3u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
