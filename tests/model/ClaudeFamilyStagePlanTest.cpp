/*
 * Checks the ordered setup plan built from a profile, a probe bundle, the session and whether
 * Pellum is offered. Plans are first reduced to pairs of domain and placement and compared as
 * whole lists, so a missing, extra or moved step fails. Further tests look inside the steps and
 * tie their diagnoses and actions to claudeDomainDiagnosis and claudeDomainRemediations. They also
 * show that session answers can add a stage but do not alter the remedies planned within one.
 */
#include "model/ClaudeFamilyStagePlan.h"
#include "model/ClaudeFamilyDiagnoses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Placement = DomainPlacement;
using Planned = std::vector<std::pair<std::string, Placement>>;

// Keeps the order of the steps, since the order is part of what the tests compare.
Planned planned(const SetupWorkflow& workflow) {
    Planned steps;
    for (const auto& step : workflow.steps)
        steps.emplace_back(step.stage->domainID(), step.placement);
    return steps;
}

// Works on its own copy and returns it, so the base plan stays unchanged. The name in after must
// occur in the plan: the insertion point is one past the match, which does not exist when nothing
// is found.
Planned withStep(Planned steps, const std::string& after, const std::string& domain,
                 Placement placement) {
    auto at = std::find_if(steps.begin(), steps.end(),
                           [&](const auto& step) { return step.first == after; });
    steps.insert(at + 1, {domain, placement});
    return steps;
}

// A local static gives one list that lives to the end of the program, so the tables may hold
// references to it.
const Planned& basePlan() {
    static const Planned plan{
        {"clt", Placement::primary},           {"shell-config", Placement::primary},
        {"xcode-license", Placement::primary}, {"homebrew", Placement::primary},
        {"homebrew-app", Placement::primary},  {"warp", Placement::primary},
        {"ai-claude", Placement::primary},     {"codex", Placement::primary},
        {"project", Placement::offer},         {"skills", Placement::offer},
        {"mcp-webfetch", Placement::offer},    {"agent-docs", Placement::offer},
        {"editor", Placement::optional},       {"notes", Placement::optional},
        {"languages", Placement::optional},    {"git", Placement::optional},
    };
    return plan;
}

// Only the three "work-" answers add the team connectors, directly after "mcp-webfetch"; a school
// team, a solo user, a skipped question and no answer all keep the base plan. Pellum is
// independent of the answer and comes right after "warp".
TEST(ClaudeFamilyStagePlan, StagesAndBandsFollowPellumAndTheWorkplaceAnswer) {
    const Planned teams = withStep(basePlan(), "mcp-webfetch", "mcp-workteams", Placement::offer);
    const Planned pellum = withStep(basePlan(), "warp", "pellum", Placement::primary);
    const Planned both = withStep(teams, "warp", "pellum", Placement::primary);
    struct Case {
        std::optional<std::string> workplace;
        bool offersPellum;
        const Planned& expected;
    } cases[] = {
        {"school-team", false, basePlan()}, {std::nullopt, false, basePlan()},
        {"solo", false, basePlan()},        {"skipped", false, basePlan()},
        {"work-2-5", false, teams},         {"work-6-15", false, teams},
        {"work-16-plus", false, teams},     {"school-team", true, pellum},
        {"work-6-15", true, both},
    };
    for (const auto& c : cases) {
        SetupSession session;
        session.workplaceBucket = c.workplace;
        const auto workflow = claudeFamilyStagePlan({}, {}, session, c.offersPellum);
        EXPECT_EQ(planned(workflow), c.expected)
            << c.workplace.value_or("(none)") << " pellum=" << c.offersPellum;
    }
    // The literal sizes catch a step lost from the expected lists themselves: 16 in the base plan,
    // and 18 with both additions.
    EXPECT_EQ(basePlan().size(), 16u);
    EXPECT_EQ(both.size(), 18u);
}

