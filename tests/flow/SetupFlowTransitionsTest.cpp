// The flow model's moves through the bands, the Homebrew index question, and a whole run walked
// by hand.

#include "configuration/AgentEnvDoc.h"
#include "fakes/EditionInForce.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/FlowHarness.h"
#include "fakes/TelemetryRecorder.h"
#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::StageSpec;
using test::workflowOf;
using Step = SetupFlowModel::Step;
using Verdict = HomebrewIndexFreshness::Verdict;
using Class = SetupDiagnosisClassification;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;
constexpr auto optional = DomainPlacement::optional;
// The ages inside a verdict are in seconds, while the answer and its event use whole hours: 50 *
// kHour here is reported as 50.
constexpr double kHour = 3600;

// Keeps the order in which the events were sent, so the tests check the sequence as well as the
// set.
std::vector<std::string> names(const std::vector<test::TelemetryRecorder::Recorded>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(event.name);
    return result;
}

// Primary "clt", "homebrew", "git"; Homebrew installed; a stale index 50 hours old.
struct StaleIndexRun : FlowHarness {
    // The class of the Homebrew stage decides how the gate is reached: a fixable one is visited
    // and then finished, a ready one is passed over on the way from "clt" to "git". The step stays
    // at loading, so each test chooses where it begins.
    explicit StaleIndexRun(Class homebrew = Class::fixable) {
        model->workflow.set(workflowOf({{"clt"}, {"homebrew", primary, homebrew}, {"git"}}));
        model->profile.set(test::profileWithHomebrew());
        // A fixed verdict takes the place of the live check, so the result does not depend on the
        // clock or on the machine running the test.
        model->brewIndexVerdictNow = [] { return Verdict::stale(50 * kHour); };
    }
};

TEST(SetupFlowHousekeeping, FinishingHomebrewAsksAboutTheStaleIndexOnce) {
    test::TelemetryRecorder telemetry;
    StaleIndexRun flow;
    // The same check is recorded twice for the load phase, yet one load event is expected at the
    // end: each phase is reported once.
    flow->recordBrewIndexCheck(Verdict::stale(50 * kHour), "load", std::nullopt);
    flow->recordBrewIndexCheck(Verdict::stale(50 * kHour), "load", std::nullopt);
    flow->step.set(Step::stage("clt"));

    flow->advanceAfterStage("clt"); // the next unready stage is Homebrew itself
    EXPECT_EQ(flow->step.get(), Step::stage("homebrew"));
    EXPECT_FALSE(flow->didAskBrewHousekeeping);
    // Now Homebrew is behind the run, so the question comes in between. The stored resume point is
    // what lets the answer lead on to "git".
    flow->advanceAfterStage("homebrew");
    EXPECT_EQ(flow->step.get(), Step::brewHousekeeping());
    EXPECT_EQ(flow->brewHousekeepingResume, SetupFlowModel::BrewHousekeepingResume::afterHomebrew);
    EXPECT_EQ(flow->brewIndexStaleAge, 50 * kHour);

    // A refusal also moves the run on; it only leaves the flag for the refresh unset.
    flow->chooseBrewIndexRefresh(false, 50);
    EXPECT_EQ(flow->step.get(), Step::stage("git"));
    EXPECT_FALSE(flow.processWide.brewIndexRefreshAcceptedFlag.get());

    // A second answer in the process sends nothing but still sets the flag.
    flow->chooseBrewIndexRefresh(true, 50);
    EXPECT_TRUE(flow.processWide.brewIndexRefreshAcceptedFlag.get());
    EXPECT_TRUE(flow->brewIndexRefreshAccepted);

    // Three events remain from two load checks, one gate check and two answers. The last one
    // carries the first answer, false, since the later change of mind is not sent.
    const auto events = telemetry.events();
    EXPECT_EQ(names(events), (std::vector<std::string>{"brew_index_check", "brew_index_check",
                                                       "brew_index_refresh_choice"}));
    EXPECT_EQ(events.at(0).data.at("phase"), JSONValue::string("load"));
    EXPECT_EQ(events.at(0).data.at("homebrew_present"), JSONValue::boolean(true));
    EXPECT_EQ(events.at(1).data.at("phase"), JSONValue::string("gate"));
    EXPECT_EQ(events.at(2).data, (JSONProperties{{"accepted", JSONValue::boolean(false)},
                                                 {"index_age_hours", JSONValue::integer(50)}}));
}

