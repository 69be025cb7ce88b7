/*
 * Compares the setup plans that the Java and Java-repair editions build for the same Mac and the
 * same answers. A plan is either a single Java package step or the long developer list, chosen
 * from the profile and the session; the helpers write out both forms so that the cases can name
 * them. Further tests cover the call that yields no plan, and the difference between remedies
 * asked for directly and the actions stored in a planned step.
 */
#include "editions/java/QrvnJavaSpineProvider.h"
#include "editions/java/BkwJavaSpineProvider.h"
#include "fakes/WorkflowListing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ids;
using test::steps;

using Placement = DomainPlacement;
using Step = std::pair<std::string, Placement>;

// Lists the steps in the exact order they must appear: 8 primary ones, then 10 optional ones, or
// 11 with the work team step.
std::vector<Step> fullPlan(bool workTeams) {
    std::vector<Step> plan;
    for (const char* id : {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app",
                           "java", "warp", "pellum"})
        plan.emplace_back(id, Placement::primary);
    for (const char* id : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        plan.emplace_back(id, Placement::optional);
    // The optional steps are split into two loops so that this one lands between mcp-webfetch and
    // agent-docs. Added at the end, it would fail the ordered comparison.
    if (workTeams)
        plan.emplace_back("mcp-workteams", Placement::optional);
    for (const char* id : {"agent-docs", "editor", "notes", "languages", "git"})
        plan.emplace_back(id, Placement::optional);
    return plan;
}

const std::vector<Step> kPackagePlan{{"java-package", Placement::primary}};

// Homebrew is the sign of a developer's Mac in these cases: with no answers given, it alone turns
// the package plan into the full one.
SystemProfile withHomebrew() {
    SystemProfile profile;
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    return profile;
}

// Unset values mean that nothing was guessed or answered, which is different from false: with
// Homebrew present, unset values give the full plan, while two false ones give the package plan.
SetupSession session(std::optional<bool> launchGuess, std::optional<bool> buildsSoftware,
                     std::optional<std::string> workplace = std::nullopt) {
    SetupSession s;
    s.developerGuessAtLaunch = launchGuess;
    s.buildsSoftware = buildsSoftware;
    s.workplaceBucket = std::move(workplace);
    return s;
}

// In the Java edition, saying that one builds software brings the full plan, even on a bare Mac or
// against a launch guess of no. The repair edition does not react to that answer. Without it, a
// launch guess of no outweighs Homebrew in both. A work team bucket adds its step in the Java
// edition alone, and "solo" adds nothing.
TEST(QrvnJavaSpineProvider, PlansForDevelopersAndForThoseWhoBuildSoftware) {
    struct Case {
        const char* name;
        SystemProfile profile;
        SetupSession session;
        std::vector<Step> java;   // the Java edition's plan
        std::vector<Step> repair; // the Java-repair edition's plan of the same run
    } cases[] = {
        {"no footprint, no answers", SystemProfile{}, SetupSession{}, kPackagePlan, kPackagePlan},
        {"no footprint, builds software", SystemProfile{}, session(std::nullopt, true),
         fullPlan(false), kPackagePlan},
        {"launch guess no, builds software", withHomebrew(), session(false, true), fullPlan(false),
         kPackagePlan},
        {"launch guess no, Homebrew on the Mac", withHomebrew(), session(false, false),
         kPackagePlan, kPackagePlan},
        {"Homebrew on the Mac", withHomebrew(), SetupSession{}, fullPlan(false), fullPlan(false)},
        {"team at work", withHomebrew(), session(std::nullopt, std::nullopt, "work-6-15"),
         fullPlan(true), fullPlan(false)},
        {"solo worker", withHomebrew(), session(std::nullopt, std::nullopt, "solo"),
         fullPlan(false), fullPlan(false)},
    };
    for (const auto& c : cases) {
        QrvnJavaSpineProvider java;
        // Switched on in both providers because fullPlan always lists the pellum step.
        java.offersPellum = true;
        BkwJavaSpineProvider repair;
        repair.offersPellum = true;
        EXPECT_EQ(steps(java.workflow(std::nullopt, c.profile, SetupProbeBundle{}, c.session)),
                  c.java)
            << c.name;
        EXPECT_EQ(steps(repair.workflow(std::nullopt, c.profile, SetupProbeBundle{}, c.session)),
                  c.repair)
            << c.name;
    }
}

// A leading text that is present, even an empty one, suppresses the plan. Both calls use inputs
// that give the full plan when the text is absent, so the text must be the cause.
TEST(QrvnJavaSpineProvider, NoPlanWithALeadingText) {
    const QrvnJavaSpineProvider provider;
    EXPECT_FALSE(provider.workflow("java", withHomebrew(), SetupProbeBundle{}, SetupSession{}));
    EXPECT_FALSE(
        provider.workflow("", SystemProfile{}, SetupProbeBundle{}, session(std::nullopt, true)));
}

TEST(JavaSpineProviders, RemediesSeeTheCallersSessionWhilePlannedActionsSeeTheBlankOne) {
    // The experience answer widens the starter projects to the coding ones.
    const SetupSession buildsSoftware = session(std::nullopt, true);
    const std::vector<std::string> developerProjects{"example:simple", "example:coding",
                                                     "example:complete"};
    QrvnJavaSpineProvider java;
    BkwJavaSpineProvider repair;
    // Going through base pointers runs the same checks on both editions. The blank session in the
    // second check shows that the two extra projects come from the answer, not from the profile.
    for (const SpineProvider* provider :
         std::initializer_list<const SpineProvider*>{&java, &repair}) {
        EXPECT_EQ(ids(provider->remediations("project", SystemProfile{}, SetupProbeBundle{},
                                             buildsSoftware)),
                  developerProjects);
        EXPECT_EQ(ids(provider->remediations("project", SystemProfile{}, SetupProbeBundle{},
                                             SetupSession{})),
                  std::vector<std::string>{"example:simple"});
    }
    // The answer is needed to get a project step at all: the same bare Mac without it gets the
    // one-step package plan.
    const auto plan =
        java.workflow(std::nullopt, SystemProfile{}, SetupProbeBundle{}, buildsSoftware);
    ASSERT_TRUE(plan);
    // Without this flag the loop would pass silently if the plan had no project step.
    bool seen = false;
    for (const auto& step : plan->steps) {
        if (step.stage->domainID() != "project")
            continue;
        seen = true;
        std::vector<std::string> actions;
        for (const auto& action : step.stage->actions())
            actions.push_back(action.id);
        // The plan was built with an answer that widens the direct remedies to three projects, yet
        // the stored step holds just the simple one.
        EXPECT_EQ(actions, std::vector<std::string>{"example:simple"});
    }
    EXPECT_TRUE(seen);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
