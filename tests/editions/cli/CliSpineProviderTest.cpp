/*
 * Checks which setup stages the command-line edition plans, in what order and band, and what each
 * stage diagnoses and offers as a remedy. Hand-made profiles and sessions stand for the Mac and
 * the user's answers, and probe results are left empty throughout. The provider can be asked for a
 * diagnosis or remedies directly, or for a whole workflow whose stages carry both; the tests
 * compare the two routes and pin the one place where they differ.
 */
#include "editions/cli/CliSpineProvider.h"
#include "fakes/WorkflowListing.h"

#include "fakes/EditionInForce.h"
#include "model/SharedDomainCopy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ids;
using test::steps;

using Classification = SetupDiagnosisClassification;
using Placement = DomainPlacement;
using Step = std::pair<std::string, Placement>;

// Collects the action identifiers of each step with this domain, in workflow order. The result is
// empty both when the domain is not planned and when its stage has no actions, so a test that must
// tell these apart also calls stageOf.
std::vector<std::string> actionIDs(const SetupWorkflow& workflow, const std::string& domainID) {
    std::vector<std::string> result;
    for (const auto& step : workflow.steps)
        if (step.stage->domainID() == domainID)
            for (const auto& action : step.stage->actions())
                result.push_back(action.id);
    return result;
}

// Returns the first stage with this domain, or null if there is none. The workflow still owns the
// stage, so the pointer must not be used after the workflow is gone.
const SetupStage* stageOf(const SetupWorkflow& workflow, const std::string& domainID) {
    for (const auto& step : workflow.steps)
        if (step.stage->domainID() == domainID)
            return step.stage.get();
    return nullptr;
}

// Builds the expected plan, where order counts as much as content. Pellum closes the primary band,
// straight after Warp, and "mcp-workteams" comes straight after "mcp-webfetch". With neither there
// are 16 steps, with both 18.
std::vector<Step> plan(bool pellum, bool workTeams) {
    std::vector<Step> result;
    for (const char* id :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "warp"})
        result.emplace_back(id, Placement::primary);
    if (pellum)
        result.emplace_back("pellum", Placement::primary);
    for (const char* id : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        result.emplace_back(id, Placement::optional);
    if (workTeams)
        result.emplace_back("mcp-workteams", Placement::optional);
    for (const char* id : {"agent-docs", "editor", "notes", "languages", "git"})
        result.emplace_back(id, Placement::optional);
    return result;
}

// Most tests here want the project editor planned as well, and the flag has to be set by hand
// before the provider is used.
CliSpineProvider pellumOffered() {
    CliSpineProvider provider;
    provider.offersPellum = true;
    return provider;
}

// An empty bucket means that the workplace question was not answered.
SetupSession workplace(std::optional<std::string> bucket) {
    SetupSession session;
    session.workplaceBucket = std::move(bucket);
    return session;
}

TEST(CliSpineProvider, PlansPrimaryAndOptionalBandsOnly) {
    // The two switches are independent. The three buckets for a team at work add "mcp-workteams"
    // whatever the team's size; "solo", "school-team" and no answer do not.
    struct Case {
        const char* name;
        bool offersPellum;
        std::optional<std::string> workplace;
        std::vector<Step> plan;
    } cases[] = {
        {"no project editor, no answer", false, std::nullopt, plan(false, false)},
        {"project editor after Warp", true, std::nullopt, plan(true, false)},
        {"team of 6-15 at work", true, "work-6-15", plan(true, true)},
        {"team of 2-5 at work", false, "work-2-5", plan(false, true)},
        {"team of 16+ at work", true, "work-16-plus", plan(true, true)},
        {"works alone", true, "solo", plan(true, false)},
        {"team at school", true, "school-team", plan(true, false)},
    };
    for (const auto& c : cases) {
        // A new provider for each case keeps the flag of one row from reaching the next.
        CliSpineProvider provider;
        provider.offersPellum = c.offersPellum;
        EXPECT_EQ(steps(provider.workflow(std::nullopt, SystemProfile{}, SetupProbeBundle{},
                                          workplace(c.workplace))),
                  c.plan)
            << c.name;
    }
}