TEST(SetupFlowHousekeeping, PassingAReadyHomebrewOpensTheGateAndResumesAfterIt) {
    StaleIndexRun flow(Class::ready);
    flow->step.set(Step::stage("clt"));
    // Homebrew is ready, so the next stage with work is "git". The move would jump over Homebrew,
    // and the gate opens before the jump is made.
    flow->advanceAfterStage("clt");
    EXPECT_EQ(flow->step.get(), Step::brewHousekeeping());
    flow->chooseBrewIndexRefresh(true, 50);
    EXPECT_EQ(flow->step.get(), Step::stage("git"));

    // A second stale verdict later shows nothing: the gate ran already.
    flow->step.set(Step::stage("homebrew"));
    // The verdict is still stale here, so only the memory of the earlier question keeps the screen
    // from coming up twice.
    flow->advanceAfterStage("homebrew");
    EXPECT_EQ(flow->step.get(), Step::stage("git"));
}

TEST(SetupFlowHousekeeping, LeavingTheLoginShellStepAsksBeforeAnyStage) {
    StaleIndexRun flow;
    flow->step.set(Step::loginShellNotice());
    // The question comes first although "clt" stands before Homebrew in the plan. The answer then
    // leads to the first stage with work left, not to the one after Homebrew.
    flow->moveOnAfterLoginShell();
    EXPECT_EQ(flow->step.get(), Step::brewHousekeeping());
    flow->chooseBrewIndexRefresh(true, 50);
    EXPECT_EQ(flow->step.get(), Step::stage("clt"));
}

TEST(SetupFlowHousekeeping, TheGateWaitsForHomebrewAndReportsEveryVerdict) {
    test::TelemetryRecorder telemetry;
    StaleIndexRun flow;
    // Without Homebrew there is no index to ask about. The gate returns false and must not mark
    // itself as done, or it would stay closed after Homebrew is installed later in the run.
    flow->profile.set(test::profileWithHomebrew(false));
    EXPECT_FALSE(
        flow->brewHousekeepingGate(true, SetupFlowModel::BrewHousekeepingResume::firstStage));
    EXPECT_FALSE(flow->didAskBrewHousekeeping) << "it may run once Homebrew shows up";
    EXPECT_FALSE(
        flow->brewHousekeepingGate(false, SetupFlowModel::BrewHousekeepingResume::firstStage));

    // The profile still says that Homebrew is absent; the live check overrules it and lets the
    // gate run.
    flow->homebrewPresentNow = [] { return true; };
    flow->brewIndexVerdictNow = [] { return Verdict::fresh(2 * kHour); };
    EXPECT_FALSE(
        flow->brewHousekeepingGate(true, SetupFlowModel::BrewHousekeepingResume::firstStage));
    // A fresh index raises no question, but the gate counts as used all the same, and no stale age
    // is kept.
    EXPECT_TRUE(flow->didAskBrewHousekeeping);
    EXPECT_FALSE(flow->shouldAskBrewHousekeeping);
    EXPECT_EQ(flow->brewIndexStaleAge, std::nullopt);

    // Again in the same process: reported once per phase.
    flow->didAskBrewHousekeeping = false;
    EXPECT_FALSE(
        flow->brewHousekeepingGate(true, SetupFlowModel::BrewHousekeepingResume::firstStage));

    // Without the live check: "no index yet", without the question.
    StaleIndexRun second;
    second->brewIndexVerdictNow = nullptr;
    EXPECT_FALSE(
        second->brewHousekeepingGate(true, SetupFlowModel::BrewHousekeepingResume::firstStage));
    // The gate left the step alone, since it changes the step only when it has something to ask.
    EXPECT_EQ(second->step.get(), Step::loading());

    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(0).data.at("verdict"), JSONValue::string("fresh"));
    EXPECT_EQ(events.at(0).data.at("homebrew_present"), JSONValue::boolean(false));
    EXPECT_EQ(events.at(1).data.at("verdict"), JSONValue::string("no_index_yet"));
    EXPECT_EQ(events.at(1).data.at("phase"), JSONValue::string("gate"));
}

