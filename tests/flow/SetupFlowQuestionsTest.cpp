// The questions before the probe, the session and developer decision built from the answers,
// the diagnosis report and the competing owner of the set-up.

#include "flow/StartRun.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::StageSpec;
using test::StartRun;
using Step = SetupFlowModel::Step;
using Class = SetupDiagnosisClassification;
using Source = DeveloperDecision::Source;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;
// Within this namespace the bare name is the placement; the standard template is written
// std::optional throughout.
constexpr auto optional = DomainPlacement::optional;

// The order matters: tests name a question by its index in this list, so experience is
// Step::experienceQuestion(0) and workplace is Step::experienceQuestion(1), whether or not the
// other one is asked.
void askExperienceAndWorkplace(ProductConfig& config) {
    config.preDiagnosisQuestions = {ExperienceQuestionCopy::experience(),
                                    ExperienceQuestionCopy::workplace()};
}

JSONValue text(const char* value) {
    return JSONValue::string(value);
}

// Keeps the order given, so a comparison with a reported list checks the order of its elements as
// well. An empty list gives an empty array, which is not the same as an absent key.
JSONValue texts(std::vector<const char*> values) {
    std::vector<JSONValue> elements;
    for (const auto* value : values)
        elements.push_back(JSONValue::string(value));
    return JSONValue::array(std::move(elements));
}

TEST(SetupFlowQuestions, AStoredAnswerIsNotAskedAgainAndADoubleTapRecordsOnce) {
    // Declared before the run and therefore destroyed after it, so the recorder is still the
    // target of the events while the model is being torn down. The other tests that read telemetry
    // keep this order too.
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}}, askExperienceAndWorkplace);
    run.machine.store->seed("guide.experience_bucket", std::string("learning"));

    run.startAndSettle();
    // Index 1, not 0: the stored experience answer is passed over, but the index still counts from
    // the start of the configured list.
    EXPECT_EQ(run->step.get(), Step::experienceQuestion(1));
    EXPECT_EQ(run.profilerRuns, 0);

    run->recordQuestionAnswer("workplace", "team-at-work", false, run.machine.services(),
                              std::nullopt);
    // The second tap comes before settle() and carries a different bucket. If it were recorded,
    // "solo" would show up in the answers, the store or the event below, and a second start could
    // raise profilerRuns to 2.
    run->recordQuestionAnswer("workplace", "solo", false, run.machine.services(), std::nullopt);
    run.settle();
    EXPECT_EQ(run.profilerRuns, 1) << "one start per answer, however many taps";
    EXPECT_EQ(run->questionAnswers,
              (std::map<std::string, std::string>{{"workplace", "team-at-work"}}));
    EXPECT_EQ(run.machine.store->string("guide.workplace_bucket"), "team-at-work");
    // boolean() returns a plain bool and so cannot tell a stored false from a missing key.
    // contains() proves that the "not skipped" flag was really written.
    EXPECT_TRUE(run.machine.store->contains("guide.workplace_skipped"));
    EXPECT_FALSE(run.machine.store->boolean("guide.workplace_skipped"));
    EXPECT_EQ(run->step.get(), Step::diagnosisSummary());

    const auto answers = test::eventsNamed(telemetry.events(), "workplace_context");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (JSONProperties{{"bucket", text("team-at-work")}}));
    // The session joins both sources: the experience bucket comes from the store, although it was
    // not asked in this run, and the workplace bucket from the answer just given.
    EXPECT_EQ(run->currentSession.experienceBucket, "learning");
    EXPECT_EQ(run->currentSession.workplaceBucket, "team-at-work");
}

TEST(SetupFlowQuestions, TwoUnansweredQuestionsAreAskedInTurnAndOnlyTheThirdStartProbes) {
    StartRun run({{"git"}}, askExperienceAndWorkplace);
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::experienceQuestion(0));
    // An answer starts the run again by itself. This second start finds workplace still open and
    // stops there, so the profiler has not run yet; the answer to workplace brings the third
    // start, which goes through to the probe.
    run.answer("experience", "some-experience");
    EXPECT_EQ(run->step.get(), Step::experienceQuestion(1));
    EXPECT_EQ(run.profilerRuns, 0);
    // A skip counts as an answer for the purpose of moving on: the question is not put again, and
    // the probe goes ahead.
    run.answer("workplace", "skipped", true);
    EXPECT_EQ(run.profilerRuns, 1);
    EXPECT_EQ(run->step.get(), Step::diagnosisSummary());
}

