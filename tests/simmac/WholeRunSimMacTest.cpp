// A whole run with the live services inside a developer's simulated Mac, from the start to the
// satisfaction question: the stages' installs end as scripted, every re-probe, the verifier and
// the outcome audit run in the Mac's login shells, and the usage events reach a loopback
// collector.

#include "DeveloperMacAudit.h"
#include "SimMac.h"

#include "LiveFlowRun.h"
#include "model/BasicSetupStage.h"
#include "model/SetupVerifier.h"
#include "model/SpineProvider.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::LoopbackServer;
using Step = SetupFlowModel::Step;
using Outcome = SetupActionProgressView::Outcome;

// The stage is diagnosed as fixable but offers no actions, so it stays open until the test reports
// how its install ended.
WorkflowStep fixableStage(const std::string& domainID, DomainPlacement placement) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = domainID;
    diagnosis.classification = SetupDiagnosisClassification::fixable;
    return {std::make_shared<BasicSetupStage>(domainID, diagnosis, std::vector<SetupAction>{}),
            placement};
}

// The test edition's plan: two primary stages, an offer and an optional stage, each to fix.
class TestEditionPlan final : public SpineProvider {
public:
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile&, const SetupProbeBundle&,
                                          const SetupSession&) const override {
        // A request with leading text gets no plan. Without it the plan is the same for every
        // profile, probe result and session.
        if (leadingText)
            return std::nullopt;
        // The placement decides when a stage appears: the primary ones before verification, the
        // offer after it, and the optional one after the user chooses to keep going.
        return SetupWorkflow{{fixableStage("shell-config", DomainPlacement::primary),
                              fixableStage("git", DomainPlacement::primary),
                              fixableStage("pellum", DomainPlacement::offer),
                              fixableStage("skills", DomainPlacement::optional)}};
    }
    std::vector<SetupRemediation> remediations(const std::string&, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        return {};
    }
};

// Passes when a fresh login shell runs Git.
class GitVerifier final : public SetupVerifier {
public:
    SetupVerificationResult verify(const std::optional<SystemProfile>&, const ShellRunner& shell,
                                   const std::shared_ptr<FileSystemOperating>&) const override {
        // Error output is merged in, so a failed run keeps its message in the raw output too.
        const auto output = shell.run("git --version 2>&1");
        // Both the exit status and the text must be right, so a command that exits with 0 but
        // prints something else does not pass. The stored text is trimmed: "git version 2.47.1"
        // with its line break is kept without it.
        SetupVerificationResult result(trimmed(output.text),
                                       output.status == 0 && hasPrefix(output.text, "git version"));
        result.exitCode = output.status;
        result.engineOutcome = result.passed ? "git_runs" : "git_missing";
        return result;
    }
};

struct WholeRun : test::LiveFlowRun {
    FlowObservers::Subscription stepWatch;
    std::vector<std::string> screens; // the screen of every step, in order
    const AppServices& services = AppServices::live();

    WholeRun() {
        ProductConfig config;
        config.userDefaultsPrefix = "simmac.guide";
        config.spineProvider = std::make_shared<TestEditionPlan>();
        config.verifier = std::make_shared<GitVerifier>();
        // The outcome goes out as a usage event, which the final comparison looks for. A missing
        // engine outcome is sent as an empty string.
        config.spinePolicy.onOutcomeReported = [](const std::optional<std::string>& engine,
                                                  const std::string& self) {
            TelemetryEvents::outcomeReported(engine.value_or(""), self);
        };
        createModel(std::move(config));
        // The model must exist before it can be watched. Every notice about the step adds an
        // entry, even when the screen ID is the same as before.
        stepWatch = model->observers.subscribe([this](FlowProperty property) {
            if (property == FlowProperty::step)
                screens.push_back(model->screenID(model->step.get()));
        });
    }
    ~WholeRun() override {
        // The callback writes to `screens`, which is declared after the subscription and so
        // destroyed before it. Ending the subscription first keeps a late step change from
        // reaching a vector that is gone.
        stepWatch.reset();
        joinBackgroundWork();
    }