// Any selector rules out a plan, even the empty string; what counts is whether one was passed. The
// result is then no workflow at all, which differs from a workflow without steps.
TEST(CliSpineProvider, NoPlanAtAllWithASelector) {
    const CliSpineProvider provider = pellumOffered();
    EXPECT_EQ(provider.workflow("clt", SystemProfile{}, SetupProbeBundle{}, SetupSession{}),
              std::nullopt);
    EXPECT_EQ(provider.workflow("", SystemProfile{}, SetupProbeBundle{}, SetupSession{}),
              std::nullopt);
}

TEST(CliSpineProvider, FoundationStagesAreDiagnosedAndRemedied) {
    const SharedDomainCopy& copy = SharedDomainCopy::standard();
    // An administrator's Mac on which nothing has been found. The standard account below differs
    // only in leaving the administrator flag at its default, which is enough to change the
    // headline but not the remedy.
    SystemProfile bare;
    bare.isAdministrator = true;
    SystemProfile standardAccount;
    SystemProfile toolsPresent;
    toolsPresent.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    // Starts from the profile with the tools in place, so the path is still set. The row shows
    // that damage outweighs presence: the result is fixable, not ready.
    SystemProfile damaged = toolsPresent;
    damaged.commandLineToolsDamaged = true;
    damaged.isAdministrator = true;
    // Warp can be noted in two separate places of the profile, and either one alone must make the
    // domain ready.
    SystemProfile warpTerminal;
    warpTerminal.terminals.warp = true;
    SystemProfile warpAppOnly;
    warpAppOnly.aiTooling.warpApp = true;
    // The brew path alone makes Homebrew ready here, even though the probe bundle is empty.
    SystemProfile homebrewReady;
    homebrewReady.homebrewPrefix = "/opt/homebrew/bin/brew";
    struct Case {
        const char* name;
        const char* domain;
        SystemProfile profile;
        std::string headline;
        Classification classification;
        // Identifiers of the offered remedies, in order. Ready domains offer none, and an
        // identifier need not equal its domain: Warp's is "brew:warp".
        std::vector<std::string> remedies;
    } cases[] = {
        {"tools missing", "clt", bare, copy.cltFixable.headline, Classification::fixable, {"clt"}},
        {"tools missing, standard account",
         "clt",
         standardAccount,
         copy.cltNotAdmin.headline,
         Classification::fixable,
         {"clt"}},
        {"tools damaged",
         "clt",
         damaged,
         "The old tools folder needs removing first",
         Classification::fixable,
         {"clt"}},
        {"tools present", "clt", toolsPresent, copy.cltReady.headline, Classification::ready, {}},
        {"Warp missing",
         "warp",
         bare,
         copy.warpFixable.headline,
         Classification::fixable,
         {"brew:warp"}},
        {"Warp a known terminal",
         "warp",
         warpTerminal,
         copy.warpReady.headline,
         Classification::ready,
         {}},
        {"Warp only as an app",
         "warp",
         warpAppOnly,
         copy.warpReady.headline,
         Classification::ready,
         {}},
        {"Homebrew absent",
         "homebrew",
         bare,
         copy.homebrewFixable.headline,
         Classification::fixable,
         {"homebrew"}},
        {"Homebrew ready",
         "homebrew",
         homebrewReady,
         copy.homebrewReady.headline,
         Classification::ready,
         {}},
    };
    const CliSpineProvider provider = pellumOffered();
    for (const auto& c : cases) {
        // The diagnosis is a static call and knows nothing of the provider's settings, whereas
        // remedies and workflow are asked of the provider object.
        const SetupDiagnosis diagnosis =
            CliSpineProvider::diagnosis(c.domain, c.profile, SetupProbeBundle{});
        EXPECT_EQ(diagnosis.headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis.classification, c.classification) << c.name;
        EXPECT_EQ(ids(provider.remediations(c.domain, c.profile, SetupProbeBundle{},
                                            SetupSession::empty())),
                  c.remedies)
            << c.name;
        // The planned stage carries the same diagnosis and one action per remedy.
        const auto workflow =
            provider.workflow(std::nullopt, c.profile, SetupProbeBundle{}, SetupSession::empty());
        // The assertions stop the test here because the next lines dereference the workflow and
        // then the stage.
        ASSERT_TRUE(workflow) << c.name;
        const SetupStage* stage = stageOf(*workflow, c.domain);
        ASSERT_NE(stage, nullptr) << c.name;
        EXPECT_EQ(stage->diagnosis(), diagnosis) << c.name;
        EXPECT_EQ(actionIDs(*workflow, c.domain), c.remedies) << c.name;
    }
    // Finding Warp only as an app must give the full ready text, with no footer added to qualify
    // it.
    const SetupDiagnosis warp = CliSpineProvider::diagnosis("warp", warpAppOnly, {});
    EXPECT_EQ(warp.detail, copy.warpReady.detail);
    EXPECT_FALSE(warp.footer);
}