TEST(SetupFlowQuestions, AQuestionAskedEveryRunIsAskedOncePerModel) {
    StartRun run({{"git"}}, [](ProductConfig& config) {
        auto question = ExperienceQuestionCopy::workplace();
        question.asksEveryRun = true;
        config.preDiagnosisQuestions = {question};
    });
    // A stored answer would normally suppress the question, as in the first test; asksEveryRun
    // overrides that. The answer given below must still count for this model, or the restart it
    // causes would stop at the same question again.
    run.machine.store->seed("guide.workplace_bucket", std::string("solo"));
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::experienceQuestion(0));
    run.answer("workplace", "solo");
    EXPECT_EQ(run->step.get(), Step::diagnosisSummary());
}

TEST(SetupFlowQuestions, AnAnswerToAnUnknownQuestionRestartsWithoutAnEvent) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}});
    // No start comes before this: the answer alone sets off the one profiler run. The id belongs
    // to no configured question, yet its bucket still reaches the session.
    run.answer("price", "free");
    EXPECT_EQ(run.profilerRuns, 1);
    EXPECT_EQ(run->currentSession.priceBucket, "free");
    const auto names = test::eventNames(telemetry.events());
    EXPECT_EQ(std::count(names.begin(), names.end(), "price"), 0);
}

TEST(SetupFlowQuestions, AQuestionIsReportedShownOncePerModel) {
    test::TelemetryRecorder telemetry;
    StartRun run;
    run->noteQuestionShown("experience");
    // The repeat is dropped for its own question id, not for the model as a whole, so workplace is
    // still reported after it. The expected list also fixes the order of the two events.
    run->noteQuestionShown("experience");
    run->noteQuestionShown("workplace");
    const auto shown = test::eventsNamed(telemetry.events(), "question_shown");
    EXPECT_EQ(shown, (std::vector<JSONProperties>{{{"question", text("experience")}},
                                                  {{"question", text("workplace")}}}));
}

TEST(SetupFlowQuestions, SkippingExperienceLeavesTheDecisionToTheGuess) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}}, askExperienceAndWorkplace);
    // With workplace already stored, experience is the one question left, so a single answer takes
    // the run to the diagnosis.
    run.machine.store->seed("guide.workplace_bucket", std::string("solo"));
    run.startAndSettle();
    run.answer("experience", "skipped", true);

    const auto& session = run->currentSession;
    EXPECT_TRUE(session.experienceSkipped);
    // Absent, not false. A false answer beside a false guess would be reported as decided by both
    // (see the table in the decision test below), while an absent one leaves the heuristic as the
    // sole source, as the report expects.
    EXPECT_EQ(session.buildsSoftware, std::nullopt);
    EXPECT_EQ(session.experienceBucket, "skipped");
    const auto report = telemetry.only("diagnosis_reached");
    EXPECT_EQ(report.at("experience_answer"), text("skipped"));
    EXPECT_EQ(report.at("developer_decided_by"), text("heuristic"));
    EXPECT_EQ(report.at("likely_developer_at_launch"), JSONValue::boolean(false));
}

TEST(SetupFlowQuestions, StoredAnswersMakeTheSessionOfALaterRun) {
    StartRun run;
    run.machine.store->seed("guide.experience_bucket", std::string("skipped"));
    run.machine.store->seed("guide.experience_skipped", true);
    run.machine.store->seed("guide.price_bucket", std::string("paid"));
    run->developerGuessAtLaunch = true;
    // Called directly, without starting the run: the session is built from the seeded keys and the
    // guess set on the model. Workplace was never seeded, so its bucket stays absent instead of
    // taking a default.
    const auto session = run->sessionFromAnswers(run.machine.services());
    EXPECT_TRUE(session.experienceSkipped);
    EXPECT_EQ(session.buildsSoftware, std::nullopt);
    EXPECT_EQ(session.priceBucket, "paid");
    EXPECT_EQ(session.workplaceBucket, std::nullopt);
    EXPECT_EQ(session.developerGuessAtLaunch, true);
    EXPECT_TRUE(session.installed.empty());

    // The store still holds "skipped" as the experience bucket, so the expectations below show
    // that an answer given in this run goes before the stored one.
    run->questionAnswers["experience"] = "never-coded-interested"; // given in this run
    run->questionSkips["experience"] = false;
    run.machine.store->seed("guide.experience_skipped", false);
    const auto answered = run->sessionFromAnswers(run.machine.services());
    EXPECT_EQ(answered.experienceBucket, "never-coded-interested");
    EXPECT_EQ(answered.buildsSoftware, true);
    EXPECT_FALSE(answered.experienceSkipped);
}