    // The stage's install panel ended as scripted; the run moves on to `next`.
    bool finishStage(Outcome outcome, const Step& next) {
        // Takes the place of the install panel's report. The stage actions are empty, so nothing
        // is installed, and what follows rests on the given outcome and the re-probe.
        model->installFinished(outcome, std::nullopt, {}, std::nullopt, services, std::nullopt);
        return runUntil(next);
    }
};

// The events of `wanted` in `names`, in the order they were received.
std::vector<std::string> among(const std::vector<std::string>& names,
                               const std::set<std::string>& wanted) {
    // Order and repeats are kept, so an event sent twice shows up as a difference.
    std::vector<std::string> kept;
    for (const auto& name : names)
        if (wanted.contains(name))
            kept.push_back(name);
    return kept;
}

QRVN_SIMMAC_SCENARIO(WholeRunOnDeveloperMac, "developer-mac");
TEST(WholeRunOnDeveloperMac, GoesFromTheStartToTheSatisfactionQuestion) {
    WholeRun run;
    run.model->start(run.services, std::nullopt);
    ASSERT_TRUE(run.runUntil(Step::diagnosisSummary()));
    run.model->checkCompetingOwner(run.services);
    ASSERT_TRUE(run.runUntil(Step::stage("shell-config")))
        << run.runScreen.state.stepID.value_or("");

    // Each call waits for the next step before the following one is made, since the re-probe runs
    // in the background.
    ASSERT_TRUE(run.finishStage(Outcome::success, Step::stage("git")));
    ASSERT_TRUE(run.finishStage(Outcome::success, Step::verifying()));
    EXPECT_EQ(
        run.model->workflow.get()->nextUnreadyDomainID(DomainPlacement::primary, std::nullopt),
        std::nullopt)
        << "both primary stages show as done after the re-probes";

    // Reaching the verifying step does not finish it. The test starts the check itself, and a pass
    // leads on to the offer.
    run.model->startVerification(run.services);
    ASSERT_TRUE(run.runUntil(Step::stage("pellum")));
    ASSERT_TRUE(run.model->verifyResult.get());
    EXPECT_TRUE(run.model->verifyResult.get()->passed);
    EXPECT_EQ(run.model->verifyResult.get()->rawOutput, "git version 2.47.1");

    // Putting the offer off still moves the run on to the gate, but the stage must not count as
    // completed.
    ASSERT_TRUE(run.finishStage(Outcome::deferred, Step::keepGoingGate()));
    EXPECT_FALSE(run.model->completedThisRun.contains("pellum"));
    run.model->keepGoing();
    ASSERT_EQ(run.model->step.get(), Step::stage("skills"));
    ASSERT_TRUE(run.finishStage(Outcome::success, Step::outcome()));

    run.model->refreshOutcomeAudit(run.services);
    // The audit arrives later from the background, so comparing it straight away could find it
    // still empty.
    ASSERT_TRUE(run.runUntil([&] { return !run.model->outcomeAudit->empty(); }));
    EXPECT_EQ(run.model->outcomeAudit.get(), test::developerMacOutcomeAudit());

    // False does not mean that the report was dropped: the step still moves to satisfaction, and
    // "outcome_reported" is among the events at the end.
    EXPECT_FALSE(run.model->reportOutcome("resolved"));
    EXPECT_EQ(run.model->step.get(), Step::satisfaction());
    run.model->dismissSatisfaction();

    // The outcome and the satisfaction question share one screen ID, which is why "done" stands
    // twice. Dismissing the question adds no further entry.
    EXPECT_EQ(run.screens,
              (std::vector<std::string>{"diagnosis_summary", "shell-config", "git", "verifying",
                                        "pellum", "keep_going_gate", "skills", "done", "done"}));
    EXPECT_TRUE(run.runScreen.state.reachedDone);
    // The filter also names "verify_failed" and "keep_going_shown", which the expected list lacks,
    // so this proves that neither was received.
    EXPECT_EQ(among(run.collectedEventNames(),
                    {"diagnosis_reached", "verify_passed", "verify_failed", "keep_going_shown",
                     "outcome_reported", "nps_shown", "nps_dismissed"}),
              (std::vector<std::string>{"diagnosis_reached", "verify_passed", "outcome_reported",
                                        "nps_shown", "nps_dismissed"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