TEST(SetupFlowHousekeeping, MovesPastHomebrewOnlyFromBeforeItToBeyondIt) {
    FlowHarness flow;
    // Finishing Homebrew itself counts as moving past it, even before there is a workflow to look
    // at.
    EXPECT_TRUE(flow->movesPastHomebrew("homebrew"));
    EXPECT_FALSE(flow->movesPastHomebrew("clt")) << "no workflow";
    flow->workflow.set(workflowOf({{"clt"},
                                   {"shell-config", primary, Class::ready},
                                   {"homebrew", primary, Class::ready},
                                   {"git"},
                                   {"node"},
                                   {"warp", offer}}));
    EXPECT_TRUE(flow->movesPastHomebrew("clt")); // next unready: git, beyond Homebrew
    EXPECT_FALSE(flow->movesPastHomebrew("git")) << "after Homebrew";
    EXPECT_FALSE(flow->movesPastHomebrew("warp")) << "not a primary stage";
    // With nothing unready after "clt" the run leaves the band altogether, which also takes it
    // beyond Homebrew.
    flow->workflow.set(workflowOf({{"clt"}, {"homebrew", primary, Class::ready}}));
    EXPECT_TRUE(flow->movesPastHomebrew("clt")) << "nothing unready follows";
    flow->workflow.set(workflowOf({{"clt"}, {"git"}}));
    EXPECT_FALSE(flow->movesPastHomebrew("clt")) << "no Homebrew stage";
}

// ---- band ends
// ------------------------------------------------------------------------------------

TEST(SetupFlowBands, TheLastPrimaryStageLeadsToTheInterstitialOrVerification) {
    // The interstitial exists only in editions that configure one; the others go straight to
    // verification. Every exit below has to agree on that choice.
    for (bool interstitial : {true, false}) {
        ProductConfig config;
        if (interstitial)
            config.spinePolicy.postPrimaryInterstitial = SpineRenderPolicy::InterstitialScreen{};
        FlowHarness flow(config);
        const Step end = interstitial ? Step::interstitial() : Step::verifying();
        flow->workflow.set(workflowOf({{"clt"}, {"git"}, {"warp", offer}}));
        flow->advanceAfterStage("git");
        EXPECT_EQ(flow->step.get(), end);
        // Put back to a stage so that the next move is visible; otherwise the step would already
        // hold the expected value.
        flow->step.set(Step::stage("git"));
        // An id that belongs to no band is treated like the last primary stage, so the run ends up
        // at a real screen and does not get stuck.
        flow->advanceAfterStage("not-in-any-band");
        EXPECT_EQ(flow->step.get(), end);
        // Without a workflow there is no stage to go to, and the run takes the same exit.
        flow->workflow.set(std::nullopt);
        flow->step.set(Step::loading());
        flow->goToNextStage();
        EXPECT_EQ(flow->step.get(), end);
    }
}

TEST(SetupFlowBands, TheOfferBandEndsAtTheGateWhenOptionalStagesExistEvenIfReady) {
    FlowHarness flow;
    // The only optional stage is ready, so there is nothing left to do in that band. The gate is
    // shown even so, because it depends on the stages being there and not on their class; going on
    // then finds no work and ends at the outcome.
    flow->workflow.set(workflowOf({{"clt"}, {"warp", offer}, {"skills", optional, Class::ready}}));
    flow->advanceAfterStage("warp");
    EXPECT_EQ(flow->step.get(), Step::keepGoingGate());
    flow->keepGoing();
    EXPECT_EQ(flow->step.get(), Step::outcome());

    flow->workflow.set(workflowOf({{"clt"}, {"warp", offer, Class::ready}}));
    flow->enterOfferBand();
    EXPECT_EQ(flow->step.get(), Step::outcome()) << "no optional stages";
    // A missing workflow is not the same as one without optional stages: the gate is still the
    // answer here, while the plan above went directly to the outcome.
    flow->workflow.set(std::nullopt);
    EXPECT_EQ(flow->keepGoingDecisionStep(), Step::keepGoingGate()) << "no workflow";
    flow->keepGoing();
    EXPECT_EQ(flow->step.get(), Step::outcome());
}

TEST(SetupFlowBands, FinishingARevisitedHomebrewReturnsToVerification) {
    StaleIndexRun flow;
    // Marks a visit to Homebrew that began at verification. It takes priority over both the next
    // stage, "git", and the question about the stale index, and it is cleared on use so that it
    // serves one return only.
    flow->homebrewRevisitReturnsToVerify = true;
    flow->step.set(Step::stage("homebrew"));
    flow->advanceAfterStage("homebrew");
    EXPECT_EQ(flow->step.get(), Step::verifying());
    EXPECT_FALSE(flow->homebrewRevisitReturnsToVerify);
    EXPECT_FALSE(flow->didAskBrewHousekeeping) << "the gate was not asked";
}