TEST(SetupFlowDecision, TheAnswerCanOnlyAddTheDeveloperTreatment) {
    // The treatment is the guess or a yes in the answer: a no never takes it away, as the fourth
    // row shows (answer false, guess true, still treated). The source is `both` when answer and
    // guess agree, `answer` when a yes overrules a false guess, and `heuristic` when there is no
    // answer or a no is overruled by the guess.
    const struct {
        std::optional<bool> buildsSoftware;
        bool guess;
        bool treated;
        Source by;
    } cases[] = {
        {std::nullopt, true, true, Source::heuristic},
        {std::nullopt, false, false, Source::heuristic},
        {true, true, true, Source::both},
        {false, true, true, Source::heuristic},
        {true, false, true, Source::answer},
        {false, false, false, Source::both},
    };
    for (const auto& c : cases) {
        SetupSession session;
        session.buildsSoftware = c.buildsSoftware;
        // Set in each case, so the fallback to the profile, which the next test covers, does not
        // come into play.
        session.developerGuessAtLaunch = c.guess;
        const auto decision = DeveloperDecision::decide(session, SystemProfile{});
        EXPECT_EQ(decision.treatedAsDeveloper, c.treated)
            << c.buildsSoftware.value_or(false) << c.guess;
        EXPECT_EQ(decision.decidedBy, c.by) << c.buildsSoftware.value_or(false) << c.guess;
    }
}

TEST(SetupFlowDecision, TheGuessFallsBackToTheProfileAndTheAnswerToNotAsked) {
    SystemProfile tooled;
    // The session carries no guess from launch, so the guess is made from this profile, where the
    // Homebrew path is the one thing set. That is enough for a likely developer, and it outweighs
    // the "never-coded" answer.
    tooled.homebrewPrefix = "/opt/homebrew/bin/brew";
    SetupSession session;
    session.experienceBucket = "never-coded";
    session.buildsSoftware = SetupSession::developerGuess(session.experienceBucket);
    const auto decision = DeveloperDecision::decide(session, tooled);
    EXPECT_EQ(DeveloperDecision::properties(decision),
              (JSONProperties{{"likely_developer_at_launch", JSONValue::boolean(true)},
                              {"experience_answer", text("never-coded")},
                              {"treated_as_developer", JSONValue::boolean(true)},
                              {"developer_decided_by", text("heuristic")}}));
    // A session without an experience bucket reports "not-asked", which keeps it apart from a
    // question that was put and "skipped".
    EXPECT_EQ(DeveloperDecision::decide(SetupSession{}, SystemProfile{}).experienceAnswer,
              "not-asked");
}

TEST(SetupFlowDecision, TheModelsDecisionNeedsAProfile) {
    StartRun run;
    EXPECT_EQ(run->developerDecision(), std::nullopt);
    run->profile.set(SystemProfile{});
    run->currentSession.buildsSoftware = true;
    // The profile is empty and there is no guess from launch, so the yes in the session decides
    // alone.
    EXPECT_EQ(run->developerDecision(), std::pair(true, Source::answer));
}

// ---- the diagnosis report -----------------------------------------------------------------------