// Every planned step holds the domain's Claude-family diagnosis and the actions of its remedies,
// whatever the Mac looks like.
TEST(ClaudeFamilyStagePlan, StepsHoldTheDomainsDiagnosisAndActions) {
    SystemProfile bare;
    SystemProfile busy;
    busy.isAdministrator = true;
    busy.xcodeLicenseNeedsAcceptance = true;
    busy.macosVersion = {26, 2, 0};
    busy.homebrewPrefix = "/opt/homebrew/bin/brew";
    busy.aiTooling.claudeCliLocations = {"/Users/ana/.local/bin/claude"};
    // Every known copy is also marked as off the PATH, which is what brings the PATH repair into
    // the plan checked below.
    busy.aiTooling.claudeCliOffPathLocations = busy.aiTooling.claudeCliLocations;
    busy.aiTooling.claudeCodeCLI = true;
    SetupProbeBundle busyBundle;
    busyBundle.agentDocNeeded = true;
    busyBundle.shellConfigured = true;

    for (const auto& [profile, bundle] :
         {std::pair{bare, SetupProbeBundle{}}, std::pair{busy, busyBundle}}) {
        SetupSession session;
        // This answer together with Pellum gives the longest plan, so all 18 domains are checked
        // for both profiles.
        session.workplaceBucket = "work-2-5";
        const auto workflow = claudeFamilyStagePlan(profile, bundle, session, true);
        ASSERT_EQ(workflow.steps.size(), 18u);
        for (const auto& step : workflow.steps) {
            const std::string& domain = step.stage->domainID();
            EXPECT_EQ(step.stage->diagnosis(), claudeDomainDiagnosis(domain, profile, bundle))
                << domain;
            // The expected actions keep the order of the remedies, one action for each, so the
            // comparison also covers their order.
            std::vector<SetupAction> actions;
            for (const auto& remedy :
                 claudeDomainRemediations(domain, profile, bundle, SetupSession::empty()))
                actions.push_back(SetupAction::forRemedy(remedy));
            EXPECT_EQ(step.stage->actions(), actions) << domain;
        }
    }

    // Spot checks of the busy Mac: the PATH repair first on the Claude stage, the licence offered.
    const auto workflow = claudeFamilyStagePlan(busy, busyBundle, SetupSession::empty(), false);
    // Gives an empty pointer for a domain that is not planned.
    const auto find = [&](const std::string& domain) {
        for (const auto& step : workflow.steps)
            if (step.stage->domainID() == domain)
                return step.stage;
        return std::shared_ptr<const SetupStage>();
    };
    // The count is asserted before the elements are read, so a shorter list ends the test instead
    // of being indexed past its end.
    ASSERT_EQ(find("ai-claude")->actions().size(), 2u);
    EXPECT_EQ(find("ai-claude")->actions()[0].id, "path-repair:local-bin");
    EXPECT_EQ(find("ai-claude")->actions()[1].id, "brew:claude");
    ASSERT_EQ(find("xcode-license")->actions().size(), 1u);
    EXPECT_EQ(find("xcode-license")->actions()[0].displayLabel, "Agree and continue");
    EXPECT_EQ(find("shell-config")->diagnosis().classification,
              SetupDiagnosisClassification::ready);
    EXPECT_TRUE(find("shell-config")->actions().empty());
}

// The same developer session yields three project remedies when asked directly but a single action
// in the plan. The last check keeps that contrast visible: without it, the test would also pass if
// the session made no difference anywhere.
TEST(ClaudeFamilyStagePlan, SessionAnswersDoNotChangePlannedRemedies) {
    SetupSession developer;
    developer.buildsSoftware = true;
    developer.developerGuessAtLaunch = true;
    const auto workflow = claudeFamilyStagePlan({}, {}, developer, false);
    const auto project =
        std::find_if(workflow.steps.begin(), workflow.steps.end(),
                     [](const auto& s) { return s.stage->domainID() == "project"; });
    ASSERT_NE(project, workflow.steps.end());
    ASSERT_EQ(project->stage->actions().size(), 1u);
    EXPECT_EQ(project->stage->actions()[0].id, "example:simple");
    EXPECT_EQ(claudeDomainRemediations("project", {}, {}, developer).size(), 3u);
}

// A domain without a diagnosis still becomes a step, with its name as headline, the unknown
// classification and no actions. The placement is taken as given.
TEST(ClaudeFamilyStep, UnknownDomainIsPlannedAsUnknown) {
    const auto step = claudeFamilyStep("python", Placement::optional, {}, {});
    EXPECT_EQ(step.placement, Placement::optional);
    EXPECT_EQ(step.stage->domainID(), "python");
    EXPECT_EQ(step.stage->diagnosis(),
              (SetupDiagnosis{"python", "", SetupDiagnosisClassification::unknown, std::nullopt,
                              false, false}));
    EXPECT_TRUE(step.stage->actions().empty());

    // The own domains that the plan leaves out still plan as steps.
    const auto cli = claudeFamilyStep("claude-cli", Placement::primary, {}, {});
    EXPECT_EQ(cli.stage->diagnosis().headline, "Claude Code CLI isn't installed");
    ASSERT_EQ(cli.stage->actions().size(), 1u);
    EXPECT_EQ(cli.stage->actions()[0].id, "brew:claude-code@latest");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
