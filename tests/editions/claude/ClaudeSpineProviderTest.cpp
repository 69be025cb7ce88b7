/*
 * Checks that the spine provider hands its inputs on to the shared Claude family functions for
 * stage plans and remedies. Expected values come from calling those functions directly with the
 * same arguments, so the tests pin the delegation and leave most of the plan's content to other
 * checks.
 */
#include "editions/claude/ClaudeSpineProvider.h"

#include "model/ClaudeFamilyDiagnoses.h"
#include "model/ClaudeFamilyStagePlan.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Reduces a workflow to its stage IDs in step order, so that two plans can be compared by a
// readable list.
std::vector<std::string> domains(const SetupWorkflow& workflow) {
    std::vector<std::string> ids;
    for (const auto& step : workflow.steps)
        ids.push_back(step.stage->domainID());
    return ids;
}

TEST(ClaudeSpineProvider, WorkflowIsTheClaudeFamilyPlanWithItsPellumFlag) {
    SystemProfile profile;
    profile.aiTooling.claudeCodeDesktop = true;
    SetupSession session;
    session.workplaceBucket = "work-6-15";
    // Both flag values are tried so that a provider ignoring its own flag would differ from the
    // plan in one of the passes.
    for (const bool offersPellum : {false, true}) {
        ClaudeSpineProvider provider;
        provider.offersPellum = offersPellum;
        const auto workflow = provider.workflow(std::nullopt, profile, {}, session);
        ASSERT_TRUE(workflow);
        EXPECT_EQ(domains(*workflow),
                  domains(claudeFamilyStagePlan(profile, {}, session, offersPellum)));
        // Matching IDs do not prove that the profile and session were passed on, so one stage's
        // diagnosis is compared as well. Index 6 needs a plan of at least seven steps.
        EXPECT_EQ(
            workflow->steps[6].stage->diagnosis(),
            claudeFamilyStagePlan(profile, {}, session, offersPellum).steps[6].stage->diagnosis());
        // A first argument that holds a string gives no workflow, even a default-constructed one;
        // the plan above came from nullopt.
        EXPECT_FALSE(provider.workflow(std::string(), profile, {}, session));
        EXPECT_FALSE(provider.workflow(std::string("lead"), profile, {}, session));
    }
}

TEST(ClaudeSpineProvider, RemediesFollowTheMacAndSessionPassedIn) {
    const ClaudeSpineProvider provider;
    const SetupSession& blank = SetupSession::empty();
    for (const char* domain : {"clt", "homebrew", "ai-claude", "claude-cli", "project", "python"})
        EXPECT_EQ(provider.remediations(domain, {}, {}, blank),
                  claudeDomainRemediations(domain, {}, {}, blank))
            << domain;
    EXPECT_EQ(provider.remediations("ai-claude", {}, {}, blank),
              (std::vector<SetupRemediation>{SetupRemediation::installClaudeDesktop(),
                                             SetupRemediation::installClaudeCLI()}));
    SystemProfile withDesktop;
    withDesktop.aiTooling.claudeCodeDesktop = true;
    EXPECT_EQ(provider.remediations("ai-claude", withDesktop, {}, blank),
              claudeDomainRemediations("ai-claude", withDesktop, {}, blank));
    // Guards the comparison above: if the profile made no difference to the remedies, equality
    // alone could not show that it was passed on.
    EXPECT_NE(provider.remediations("ai-claude", withDesktop, {}, blank),
              provider.remediations("ai-claude", {}, {}, blank));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