TEST(SetupFlowDiagnosis, BlockedOutranksFixableAndOnlyCountedPrimaryStagesCount) {
    test::TelemetryRecorder telemetry;
    // Of the seven stages three are counted. "clt" is the one blocked; "homebrew" and "git" are
    // the two fixable. "xcode-license" is left out though primary and fixable, "project" is
    // unknown, and "editor" and "notes" are not primary. One blocked stage is enough to make the
    // reason "blocked" despite two fixable ones.
    StartRun run({{"clt", primary, Class::blocked},
                  {"xcode-license", primary, Class::fixable},
                  {"homebrew", primary, Class::fixable},
                  {"project", primary, Class::unknown},
                  {"git", primary, Class::fixable},
                  {"editor", offer, Class::blocked},
                  {"notes", optional, Class::fixable}});
    run.machine.fs->addFile("/Users/tester/.claude.json", "{}"); // keeps "project" unknown
    SystemProfile machine;
    machine.terminals.warp = true;
    machine.terminals.iterm = true;
    run.machineProfile = machine;
    run.startAndSettle();

    const auto report = telemetry.only("diagnosis_reached");
    EXPECT_EQ(report.at("reason"), text("blocked"));
    EXPECT_EQ(report.at("blocked_count"), JSONValue::integer(1));
    EXPECT_EQ(report.at("fixable_count"), JSONValue::integer(2));
    EXPECT_EQ(report.at("fixable_domains"), texts({"homebrew", "git"}));
    EXPECT_EQ(report.at("blocked_domains"), texts({"clt"}));
    EXPECT_EQ(report.at("terminal_count"), JSONValue::integer(2));
    // The reported order does not follow the order in which the flags were set above, and the
    // `iterm` flag is reported as "iterm2".
    EXPECT_EQ(report.at("terminals"), texts({"iterm2", "warp"}));
    EXPECT_EQ(report.at("clt_state"), text("absent"));
    EXPECT_EQ(report.at("homebrew_state"), text("absent"));
    EXPECT_FALSE(report.contains("homebrew_paths_d")) << "no Homebrew evidence";
}

TEST(SetupFlowDiagnosis, TheLicenceAloneIsReadyAndARebuildReportsNothing) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"xcode-license", primary, Class::fixable}, {"git", primary, Class::ready}});
    // The evidence has to be there for "homebrew_paths_d" to be sent at all; the test above
    // expects the key to be absent without it.
    run.prober->bundle.homebrew = HomebrewEvidence{};
    run.prober->bundle.homebrew->pathsDNamesPrefix = true;
    run.startAndSettle();
    // only() fails unless exactly one such event was caught, so reading the report after this
    // second start proves that the rebuild sent none.
    run.startAndSettle(); // the run rebuilt
    const auto report = telemetry.only("diagnosis_reached");
    EXPECT_EQ(report.at("reason"), text("ready"));
    EXPECT_EQ(report.at("fixable_count"), JSONValue::integer(0));
    EXPECT_EQ(report.at("homebrew_paths_d"), JSONValue::boolean(true));
}

TEST(SetupFlowDiagnosis, TheEditionsExtrasComeLastAndItsHookHearsTheSession) {
    test::TelemetryRecorder telemetry;
    // Both lists are declared before the run because the configuration's callbacks hold references
    // to them, so they must outlive the model.
    std::vector<std::optional<SystemProfile>> extrasAsked;
    std::vector<SetupSession> heard;
    StartRun run({{"git"}}, [&](ProductConfig& config) {
        config.spinePolicy.diagnosisPayloadExtras = [&](const std::optional<SystemProfile>& p) {
            extrasAsked.push_back(p);
            // "reason" collides with a standard key on purpose: the edition's value must win,
            // which shows that the extras are merged over the standard properties.
            return JSONProperties{{"reason", text("edition_reason")}, {"extra", text("x")}};
        };
        config.spinePolicy.onDiagnosisReached = [&](const SetupSession& s, const SystemProfile&) {
            heard.push_back(s);
        };
    });
    run.machine.store->seed("guide.experience_bucket", std::string("learning"));
    run.startAndSettle();
    const auto report = telemetry.only("diagnosis_reached");
    EXPECT_EQ(report.at("reason"), text("edition_reason"));
    EXPECT_EQ(report.at("extra"), text("x"));
    ASSERT_EQ(extrasAsked.size(), 1u);
    EXPECT_TRUE(extrasAsked[0]);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].experienceBucket, "learning");
}

