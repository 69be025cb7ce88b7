// The end of a run: verification and its event, the outcome's lines, the self-report and the
// satisfaction question.

#include "fakes/FakeProcessRunner.h"
#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "model/SetupVerifier.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::workflowOf;
using Step = SetupFlowModel::Step;
constexpr auto offer = DomainPlacement::offer;

// Keeps the order of sending, so one comparison with a vector checks which events went out, how
// many there were and in what order. An empty vector then means that nothing was sent.
std::vector<std::string> names(const std::vector<test::TelemetryRecorder::Recorded>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(event.name);
    return result;
}

// A verifier that returns the results it is given, one a call (the last one again after that).
class ScriptedVerifier final : public SetupVerifier {
public:
    // Needs at least one result: with an empty list, size() - 1 in verify wraps round to a huge
    // index and at() throws.
    explicit ScriptedVerifier(std::vector<SetupVerificationResult> results)
        : results_(std::move(results)) {}
    // Ignores the profile, the shell and the file system, so a test's outcome depends on the
    // script alone.
    SetupVerificationResult verify(const std::optional<SystemProfile>&, const ShellRunner&,
                                   const std::shared_ptr<FileSystemOperating>&) const override {
        // The counter gives the index of this call, capped at the last result. With two results,
        // calls 0, 1 and 2 read indexes 0, 1 and 1.
        const auto call = calls_++;
        return results_.at(std::min<std::size_t>(call, results_.size() - 1));
    }
    int calls() const { return calls_; }

private:
    std::vector<SetupVerificationResult> results_;
    // Mutable because verify is const, and atomic so that a call on another thread does not race
    // with a test reading calls().
    mutable std::atomic<int> calls_ = 0;
};

// Builds a failure with every field filled that the verify event is later checked for. The details
// are left to the caller, because desktop_present among them decides where a failed run goes next.
SetupVerificationResult failedWith(std::map<std::string, std::string> details) {
    SetupVerificationResult result("claude: command not found", false);
    result.exitCode = 127;
    result.engineOutcome = "cli_missing";
    result.details = std::move(details);
    result.failedChecks = {"cli_runs"};
    // The home folder in this text is what the scrubbing test looks for in the event that was
    // sent.
    result.errorText = "zsh: command not found: claude (in /Users/dana/.zprofile)";
    return result;
}

// Sets no process runner. A test whose verifier runs commands has to put one in before it calls
// verify().
AppServices servicesOver(std::shared_ptr<test::InMemoryFileSystem> fs) {
    AppServices services;
    services.fs = std::move(fs);
    services.store = std::make_shared<test::RecordingKeyValueStore>();
    return services;
}

// A run at `verifying` with an offer stage and an optional one, verified by `verifier`.
struct VerifyingRun : FlowHarness {
    // The base is built from the finished config before this struct's own members exist, so
    // configWith must not touch services. A null verifier is allowed and leaves the config without
    // one.
    explicit VerifyingRun(std::shared_ptr<ScriptedVerifier> verifier,
                          std::function<void(ProductConfig&)> change = {})
        : FlowHarness(configWith(verifier, change)) {
        // The step is set directly, so no earlier stage has to be played through. With this
        // workflow, opening the offer band means landing on ai-claude, and skipping it means going
        // to the outcome.
        model->workflow.set(
            workflowOf({{"clt"}, {"ai-claude", offer}, {"skills", DomainPlacement::optional}}));
        model->step.set(Step::verifying());
    }
    // Static because it runs while the base is still being constructed. The change is applied
    // last, so it can also override the verifier.
    static ProductConfig configWith(std::shared_ptr<ScriptedVerifier> verifier,
                                    const std::function<void(ProductConfig&)>& change) {
        ProductConfig config;
        config.verifier = std::move(verifier);
        if (change)
            change(config);
        return config;
    }
    // Starting and settling are separate calls underneath, and settle lets the started work
    // finish. Assertions made after this helper therefore see the published result and the next
    // step.
    void verify() {
        model->startVerification(services);
        settle();
    }
    // A plain member, so a test can replace it or add to it between construction and verify().
    AppServices services = servicesOver(std::make_shared<test::InMemoryFileSystem>());
};

