/*
 * Checks the queries that walk a setup plan, then the value types its steps are made of. The
 * fixture builds one plan from steps that carry an ID, a classification and a placement band; the
 * queries read that plan without changing it. Some queries stay inside one band and others follow
 * the whole plan across bands. The later tests cover exact parsing of raw values and
 * field-by-field equality, which comparisons elsewhere in the tests depend on.
 */
#include "model/SetupWorkflow.h"
#include "model/BasicSetupStage.h"
#include "model/SetupFlow.h"
#include "model/SetupVerificationResult.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

using C = SetupDiagnosisClassification;
using P = DomainPlacement;

// Builds a step in which just the three inputs of the queries vary. The stage has no actions, and
// its headline is derived from the ID.
WorkflowStep step(const std::string& id, C classification, P placement) {
    SetupDiagnosis diagnosis{id + " headline", "", classification, std::nullopt, false, false};
    return {std::make_shared<BasicSetupStage>(id, diagnosis, std::vector<SetupAction>{}),
            placement};
}

class SetupWorkflowQueries : public ::testing::Test {
protected:
    // Each test gets a fresh plan of eight steps: four primary, two offer and two optional.
    // Changing the order, a classification or a band here changes the expected values of several
    // tests below.
    SetupWorkflow workflow{{
        step("clt", C::ready, P::primary), step("homebrew", C::fixable, P::primary),
        step("warp", C::ready, P::primary), step("shell-config", C::unknown, P::primary),
        step("agent-docs", C::ready, P::offer), step("project", C::blocked, P::offer),
        step("skills", C::fixable, P::optional),
        step("homebrew", C::ready, P::optional), // a duplicate: queries use the first
    }};
};

// The band lists filter by placement only, ignoring classification, and keep duplicates:
// "homebrew" appears under both primary and optional.
TEST_F(SetupWorkflowQueries, BandsListTheirStagesInPlanOrder) {
    EXPECT_EQ(workflow.primaryStages(),
              (std::vector<std::string>{"clt", "homebrew", "warp", "shell-config"}));
    EXPECT_EQ(workflow.offerStages(), (std::vector<std::string>{"agent-docs", "project"}));
    EXPECT_EQ(workflow.optionalStages(), (std::vector<std::string>{"skills", "homebrew"}));
}

// The search starts after the given stage, or at the start of the band if none is given, and skips
// ready stages. From "clt" it finds "homebrew"; from "homebrew" it passes over the ready "warp"
// and reaches "shell-config", since unknown also counts as unready. An ID that is not in the band
// ends the search with no result instead of restarting it.
TEST_F(SetupWorkflowQueries, NextUnreadyStageWithinABand) {
    struct Case {
        P placement;
        std::optional<std::string> after;
        std::optional<std::string> expected;
    } cases[] = {
        {P::primary, std::nullopt, "homebrew"},
        {P::primary, "homebrew", "shell-config"},
        {P::primary, "clt", "homebrew"},
        {P::primary, "shell-config", std::nullopt},
        {P::primary, "not-a-stage", std::nullopt},
        {P::offer, std::nullopt, "project"},  // blocked counts like fixable
        {P::offer, "homebrew", std::nullopt}, // after a stage of another band
        {P::offer, "project", std::nullopt},
        {P::optional, std::nullopt, "skills"},
        {P::optional, "skills", std::nullopt}, // the duplicate homebrew there is ready
    };
    for (const auto& c : cases)
        EXPECT_EQ(workflow.nextUnreadyDomainID(c.placement, c.after), c.expected)
            << rawValue(c.placement) << " after " << c.after.value_or("(none)");
}

TEST_F(SetupWorkflowQueries, PlacementAndNeighboursUseTheFirstStepAcrossBands) {
    EXPECT_EQ(workflow.placementOf("homebrew"), P::primary);
    EXPECT_EQ(workflow.placementOf("skills"), P::optional);
    EXPECT_EQ(workflow.placementOf("git"), std::nullopt);
    EXPECT_EQ(workflow.firstDomainID(), "clt");
    // "shell-config" closes the primary band, so its successor comes from the offer band.
    EXPECT_EQ(workflow.domainIDAfter("shell-config"), "agent-docs");
    // The duplicate "homebrew" is the last step and has no successor, so this answer proves that
    // the first one was used.
    EXPECT_EQ(workflow.domainIDAfter("homebrew"), "warp");
    EXPECT_EQ(workflow.domainIDAfter("git"), std::nullopt);
}