// The static call receives no configuration, so the edited texts can reach it only through the
// edition in force. One headline and one detail are edited, in different domains, to cover both
// fields.
TEST(CliSpineProvider, DiagnosisTextsComeFromTheConfigurationInForce) {
    ProductConfig edited = ProductConfig::current();
    edited.sharedDomainCopy.cltFixable.headline = "Tools headline of this build";
    edited.sharedDomainCopy.warpFixable.detail = "Warp detail of this build";
    test::EditionInForce edition(edited);
    SystemProfile bare;
    bare.isAdministrator = true;
    EXPECT_EQ(CliSpineProvider::diagnosis("clt", bare, {}).headline,
              "Tools headline of this build");
    EXPECT_EQ(CliSpineProvider::diagnosis("warp", bare, {}).detail, "Warp detail of this build");
}

// An identifier without a diagnosis of its own is no error: it becomes the headline, the
// classification is unknown, and there is nothing to remedy.
TEST(CliSpineProvider, UnknownDomainIsHeadedByItsIdentifier) {
    const CliSpineProvider provider = pellumOffered();
    for (const char* domain : {"no-such-stage", "user-package", "java"}) {
        const SetupDiagnosis diagnosis = CliSpineProvider::diagnosis(domain, {}, {});
        EXPECT_EQ(diagnosis.headline, domain);
        EXPECT_EQ(diagnosis.detail, "");
        EXPECT_EQ(diagnosis.classification, Classification::unknown);
        EXPECT_FALSE(diagnosis.footer);
        EXPECT_FALSE(diagnosis.isNonAdminWarning);
        EXPECT_FALSE(diagnosis.isDamagedCommandLineTools);
        EXPECT_TRUE(provider.remediations(domain, {}, {}, SetupSession::empty()).empty());
    }
}

// The same session gives different answers by route. For someone who builds software the planned
// "project" stage still has just "example:simple", while asking for the remedies directly yields
// all three examples. Code that needs the answers taken into account must therefore ask for the
// remedies and not read the planned actions.
TEST(CliSpineProvider, PlannedActionsIgnoreTheSessionWhileStageRemediesUseIt) {
    const CliSpineProvider provider = pellumOffered();
    SetupSession developer;
    developer.buildsSoftware = true;
    const auto workflow = provider.workflow(std::nullopt, SystemProfile{}, {}, developer);
    ASSERT_TRUE(workflow);
    EXPECT_EQ(actionIDs(*workflow, "project"), std::vector<std::string>{"example:simple"});
    EXPECT_EQ(ids(provider.remediations("project", SystemProfile{}, {}, developer)),
              (std::vector<std::string>{"example:simple", "example:coding", "example:complete"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