// A pass opens the band whatever the details say. A failure opens it when desktop_present is
// exactly "true": "True", "false" and a missing key all keep it shut.
TEST(SetupFlowVerification, AFailedCheckOpensTheOfferBandOnlyWhenTheDesktopAppIsThere) {
    struct Case {
        const char* name;
        SetupVerificationResult result;
        bool opens;
    } cases[] = {
        {"passed", SetupVerificationResult("claude 2.0.1", true), true},
        {"failed, desktop present", failedWith({{"desktop_present", "true"}}), true},
        {"failed, capitalised", failedWith({{"desktop_present", "True"}}), false},
        {"failed, desktop absent", failedWith({{"desktop_present", "false"}}), false},
        {"failed, no such detail", failedWith({}), false},
    };
    for (const auto& c : cases) {
        // The decision is checked on its own first and then through a whole run, which shows that
        // the flow follows the same rule.
        EXPECT_EQ(verificationOpensOfferBand(c.result), c.opens) << c.name;
        // Declared before the run, so it is destroyed after it and outlives whatever the run still
        // does while being torn down.
        test::TelemetryRecorder telemetry;
        VerifyingRun run(std::make_shared<ScriptedVerifier>(std::vector{c.result}));
        run.verify();
        EXPECT_EQ(run->verifyResult.get(), c.result) << c.name;
        EXPECT_EQ(run->step.get(), c.opens ? Step::stage("ai-claude") : Step::outcome()) << c.name;
    }
}

// The test program is composed as the application is, so an edition without a verifier is
// checked as the Claude Code edition's runs are: the assistant in a login shell, else the desktop
// app; never the engine's own "no_verifier".
TEST(SetupFlowVerification, AnEditionWithoutAVerifierIsCheckedAsTheClaudeCodeEditionIs) {
    for (const bool desktop : {true, false}) {
        SCOPED_TRACE(desktop ? "desktop app present" : "nothing installed");
        test::TelemetryRecorder telemetry;
        // The null verifier stays in the config, so the check that runs here comes from how the
        // program was composed and not from a script.
        VerifyingRun run(nullptr);
        const auto fs = std::make_shared<test::InMemoryFileSystem>();
        // This directory is the one difference between the two passes. It alone turns
        // desktop_present, the verdict, the event and the next step.
        if (desktop)
            fs->addDirectory("/Applications/Claude.app");
        run.services = servicesOver(fs);
        // The fake runner is given no answers, so the assistant does not respond in either pass.
        run.services.processRunner = std::make_shared<test::FakeProcessRunner>();
        run.verify();

        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(run->verifyResult.get());
        const SetupVerificationResult& result = *run->verifyResult.get();
        EXPECT_EQ(result.engineOutcome, "blocked") << "the assistant does not answer";
        // The verdict and the engine outcome are separate: with the desktop app present the run
        // passes although the outcome is still "blocked".
        EXPECT_EQ(result.passed, desktop);
        EXPECT_EQ(result.details.at("desktop_present"), desktop ? "true" : "false");
        EXPECT_EQ(names(telemetry.events()),
                  std::vector<std::string>{desktop ? "verify_passed" : "verify_failed"});
        EXPECT_EQ(run->step.get(), desktop ? Step::stage("ai-claude") : Step::outcome());
    }
}

// The failure carries no desktop_present detail, which by the default rule would lead to the
// outcome. The policy flag alone sends the run to the offer stage.
TEST(SetupFlowVerification, AnEditionThatAlwaysEntersTheOfferBandDoesSoAfterAFailure) {
    test::TelemetryRecorder telemetry;
    VerifyingRun run(std::make_shared<ScriptedVerifier>(std::vector{failedWith({})}),
                     [](ProductConfig& c) { c.spinePolicy.alwaysEntersOfferBand = true; });
    run.verify();
    EXPECT_EQ(run->step.get(), Step::stage("ai-claude"));
}