// Claude present and its note holding a section that the Mac has outgrown since: the quiet
// refresh at the outcome replaces it.
struct OutdatedAgentNote {
    // Declared first, so the temporary home is in place before the other members and the
    // constructor body, and is removed after them.
    test::TemporaryHome home;
    std::shared_ptr<LiveFileSystem> fs = std::make_shared<LiveFileSystem>();
    OutdatedAgentNote() {
        home.write(".claude.json", "{}\n");
        // The order matters: the note is written while there is no cargo yet, and the file added
        // next makes it out of date. The other way round, the note would already match the machine
        // and the refresh would have nothing to replace.
        AgentEnvDoc{fs, nullptr, false}.writeGuidance(false);
        home.write(".cargo/bin/cargo", "");
    }
};

TEST(SetupFlowAgentNote, AFailedRefreshIsReportedOncePerModel) {
    test::TelemetryRecorder telemetry;
    OutdatedAgentNote note;
    // Wraps the real file system so that reading works and writing does not. The refresh can then
    // see that the note is out of date, but fails when it tries to replace it.
    const auto failing = std::make_shared<test::FaultInjectingFileSystem>(
        note.fs, [](std::string_view operation, const std::string& path) {
            // Every operation other than these three reads is refused, so a new kind of read in
            // the refresh has to be added here or it will fail too early.
            if (operation != "readString" && operation != "readData" &&
                operation != "contentsOfDirectory")
                throw PlatformError(EACCES, "refused", path);
        });
    FlowHarness flow;
    AppServices services;
    services.fs = failing;
    flow->noteServices = services;
    // The outcome is entered twice with another step in between. Assigning the same step twice
    // would not do, as that is ignored; this way the second arrival is real and still must not
    // report again.
    flow->step.set(Step::outcome());
    flow->step.set(Step::satisfaction());
    flow->step.set(Step::outcome());

    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.at(0).name, "remediation_failed");
    EXPECT_EQ(events.at(0).data.at("remediation_id"), JSONValue::string("env-doc-refresh"));
    // A failure is sent with exit code 1 and a reason; the walk at the end of the file shows the
    // successful refresh, which sends 0 under another event name.
    EXPECT_EQ(events.at(0).data.at("exit_code"), JSONValue::integer(1));
    EXPECT_EQ(events.at(0).data.at("reason"), JSONValue::string("write_failed"));
}

// The quiet refresh at the outcome writes the section that the edition in force calls for: on a
// Mac without Homebrew or a toolchain, the non-coder section in the AI edition and the developer
// section in any other, whichever of them an earlier run wrote.
TEST(SetupFlowAgentNote, TheRefreshWritesTheSectionOfTheEditionInForce) {
    // In each row the earlier run wrote the section that the edition does not want. The refresh
    // therefore has to swap one for the other, and a note left as it was would fail both checks.
    const struct {
        const char* edition;
        ProductConfig config;
        bool earlierRunWroteNonCoder;
        const char* expected;
        const char* replaced;
    } rows[] = {
        {"ai", ProductConfig::ai(), false, "## This Mac (Quorvane)",
         "## Development environment (Quorvane)"},
        {"claude", ProductConfig::claude(), true, "## Development environment (Quorvane)",
         "## This Mac (Quorvane)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edition);
        test::TemporaryHome home;
        const auto fs = std::make_shared<LiveFileSystem>();
        home.write(".claude.json", "{}\n");
        // The last field given to AgentEnvDoc chooses the section: true writes the non-coder one,
        // false the developer one.
        AgentEnvDoc{fs, nullptr, row.earlierRunWroteNonCoder}.writeGuidance(false);
        // The edition has to be in force before the step reaches the outcome, because the refresh
        // runs during that assignment. The object is made anew for each row, so one edition does
        // not carry over into the next.
        test::EditionInForce edition(row.config);
        FlowHarness flow(row.config);
        AppServices services;
        services.fs = fs;
        flow->noteServices = services;
        flow->step.set(Step::outcome());

        std::ifstream file(home.path() / ".claude/CLAUDE.md");
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find(row.expected), std::string::npos) << text.str();
        // The old heading must be gone as well: adding the new section next to it would leave two
        // descriptions of one Mac.
        EXPECT_EQ(text.str().find(row.replaced), std::string::npos) << text.str();
    }
}

