// The start of a run: the live checks it installs, the first Homebrew index check, where it
// stops without a profile, and the run it builds up to the first screen after the diagnosis.

#include "flow/StartRun.h"
#include "model/ClaudeFamilyStagePlan.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::StartRun;
using Step = SetupFlowModel::Step;
using Class = SetupDiagnosisClassification;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;

// The ids come out in plan order, so comparing the result with one list catches a missing, extra
// or moved stage at once.
std::vector<std::string> domainsOf(const SetupWorkflow& workflow) {
    std::vector<std::string> ids;
    for (const auto& step : workflow.steps)
        ids.push_back(step.stage->domainID());
    return ids;
}

// The Homebrew path is the one field set here. That alone makes the launch guess come out as true
// in the tests below, while a default SystemProfile gives false.
SystemProfile withTooling() {
    SystemProfile profile;
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    return profile;
}

TEST(SetupFlowStart, AProfilerThatYieldsNothingLeavesTheRunLoading) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}});
    // Without a machine profile the profiler still runs but yields nothing.
    run.machineProfile.reset();
    run.startAndSettle(withTooling()); // outside fixture mode the fallback is not used
    // One profiler run shows that the start did get that far, so the loading step below is not
    // simply a run that never began.
    EXPECT_EQ(run.profilerRuns, 1);
    EXPECT_EQ(run->step.get(), Step::loading());
    EXPECT_FALSE(run->workflow.get());
    EXPECT_FALSE(run->profile.get());
    EXPECT_EQ(run->developerGuessAtLaunch, std::nullopt);
    // Only the index check that every start records goes out.
    EXPECT_EQ(test::eventNames(telemetry.events()), (std::vector<std::string>{"brew_index_check"}));
}

TEST(SetupFlowStart, TheRunIsBuiltFromTheProbeAndTheStoredProgress) {
    // All three stages are specified without a class. git ends up fixable, so the two ready
    // results expected below must come from the start itself: one from the stored progress, the
    // other from the missing assistant.
    StartRun run({{"shell-config"}, {"git"}, {"agent-docs", offer}});
    // The store has to be seeded before the start, which reads the progress while it builds the
    // run.
    run.machine.store->seed("guide.completed_domains", std::string("shell-config"));
    // The stored text ends with a newline, yet one path is expected back: the line end must not
    // produce a second, empty entry.
    run.machine.store->seed("guide.created_project_paths", std::string("/p/AI-Coding-Lite\n"));
    run.machine.store->seed("guide.experience_bucket", std::string("learning"));
    run.machineProfile = withTooling();
    run.startAndSettle();

    EXPECT_EQ(run->step.get(), Step::diagnosisSummary());
    EXPECT_EQ(run->profile.get(), run.machineProfile);
    ASSERT_TRUE(run->probes.get());
    ASSERT_TRUE(run->workflow.get());
    EXPECT_EQ(domainsOf(*run->workflow.get()),
              (std::vector<std::string>{"shell-config", "git", "agent-docs"}));
    const auto& steps = run->workflow.get()->steps;
    EXPECT_EQ(steps[0].stage->diagnosis().classification, Class::ready) << "completed earlier";
    EXPECT_EQ(steps[1].stage->diagnosis().classification, Class::fixable);
    EXPECT_EQ(steps[2].stage->diagnosis().classification, Class::ready)
        << "an AI screen without an assistant";
    EXPECT_EQ(run->completedDomains, std::set<std::string>{"shell-config"});
    EXPECT_EQ(run->createdProjectPaths.get(), std::vector<std::string>{"/p/AI-Coding-Lite"});
    EXPECT_EQ(run->currentSession.experienceBucket, "learning");
    // The guess is kept twice, on the model and in the current session, and the two have to agree.
    EXPECT_EQ(run->currentSession.developerGuessAtLaunch, true);
    EXPECT_EQ(run->developerGuessAtLaunch, true);
}

TEST(SetupFlowStart, TheLaunchGuessIsTakenOnceFromTheFallbackFirst) {
    StartRun run({{"git"}});
    run.machineProfile = withTooling();
    // The two sources disagree on purpose: the profiler would give true and the fallback gives
    // false. The expected false shows that the guess is settled before the new profile can have a
    // say.
    run.startAndSettle(SystemProfile{}); // the fallback, without tooling, decides
    EXPECT_EQ(run->developerGuessAtLaunch, false);

    StartRun again({{"git"}});
    again.machineProfile = withTooling();
    again.startAndSettle(); // no fallback: the new profile decides
    EXPECT_EQ(again->developerGuessAtLaunch, true);
    again.machineProfile = SystemProfile{};
    // Now neither profile has tooling, so a guess worked out afresh would be false. Seeing true
    // after this start proves that the stored value was left alone.
    again.startAndSettle(SystemProfile{}); // a rebuild keeps the first value
    EXPECT_EQ(again->developerGuessAtLaunch, true);
    EXPECT_EQ(again->currentSession.developerGuessAtLaunch, true);
}