TEST(SetupFlowVerification, TheVerifyEventGoesOutOncePerModelWithItsFreeTextScrubbed) {
    test::TelemetryRecorder telemetry;
    // The failure comes first, so the second verification differs in verdict, step and event name.
    // A second event would show up as verify_passed.
    auto verifier = std::make_shared<ScriptedVerifier>(
        std::vector{failedWith({}), SetupVerificationResult("claude 2.0.1", true)});
    VerifyingRun run(verifier, [](ProductConfig& c) {
        // The hook's properties are merged into the event beside the standard ones. failedWith
        // lists one failed check, so "checks" is 1.
        c.spinePolicy.verifyPayloadExtras = [](const SetupVerificationResult& r,
                                               const std::optional<SystemProfile>&) {
            return JSONProperties{
                {"checks", JSONValue::integer(std::int64_t(r.failedChecks.size()))}};
        };
    });
    run.verify();
    EXPECT_EQ(run->step.get(), Step::outcome());
    run->step.set(Step::verifying()); // back through the step binding
    run.verify();
    // The second visit asks the verifier again; what happens once per model is the event, not the
    // check.
    EXPECT_EQ(verifier->calls(), 2);
    EXPECT_TRUE(run->verifyResult.get()->passed) << "the newer result is published";
    EXPECT_EQ(run->step.get(), Step::stage("ai-claude"));

    const auto sent = telemetry.only("verify_failed");
    EXPECT_EQ(sent.at("engine_outcome"), JSONValue::string("cli_missing"));
    EXPECT_EQ(sent.at("exit_code"), JSONValue::integer(127));
    EXPECT_EQ(sent.at("checks"), JSONValue::integer(1));
    // An ASSERT, because at() on the next line throws when the key is missing.
    ASSERT_TRUE(sent.contains("error_text"));
    const auto text = sent.at("error_text").as<JSONValue::String>()->value;
    EXPECT_EQ(text.find("/Users/dana"), std::string::npos) << text;
    // Still one event after two verifications: the later pass changed the result and the step but
    // sent nothing.
    EXPECT_EQ(names(telemetry.events()), std::vector<std::string>{"verify_failed"});
}

TEST(SetupFlowVerification, AResultThatArrivesAfterTheUserLeftChangesNothing) {
    test::TelemetryRecorder telemetry;
    VerifyingRun run(std::make_shared<ScriptedVerifier>(
        std::vector{SetupVerificationResult("claude 2.0.1", true)}));
    // Called without the verify() helper, which would settle at once and leave no moment in which
    // to move the step.
    run->startVerification(run.services);
    run->step.set(Step::keepGoingGate());
    run.settle();
    EXPECT_EQ(run->step.get(), Step::keepGoingGate());
    // The late result is dropped whole: a pass would otherwise have been published, sent an event
    // and pulled the user from the gate to the offer stage.
    EXPECT_FALSE(run->verifyResult.get());
    EXPECT_TRUE(telemetry.events().empty());
}

TEST(SetupFlowOutcome, AnEditionWithOutcomeLinesNeverRunsTheAudit) {
    int linesAsked = 0;
    ProductConfig config;
    // The hook captures the counter by reference, so the counter is declared before the flow that
    // calls it.
    config.spinePolicy.outcomeLines = [&](const std::shared_ptr<FileSystemOperating>&) {
        ++linesAsked;
        return std::vector<SpineRenderPolicy::OutcomeLine>{
            {.category = "Editors", .installed = {}, .notInstalledText = "None yet"}};
    };
    FlowHarness flow(config);
    // A passed verification rules out the other reason for skipping the audit, the one the next
    // test covers, so the outcome lines must be what stops it.
    flow->verifyResult.set(SetupVerificationResult("ok", true));
    flow->step.set(Step::outcome());
    flow->refreshOutcomeAudit(servicesOver(std::make_shared<test::InMemoryFileSystem>()));
    // The audit would be queued as background work, so an empty queue shows that it was not even
    // started.
    EXPECT_TRUE(flow.background.empty());
    EXPECT_EQ(linesAsked, 1);
    EXPECT_EQ(flow->outcomeLines->size(), 1u);
    EXPECT_TRUE(flow->outcomeAudit->empty());
}