TEST(SetupFlowDiagnosis, WithoutAProfileOnlyTheCountsTheTerminalsAndTheExtrasAreSent) {
    test::TelemetryRecorder telemetry;
    bool hookCalled = false;
    // Two levels: the outer optional tells whether the callback was asked at all, the inner one
    // whether it was given a profile.
    std::optional<std::optional<SystemProfile>> extrasProfile;
    StartRun run({}, [&](ProductConfig& config) {
        config.spinePolicy.diagnosisPayloadExtras = [&](const std::optional<SystemProfile>& p) {
            extrasProfile = p;
            return JSONProperties{};
        };
        // This hook takes the profile by reference, not as an optional, so it has nothing to be
        // called with when there is none. The extras callback above is asked all the same.
        config.spinePolicy.onDiagnosisReached = [&](const SetupSession&, const SystemProfile&) {
            hookCalled = true;
        };
    });
    // Called directly on a model that was never started, so no profile has been set.
    run->reportDiagnosis(test::workflowOf({{"git"}}).steps, SetupSession{});
    const auto report = telemetry.only("diagnosis_reached");
    // An exact size, so that a profile-based key other than the two looked for below would fail
    // here as well. The extras are empty and add nothing to it.
    EXPECT_EQ(report.size(), 7u);
    EXPECT_EQ(report.at("terminals"), texts({}));
    EXPECT_FALSE(report.contains("treated_as_developer"));
    EXPECT_FALSE(report.contains("clt_state"));
    ASSERT_TRUE(extrasProfile) << "asked with an absent profile";
    EXPECT_FALSE(*extrasProfile);
    EXPECT_FALSE(hookCalled);
}

// ---- the competing owner
// --------------------------------------------------------------------------

void skipSummaryWithOwner(ProductConfig& config, std::optional<std::string> owner) {
    // Without this a settled start would stop at the diagnosis summary, as in the tests above, and
    // not reach the owner's notice.
    config.spinePolicy.skipsDiagnosisSummary = true;
    // The owner is captured by value because the callback outlives this call.
    config.spinePolicy.postDiagnosisDecline = [owner](const SetupProbeBundle&) { return owner; };
}

TEST(SetupFlowCompetingOwner, AKnownOwnerIsSurfacedAndContinueGoesOnToTheChecks) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}}, [](ProductConfig& config) { skipSummaryWithOwner(config, "conda"); });
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::postDiagnosisDecline("conda"));
    EXPECT_EQ(telemetry.only("competing_owner_surfaced"),
              (JSONProperties{{"owner", text("conda")}}));

    run->continuePastCompetingOwner(run.machine.services());
    EXPECT_EQ(run->step.get(), Step::stage("git")) << "no checks, no notice: the first stage";
    EXPECT_EQ(telemetry.only("competing_owner_action"),
              (JSONProperties{{"owner", text("conda")}, {"action", text("continue")}}));
}

TEST(SetupFlowCompetingOwner, AnOwnerWithoutCopyIsPassedBySilently) {
    test::TelemetryRecorder telemetry;
    // Differs from the known "conda" in its capital letter alone: the owner's name is matched
    // exactly, and one that has no copy leads straight to the first stage.
    StartRun run({{"git"}}, [](ProductConfig& config) { skipSummaryWithOwner(config, "Conda"); });
    run.startAndSettle();
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    const auto names = test::eventNames(telemetry.events());
    EXPECT_EQ(std::count(names.begin(), names.end(), "competing_owner_surfaced"), 0);
}

TEST(SetupFlowCompetingOwner, CancelReportsOnlyFromTheNoticeAndAlwaysAsksToQuit) {
    test::TelemetryRecorder telemetry;
    StartRun run({{"git"}}, [](ProductConfig& config) { skipSummaryWithOwner(config, "pyenv"); });
    // The model has not started, so its step is not the notice. That only() later finds a single
    // action event proves that this call reported nothing, while quitRequests counts both calls.
    run->cancelAtCompetingOwner(); // not on the notice: no event, still quits
    EXPECT_EQ(run.quitRequests, 1);
    run.startAndSettle();
    run->cancelAtCompetingOwner();
    EXPECT_EQ(run.quitRequests, 2);
    EXPECT_EQ(telemetry.only("competing_owner_action"),
              (JSONProperties{{"owner", text("pyenv")}, {"action", text("cancel")}}));
    EXPECT_EQ(run->step.get(), Step::postDiagnosisDecline("pyenv")) << "the shell quits, not us";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