TEST(SetupFlowStart, AnEditionWithoutAProviderGetsTheClaudeFamilyPlan) {
    StartRun run;                                              // no plan of its own
    run.machine.fs->addExecutable("/opt/homebrew/bin/claude"); // AI screens stay
    run.startAndSettle();
    ASSERT_TRUE(run->workflow.get());
    // The expected plan is built from the run's own probes, so the test pins which plan is chosen
    // and need not be edited when the stages of that plan change.
    EXPECT_EQ(domainsOf(*run->workflow.get()),
              domainsOf(claudeFamilyStagePlan(SystemProfile{}, *run->probes.get(),
                                              SetupSession::empty(), true)));
}

TEST(SetupFlowStart, TheLiveChecksReadTheRunsFileSystem) {
    StartRun run({{"git"}});
    run.machine.fs->addFile("/Users/tester/.bash_profile", "export PATH=/x:$PATH\n");
    run.startAndSettle();
    // Each hook is asserted before it is called, since calling an empty std::function throws and
    // would hide the real failure.
    ASSERT_TRUE(run->commandLineToolsGitExists);
    EXPECT_FALSE(run->commandLineToolsGitExists());
    // The file appears only after the start. The answer turning from false to true shows that the
    // check looks at the file system on each call and does not hold on to a result from the start.
    run.machine.fs->addExecutable("/Library/Developer/CommandLineTools/usr/bin/git");
    EXPECT_TRUE(run->commandLineToolsGitExists());
    ASSERT_TRUE(run->bashFilesNow);
    EXPECT_EQ(run->bashFilesNow()->configFile, "~/.bash_profile");
    ASSERT_TRUE(run->brewIndexVerdictNow);
    EXPECT_EQ(run->brewIndexVerdictNow(), HomebrewIndexFreshness::Verdict::noIndexYet());
    ASSERT_TRUE(run->noteServices);
    // The pointers are compared, so the note code must share this very file system and not an
    // equal copy.
    EXPECT_EQ(run->noteServices->fs, run.machine.fs);
}

TEST(SetupFlowStart, TheLoadIndexCheckReportsHomebrewFromItsFixedPlacesOncePerProcess) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}});
    // Homebrew exists here only as a file on disk; the test puts no path into a profile, so the
    // check has to find it by itself.
    run.machine.fs->addExecutable("/usr/local/bin/brew");
    // Two starts in one process, but a single set of properties is expected: the second start must
    // not report the load phase again.
    run.startAndSettle();
    run.startAndSettle();
    EXPECT_EQ(telemetry.only("brew_index_check"),
              (JSONProperties{{"phase", JSONValue::string("load")},
                              {"homebrew_present", JSONValue::boolean(true)},
                              {"verdict", JSONValue::string("no_index_yet")}}));
}

TEST(SetupFlowStart, AProbeThatEndsAfterTheUserMovedOnBuildsNothing) {
    StartRun run({{"git"}});
    // The start is called directly, without settling, so that its work is still pending when the
    // step changes on the next line.
    run->start(run.machine.services(), std::nullopt);
    run->step.set(Step::outcome());
    run.settle();
    EXPECT_EQ(run->step.get(), Step::outcome());
    EXPECT_FALSE(run->workflow.get());
}

TEST(SetupFlowStart, StartingAgainPastTheDiagnosisRebuildsAndShowsItAgain) {
    StartRun run({{"git"}});
    run.startAndSettle();
    // Puts the run past the diagnosis. Unlike in the test above, the step moves before the new
    // start and not during it, so the rebuild goes ahead.
    run->step.set(Step::stage("git"));
    // The plan is swapped between the two starts; finding "clt" in the result proves that the
    // workflow was built again and not reused.
    run.plan->plan = test::workflowOf({{"clt"}, {"git"}});
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::diagnosisSummary());
    EXPECT_EQ(domainsOf(*run->workflow.get()), (std::vector<std::string>{"clt", "git"}));
}

TEST(SetupFlowStart, WithoutTheSummaryTheRunGoesOnToTheFirstStage) {
    test::TelemetryRecorder telemetry;
    // "clt" is ready, so the first stage shown has to be "git", the first one with work left.
    StartRun run({{"clt", primary, Class::ready}, {"git"}},
                 [](ProductConfig& config) { config.spinePolicy.skipsDiagnosisSummary = true; });
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    // Reaching the diagnosis is still reported, although its summary screen is never shown.
    EXPECT_EQ(test::eventNames(telemetry.events()),
              (std::vector<std::string>{"brew_index_check", "diagnosis_reached"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
