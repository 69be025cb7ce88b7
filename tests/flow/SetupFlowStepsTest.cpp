// The flow model's steps: screen identifiers, the change hooks, the click guard, the observers
// and the stage predicates.

#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/TelemetryRecorder.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using Step = SetupFlowModel::Step;
using Warning = SetupFlowModel::ReadinessWarning;

// The valid question indexes are 0 to 2, in the order of the keys. The table below uses 2 for
// "price", and 5 and -1 for indexes outside the list.
ProductConfig threeQuestions() {
    ProductConfig config;
    for (const char* key : {"experience", "workplace", "price"}) {
        ExperienceQuestionCopy question;
        question.key = key;
        config.preDiagnosisQuestions.push_back(question);
    }
    return config;
}

TEST(SetupFlowSteps, EachStepNamesItsScreen) {
    FlowHarness flow(threeQuestions());
    // An index outside the questions, on either side, falls back to "question" and must not read
    // past the list. A stage step uses its domain id as the screen id, and the outcome and
    // satisfaction steps share "done".
    const struct {
        Step step;
        const char* id;
    } cases[] = {
        {Step::experienceQuestion(0), "experience"},
        {Step::experienceQuestion(2), "price"},
        {Step::experienceQuestion(5), "question"},
        {Step::experienceQuestion(-1), "question"},
        {Step::readinessWarning(Warning::network({})), "readiness_network"},
        {Step::readinessWarning(Warning::disk({})), "readiness_disk"},
        {Step::readinessWarning(Warning::outdatedMacOS(14)), "readiness_macos"},
        {Step::postDiagnosisDecline("pyenv"), "post_diagnosis_decline"},
        {Step::stage("shell-config"), "shell-config"},
        {Step::loading(), "setup_workflow"},
        {Step::brewHousekeeping(), "brew_housekeeping"},
        {Step::diagnosisSummary(), "diagnosis_summary"},
        {Step::loginShellNotice(), "login_shell_notice"},
        {Step::interstitial(), "interstitial"},
        {Step::verifying(), "verifying"},
        {Step::keepGoingGate(), "keep_going_gate"},
        {Step::outcome(), "done"},
        {Step::satisfaction(), "done"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flow->screenID(c.step), c.id) << c.id;
}

TEST(SetupFlowSteps, TheRunScreenFollowsTheStepAndStaysDone) {
    FlowHarness flow;
    flow.runScreen.state = {"outcome", true}; // left by an earlier model of the process
    // A new model takes over the same process-wide state and run screen. Creating it must
    // overwrite both fields left behind, which is why the state is set before this line and
    // checked before any step changes.
    flow.model = SetupFlowModel::create({}, {.dispatcher = flow.dispatcher,
                                             .processWide = &flow.processWide,
                                             .runScreen = &flow.runScreen});
    EXPECT_EQ(flow.runScreen.state, (SetupRunState{"setup_workflow", false}));
    EXPECT_EQ(flow->step.get(), Step::loading());

    flow->step.set(Step::stage("git"));
    EXPECT_EQ(flow.runScreen.state, (SetupRunState{"git", false}));
    flow->step.set(Step::satisfaction());
    EXPECT_EQ(flow.runScreen.state, (SetupRunState{"done", true}));
    // Going back to a stage changes the step id but leaves the second field true: once the end has
    // been reached, only a new model clears it.
    flow->step.set(Step::stage("git"));
    EXPECT_EQ(flow.runScreen.state, (SetupRunState{"git", true}));
}

// Stage "a" starts a guard due to end at t = 1.0, and stage "b" starts another at t = 0.5, due at
// 1.5. Both timers fire, but only the one belonging to the latest generation may lift the guard;
// otherwise "b" would be protected for just half a second.
TEST(SetupFlowSteps, ClickGuardEndsOneSecondAfterTheLatestGuardedStep) {
    FlowHarness flow;
    flow->step.set(Step::stage("a"));
    EXPECT_TRUE(flow->clicksGuarded.get());
    flow.dispatcher->advance(0.5);
    flow->step.set(Step::stage("b"));
    flow.dispatcher->advance(0.7); // t = 1.2: the first timer found a newer generation
    EXPECT_TRUE(flow->clicksGuarded.get());
    flow.dispatcher->advance(0.3); // t = 1.5
    EXPECT_FALSE(flow->clicksGuarded.get());
}

TEST(SetupFlowSteps, AnUnguardedStepClearsTheGuardAtOnce) {
    FlowHarness flow;
    flow->step.set(Step::loginShellNotice());
    EXPECT_TRUE(flow->clicksGuarded.get());
    // Verifying is not a guarded step, so the guard has to fall during the assignment itself, with
    // no time passing on the dispatcher.
    flow->step.set(Step::verifying());
    EXPECT_FALSE(flow->clicksGuarded.get());
    flow.dispatcher->advance(2.0); // the old timer changes nothing
    EXPECT_FALSE(flow->clicksGuarded.get());
}

TEST(SetupFlowSteps, ANegativeGuardLengthCountsAsZero) {
    FlowHarness flow;
    // A length below zero must not reach the timer as a time in the past. The guard still goes up,
    // and it comes down through a timer that is due at once.
    flow->clickGuardSeconds = -3;
    flow->step.set(Step::readinessWarning(Warning::outdatedMacOS(14)));
    EXPECT_TRUE(flow->clicksGuarded.get());
    // Runs what is due without moving the clock. The check before it shows that the guard is not
    // lifted inside the assignment, even at length zero.
    flow.dispatcher->runDue();
    EXPECT_FALSE(flow->clicksGuarded.get());
}

TEST(SetupFlowSteps, AReleasedModelsTimerDoesNothing) {
    FlowHarness flow;
    flow->step.set(Step::stage("a"));
    // The timer outlives the model here. When it fires at t = 1.0 it must notice that the model is
    // gone and not touch freed memory; the empty queue then shows that it ran and scheduled
    // nothing new.
    flow.model.reset();
    flow.dispatcher->advance(1.0);
    EXPECT_EQ(flow.dispatcher->pending(), 0u);
}

TEST(SetupFlowSteps, ClosingAnInstallPanelGuardsTheStepAgain) {
    FlowHarness flow;
    flow->step.set(Step::stage("git"));
    // Lets the guard of the stage itself run out first, so that a guard seen later can only come
    // from closing the panel.
    flow.dispatcher->advance(1.0);
    ASSERT_FALSE(flow->clicksGuarded.get());

    flow->pendingInstall.set(SetupFlowModel::PendingInstall{"git", "Git", {}, false, {}});
    EXPECT_FALSE(flow->clicksGuarded.get()); // opening a panel changes nothing
    // Clearing the pending install is what closes the panel. The step has not changed, yet the
    // guard starts again and lasts its full second.
    flow->pendingInstall.set(std::nullopt);
    EXPECT_TRUE(flow->clicksGuarded.get());
    flow.dispatcher->advance(1.0);
    EXPECT_FALSE(flow->clicksGuarded.get());

    // The same opening and closing on an unguarded step: closing a panel restarts the guard only
    // where the step would have one.
    flow->step.set(Step::outcome());
    flow->pendingInstall.set(SetupFlowModel::PendingInstall{"x", "X", {}, false, {}});
    flow->pendingInstall.set(std::nullopt);
    EXPECT_FALSE(flow->clicksGuarded.get()); // the outcome is not guarded
}

TEST(SetupFlowSteps, AssigningTheSameStepChangesNothing) {
    test::TelemetryRecorder telemetry;
    FlowHarness flow;
    std::vector<FlowProperty> heard;
    // The subscription is held in a variable because notices stop as soon as it is gone.
    const auto subscription =
        flow->observers.subscribe([&](FlowProperty p) { heard.push_back(p); });

    flow->step.set(Step::stage("git"));
    // The generation is remembered and the list emptied after the first assignment, so whatever
    // shows up later would come from the repeated one.
    const auto generation = flow->clickGuardGeneration;
    heard.clear();
    flow->step.set(Step::stage("git"));
    EXPECT_EQ(flow->clickGuardGeneration, generation);
    EXPECT_TRUE(heard.empty());

    // Entering the outcome triggers the agent note refresh. Assigning the outcome again must not,
    // or the refresh would run twice for one arrival.
    flow->step.set(Step::outcome());
    EXPECT_TRUE(flow->agentNoteRefreshed);
    flow->agentNoteRefreshed = false; // a second refresh would show as true again
    flow->step.set(Step::outcome());
    EXPECT_FALSE(flow->agentNoteRefreshed);
    EXPECT_TRUE(telemetry.events().empty());
}

// One step change gives two notices, first for the step and then for the guard it raised. The
// order is part of the expectation, so moving the guard update ahead of the step notice would fail
// here.
TEST(SetupFlowSteps, ObserversHearWhichPropertyChangedUntilTheirSubscriptionEnds) {
    FlowHarness flow;
    std::vector<FlowProperty> heard;
    auto subscription = flow->observers.subscribe([&](FlowProperty p) { heard.push_back(p); });

    flow->step.set(Step::stage("git"));
    // An edit in place through modify is announced like an assignment, once for the whole edit.
    flow->administratorRefusals.modify(
        [](auto& refusals) { refusals.insert(AdministratorRefusal::sudoRefused); });
    flow->xcodeLicenseSkipped.set(false); // unchanged: no notice
    EXPECT_EQ(heard, (std::vector{FlowProperty::step, FlowProperty::clicksGuarded,
                                  FlowProperty::administratorRefusals}));

    subscription.reset();
    // This changes the step and also clears the guard, which would add two notices; the count
    // stays at 3 because the subscription has ended.
    flow->step.set(Step::verifying());
    EXPECT_EQ(heard.size(), 3u);
}

// ---- stage predicates ---------------------------------------------------------------------------

TEST(SetupFlowPredicates, AnAdministratorRefusalBlocksTheStagesThatNeedTheRights) {
    // Runs with and without Homebrew, because an installed Homebrew no longer needs administrator
    // rights for its own stage. The tools and the licence stay blocked either way, and "git" in
    // neither case.
    for (bool homebrew : {false, true}) {
        FlowHarness flow;
        flow->profile.set(test::profileWithHomebrew(homebrew));
        EXPECT_FALSE(flow->stageBlockedByAdminRefusal("clt")) << "no refusal yet";
        flow->administratorRefusals.set({AdministratorRefusal::sudoRefused});
        EXPECT_TRUE(flow->stageBlockedByAdminRefusal("clt"));
        EXPECT_TRUE(flow->stageBlockedByAdminRefusal("xcode-license"));
        EXPECT_EQ(flow->stageBlockedByAdminRefusal("homebrew"), !homebrew);
        EXPECT_FALSE(flow->stageBlockedByAdminRefusal("git"));
        // With no file system to ask, the profile decides: the notice appears only while Homebrew
        // is absent.
        EXPECT_EQ(flow->adminRefusalNotice(nullptr).has_value(), !homebrew);
    }
}

TEST(SetupFlowPredicates, AnotherAccountsHomebrewBlocksOnlyStagesThatNeedHomebrew) {
    ProductConfig config;
    // "shell-config" is left out of this set on purpose. That it is not blocked below shows that
    // the edition's set adds to the shared one and does not replace it.
    config.spinePolicy.homebrewIndependentDomains = {"clt", "homebrew", "java"};
    FlowHarness flow(config);
    flow->administratorRefusals.set({AdministratorRefusal::homebrewOtherAccount});
    flow->profile.set(test::profileWithHomebrew(true));
    EXPECT_TRUE(flow->stageBlockedByOtherAccountHomebrew("git"));
    EXPECT_FALSE(flow->stageBlockedByOtherAccountHomebrew("shell-config")); // shared set
    EXPECT_FALSE(flow->stageBlockedByOtherAccountHomebrew("java"));         // the edition's set
    EXPECT_FALSE(flow->stageBlockedByOtherAccountHomebrew("homebrew"));

    // The same refusal without an installed Homebrew blocks nothing: there is no other account's
    // copy to stand in the way.
    flow->profile.set(test::profileWithHomebrew(false));
    EXPECT_FALSE(flow->stageBlockedByOtherAccountHomebrew("git"));
}

TEST(SetupFlowPredicates, TheRefusalNoticeLooksForBrewOnDiskWhenGivenAFileSystem) {
    // No profile is set on this model, so the file system alone has to show whether Homebrew is
    // there.
    FlowHarness flow;
    flow->administratorRefusals.set({AdministratorRefusal::homebrewInstallRefused});
    test::InMemoryFileSystem fs;
    EXPECT_EQ(flow->adminRefusalNotice(&fs),
              "This needs Homebrew, and installing Homebrew needs an administrator account. You "
              "can skip this step for now.");
    // Adding the file is enough to make the notice go away; neither the refusal nor the model is
    // touched.
    fs.addExecutable("/usr/local/bin/brew");
    EXPECT_EQ(flow->adminRefusalNotice(&fs), std::nullopt);
    // Without a profile the file on disk counts as proof, and with neither source the answer is
    // no.
    EXPECT_TRUE(homebrewIsInstalled(std::nullopt, &fs));
    EXPECT_FALSE(homebrewIsInstalled(std::nullopt, nullptr));
}

TEST(SetupFlowPredicates, ASkippedLicenceBlocksOnlyWhileSomethingShowedItRefused) {
    // The first row has every refusal but no skip, the second a skip but no refusal, and both
    // expect false. The last three rows add one refusal each, so every source must be enough by
    // itself.
    const struct {
        const char* name;
        bool skipped, requiredByInstall, refusedAfterAccept, refusedByCheck;
        bool expected;
    } cases[] = {
        {"not skipped", false, true, true, true, false},
        {"skipped, nothing refused it", true, false, false, false, false},
        {"skipped, an install needed it", true, true, false, false, true},
        {"skipped, its own install failed", true, false, true, false, true},
        {"skipped, the probe found it refused", true, false, false, true, true},
    };
    for (const auto& c : cases) {
        // A new model for each row keeps the flags of one case out of the next.
        FlowHarness flow;
        flow->xcodeLicenseSkipped.set(c.skipped);
        flow->xcodeLicenseRequiredByInstall.set(c.requiredByInstall);
        flow->xcodeLicenseRefusedAfterAccept.set(c.refusedAfterAccept);
        SystemProfile profile;
        // This refusal is part of the profile, while the other two are properties of the model, so
        // the predicate has to look in both places.
        profile.xcodeLicenseRefusedByCheck = c.refusedByCheck;
        flow->profile.set(profile);
        EXPECT_EQ(flow->skippedXcodeLicenseStillBlocks(), c.expected) << c.name;
    }
}

TEST(SetupFlowPredicates, HomebrewWaitsForFailedToolsWhoseGitIsMissing) {
    FlowHarness flow;
    EXPECT_FALSE(flow->homebrewBlockedByCommandLineTools("homebrew")) << "no tools failure";
    // The failure alone blocks Homebrew as long as no live check is installed: without an answer,
    // git counts as missing.
    flow->failedToolsCause.set(CommandLineToolsFailure::catalogEmpty());
    EXPECT_TRUE(flow->homebrewBlockedByCommandLineTools("homebrew")) << "no live check";
    EXPECT_FALSE(flow->homebrewBlockedByCommandLineTools("git"));
    bool gitExists = false;
    // Captures the local variable by reference, so changing it below changes what the next call
    // sees, just as tools installed during the run would.
    flow->commandLineToolsGitExists = [&] { return gitExists; };
    EXPECT_TRUE(flow->homebrewBlockedByCommandLineTools("homebrew"));
    gitExists = true;
    EXPECT_FALSE(flow->homebrewBlockedByCommandLineTools("homebrew"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