TEST(SetupWorkflow, EmptyWorkflowAnswersNothing) {
    const SetupWorkflow empty;
    EXPECT_TRUE(empty.primaryStages().empty());
    EXPECT_EQ(empty.firstDomainID(), std::nullopt);
    EXPECT_EQ(empty.nextUnreadyDomainID(P::primary, std::nullopt), std::nullopt);
    // Asking for what follows an ID must also be harmless when there are no steps to search.
    EXPECT_EQ(empty.nextUnreadyDomainID(P::primary, "clt"), std::nullopt);
}

TEST(SetupWorkflow, LastStepHasNoSuccessor) {
    const SetupWorkflow workflow{
        {step("clt", C::ready, P::primary), step("git", C::ready, P::offer)}};
    EXPECT_EQ(workflow.domainIDAfter("git"), std::nullopt);
}

// Raw values are case-sensitive, and unknown or empty text gives no value instead of a default, so
// a caller has to handle the missing result.
TEST(StageModel, RawValuesConvertExactly) {
    EXPECT_EQ(fromRawValue<C>("blocked"), C::blocked);
    EXPECT_EQ(fromRawValue<C>("Ready"), std::nullopt);
    EXPECT_EQ(fromRawValue<C>(""), std::nullopt);
    EXPECT_EQ(fromRawValue<VerifyPolicy>("localVerification"), VerifyPolicy::localVerification);
    EXPECT_EQ(fromRawValue<VerifyPolicy>("localverification"), std::nullopt);
    EXPECT_EQ(fromRawValue<P>("optional"), P::optional);
    EXPECT_EQ(fromRawValue<SetupFlow>("setupWorkflow"), SetupFlow::setupWorkflow);
    EXPECT_EQ(fromRawValue<SetupFlow>("SetupWorkflow"), std::nullopt);
    EXPECT_EQ(rawValue(C::unknown), "unknown");
}

TEST(StageModel, EqualityComparesEveryFieldAndTheActionOrder) {
    const SetupDiagnosis healthy{"h", "d", C::blocked, std::nullopt, false, false};
    SetupDiagnosis damaged = healthy;
    damaged.isDamagedCommandLineTools = true;
    EXPECT_NE(healthy, damaged);
    SetupDiagnosis withFooter = healthy;
    // An empty footer is still a present footer, so it must not equal an absent one.
    withFooter.footer = "";
    EXPECT_NE(healthy, withFooter);

    const SetupAction a{"clt", "Install", "", VerifyPolicy::installCompletion};
    const SetupAction b{"homebrew", "Install", "", VerifyPolicy::installCompletion};
    EXPECT_EQ(BasicSetupStage("clt", healthy, {a, b}), BasicSetupStage("clt", healthy, {a, b}));
    EXPECT_NE(BasicSetupStage("clt", healthy, {a, b}), BasicSetupStage("clt", healthy, {b, a}));
    // Repeated actions count: one action and the same action twice are different stages.
    EXPECT_NE(BasicSetupStage("clt", healthy, {a}), BasicSetupStage("clt", healthy, {a, a}));
}

TEST(SetupVerificationResult, ShortFormLeavesTheRestEmpty) {
    // Spells out all nine fields, so a change to what the two-argument constructor fills in shows
    // up as an inequality.
    const SetupVerificationResult full{"ok",         true, std::nullopt, std::nullopt, {}, {}, {},
                                       std::nullopt, {}};
    EXPECT_EQ(SetupVerificationResult("ok", true), full);
    SetupVerificationResult detailed = full;
    detailed.details["brew"] = "4.3";
    EXPECT_NE(SetupVerificationResult("ok", true), detailed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