TEST(SetupFlowOutcome, WithoutAPassedVerificationTheAuditDoesNotRun) {
    // Covers both ways of lacking a pass: no result yet, and a result that failed.
    for (const auto& result :
         {std::optional<SetupVerificationResult>{}, std::optional(failedWith({}))}) {
        FlowHarness flow;
        flow->verifyResult.set(result);
        flow->step.set(Step::outcome());
        flow->refreshOutcomeAudit(servicesOver(std::make_shared<test::InMemoryFileSystem>()));
        EXPECT_TRUE(flow.background.empty());
        EXPECT_TRUE(flow->outcomeAudit->empty());
    }
}

TEST(SetupFlowSatisfaction, ASubmittedScoreEndsTheRunWithoutTheQuestion) {
    test::TelemetryRecorder telemetry;
    FlowHarness flow;
    // The key is built from the current product's prefix, and it is seeded before the report
    // because reportOutcome consults it to decide whether to ask.
    flow.standardDefaults->seed(ProductConfig::current().userDefaultsPrefix + ".nps_submitted",
                                true);
    flow->step.set(Step::outcome());
    // True means that the run is over. When the question opens instead, the same call returns
    // false, as in the next test.
    EXPECT_TRUE(flow->reportOutcome("resolved"));
    EXPECT_EQ(flow->step.get(), Step::outcome());
    EXPECT_EQ(names(telemetry.events()), std::vector<std::string>{});
}

TEST(SetupFlowSatisfaction, SelfReportsCallTheOutcomeHookOnceAndOpenTheQuestionEachTime) {
    test::TelemetryRecorder telemetry;
    std::vector<std::pair<std::optional<std::string>, std::string>> reported;
    ProductConfig config;
    config.spinePolicy.onOutcomeReported = [&](const std::optional<std::string>& engine,
                                               const std::string& self) {
        reported.emplace_back(engine, self);
    };
    FlowHarness flow(config);
    SetupVerificationResult result("ok", true);
    // The hook receives this engine outcome together with the user's own answer, so both values
    // must reach it from different places.
    result.engineOutcome = "cli_ok";
    flow->verifyResult.set(result);
    flow->step.set(Step::outcome());

    EXPECT_FALSE(flow->reportOutcome("resolved"));
    EXPECT_EQ(flow->step.get(), Step::satisfaction());
    // Returns to the card so that a second, different answer can be given on the same model.
    flow->step.set(Step::outcome());
    EXPECT_FALSE(flow->reportOutcome("not_resolved"));
    EXPECT_EQ(flow->step.get(), Step::satisfaction());

    // The second report reopens the question but does not reach the hook, so the first answer,
    // "resolved", is the one that stands.
    EXPECT_EQ(reported, (std::vector<std::pair<std::optional<std::string>, std::string>>{
                            {"cli_ok", "resolved"}}));
    // The question was opened twice, yet nps_shown went out once.
    EXPECT_EQ(names(telemetry.events()), std::vector<std::string>{"nps_shown"});
}

TEST(SetupFlowSatisfaction, ClosingTheQuestionReportsADismissalAtMostOnce) {
    struct Case {
        const char* name;
        bool resolvedFirst;
        std::vector<std::string> events;
    } cases[] = {
        {"closed twice", false, {"nps_dismissed"}},
        {"answered on the card first", true, {}},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        FlowHarness flow;
        flow->step.set(Step::satisfaction());
        // Marks the question as settled before it is closed, as an answer on the card does. Both
        // dismissals then have to stay silent.
        if (c.resolvedFirst)
            flow->markSatisfactionResolved();
        flow->dismissSatisfaction();
        // The second call finds the question already resolved and must add no event.
        flow->dismissSatisfaction();
        EXPECT_TRUE(flow->satisfactionResolved) << c.name;
        EXPECT_EQ(names(telemetry.events()), c.events) << c.name;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