// ---- a whole run
// ---------------------------------------------------------------------------------

TEST(SetupFlowWalk, AWholeRunThroughTheThreeBands) {
    test::TelemetryRecorder telemetry;
    OutdatedAgentNote note;
    ProductConfig config;
    config.spinePolicy.postPrimaryInterstitial = SpineRenderPolicy::InterstitialScreen{};
    FlowHarness flow(config);
    // Each band holds a ready stage, "shell-config", "pellum" and "mcp-webfetch", and the walk
    // must never stop at any of them. "pellum" lies between two unfinished stages, so skipping
    // inside a band is covered too.
    flow->workflow.set(workflowOf({
        {"clt"},
        {"homebrew"},
        {"git"},
        {"shell-config", primary, Class::ready},
        {"warp", offer},
        {"pellum", offer, Class::ready},
        {"editor", offer},
        {"skills", optional},
        {"mcp-webfetch", optional, Class::ready},
    }));
    flow->profile.set(test::profileWithHomebrew());
    flow->brewIndexVerdictNow = [] { return Verdict::stale(72 * kHour); };
    AppServices services;
    services.fs = note.fs;
    flow->noteServices = services;
    // Stands in for the check that a start makes, so the events below have the order of a real
    // run: load first, then gate.
    flow->recordBrewIndexCheck(Verdict::stale(72 * kHour), "load", std::nullopt);

    // The rows form one path and not separate cases: each action begins at the step the row before
    // it reached, so they cannot be reordered or taken out singly. Finishing Homebrew leads
    // directly to "git", because the index question was already asked on leaving the login-shell
    // step.
    const struct {
        const char* action;
        std::function<void(SetupFlowModel&)> act;
        Step step;
        const char* screen;
    } walk[] = {
        {"leave the login-shell step", [](auto& m) { m.moveOnAfterLoginShell(); },
         Step::brewHousekeeping(), "brew_housekeeping"},
        {"accept the refresh", [](auto& m) { m.chooseBrewIndexRefresh(true, 72); },
         Step::stage("clt"), "clt"},
        {"finish clt", [](auto& m) { m.advanceAfterStage("clt"); }, Step::stage("homebrew"),
         "homebrew"},
        {"finish homebrew", [](auto& m) { m.advanceAfterStage("homebrew"); }, Step::stage("git"),
         "git"},
        {"finish git", [](auto& m) { m.advanceAfterStage("git"); }, Step::interstitial(),
         "interstitial"},
        {"continue", [](auto& m) { m.step.set(Step::verifying()); }, Step::verifying(),
         "verifying"},
        {"verification passed", [](auto& m) { m.enterOfferBand(); }, Step::stage("warp"), "warp"},
        {"finish warp", [](auto& m) { m.advanceAfterStage("warp"); }, Step::stage("editor"),
         "editor"},
        {"finish editor", [](auto& m) { m.advanceAfterStage("editor"); }, Step::keepGoingGate(),
         "keep_going_gate"},
        {"keep going", [](auto& m) { m.keepGoing(); }, Step::stage("skills"), "skills"},
        {"finish skills", [](auto& m) { m.advanceAfterStage("skills"); }, Step::outcome(), "done"},
        {"self-report", [](auto& m) { m.step.set(Step::satisfaction()); }, Step::satisfaction(),
         "done"},
    };
    // A wrong step does not stop the loop, so one early mistake may show up in later rows too; the
    // first action named in the output is the one to look at.
    for (const auto& row : walk) {
        row.act(*flow);
        EXPECT_EQ(flow->step.get(), row.step) << row.action;
        EXPECT_EQ(flow.runScreen.state.stepID, row.screen) << row.action;
    }
    EXPECT_TRUE(flow.runScreen.state.reachedDone);
    EXPECT_TRUE(flow.processWide.brewIndexRefreshAcceptedFlag.get());

    const auto events = telemetry.events();
    // The index question accounts for the first three events and the note refresh for the fourth.
    // Going on from the outcome to the satisfaction step adds nothing.
    EXPECT_EQ(names(events),
              (std::vector<std::string>{"brew_index_check", "brew_index_check",
                                        "brew_index_refresh_choice", "remediation_completed"}));
    EXPECT_EQ(events.at(3).data.at("remediation_id"), JSONValue::string("env-doc-refresh"));
    EXPECT_EQ(events.at(3).data.at("exit_code"), JSONValue::integer(0));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
