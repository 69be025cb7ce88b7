// The command-line edition with the live services inside simulated Macs: its verifier in the
// Mac's login shells, and a whole run on a new Mac in which the developer tools are installed
// through the progress panel's driver and the run verifies them.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "editions/cli/CliVerifier.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/ProgressViewDriver.h"
#include "fakes/TelemetryRecorder.h"
#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrvn {
namespace {

using Step = SetupFlowModel::Step;

SetupVerificationResult liveVerification() {
    const AppServices& services = AppServices::live();
    return CliVerifier{}.verify(std::nullopt, ShellRunner{services.processRunner}, services.fs);
}

QRVN_SIMMAC_SCENARIO(CliVerifierOnNewMac, "new-mac");
TEST(CliVerifierOnNewMac, FailsOnTheMissingTools) {
    const SetupVerificationResult result = liveVerification();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"clt"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.verifiedItems.empty());
}

QRVN_SIMMAC_SCENARIO(CliVerifierOnDeveloperMac, "developer-mac");
TEST(CliVerifierOnDeveloperMac, PassesWithTheGitOnThePath) {
    const SetupVerificationResult result = liveVerification();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    EXPECT_EQ(result.exitCode, 0);
    // Homebrew's Git comes first on this Mac's path.
    EXPECT_EQ(result.verifiedItems,
              (std::vector<std::string>{"Command Line Tools installed", "git version 2.47.1"}));
    EXPECT_EQ(result.rawOutput, "git version 2.47.1\n");
}

// A command-line run in this Mac: the model on a manual user-interface queue whose background
// work runs on threads joined at the end.
class CommandLineRun {
public:
    static constexpr auto kLongestWait = std::chrono::seconds(90);

    const AppServices& services = AppServices::live();

    CommandLineRun() : previous_(ProductConfig::current()) {
        ProductConfig::install(ProductConfig::cli());
        telemetry_ = std::make_unique<test::TelemetryRecorder>();
        model = SetupFlowModel::create(ProductConfig::current(),
                                       {.dispatcher = dispatcher_,
                                        .clock = clock_,
                                        .processWide = &processWide_,
                                        .runScreen = &runScreen_,
                                        .runInBackground =
                                            [this](std::function<void()> work) {
                                                std::lock_guard lock(threadsLock_);
                                                threads_.emplace_back(std::move(work));
                                            },
                                        // The readiness measurement is not what runs here.
                                        .measureNetwork =
                                            [](const NetworkReadinessConfig&, const AppServices&) {
                                                NetworkReadinessResult result;
                                                result.verdict = NetworkVerdict::ok;
                                                result.endpointsReachable = result.endpointsTotal =
                                                    3;
                                                return result;
                                            }});
        panel = std::make_unique<test::ProgressViewDriver>(model, services);
    }
    CommandLineRun(const CommandLineRun&) = delete;
    CommandLineRun& operator=(const CommandLineRun&) = delete;
    ~CommandLineRun() {
        panel.reset();
        model.reset();
        {
            std::lock_guard lock(threadsLock_);
            for (auto& thread : threads_)
                if (thread.joinable())
                    thread.join();
        }
        telemetry_.reset();
        ProductConfig::install(previous_);
    }

    std::shared_ptr<SetupFlowModel> model;
    std::unique_ptr<test::ProgressViewDriver> panel;

    bool runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        while (!done() && std::chrono::steady_clock::now() < end)
            if (dispatcher_->runDue() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
    const Step& step() const { return model->step.get(); }
    std::optional<std::string> stageShown() const {
        const auto* stage = step().as<Step::Stage>();
        return stage ? std::optional(stage->domainID) : std::nullopt;
    }
    void showStage() {
        if (const auto stage = stageShown())
            model->stageShown(*stage, services.fs);
    }

    // The user starts, skips both questions and passes the screens before the stages, the
    // diagnosis summary included; the run waits on its first stage, shown.
    bool startToFirstStage() {
        model->start(services, std::nullopt);
        std::optional<Step> handled;
        for (;;) {
            if (!runUntil([&] { return !step().as<Step::Loading>() && step() != handled; })) {
                ADD_FAILURE() << "the run stopped on " << model->screenID(step());
                return false;
            }
            handled = step();
            if (const auto* question = step().as<Step::ExperienceQuestion>()) {
                const auto& copy = model->config.preDiagnosisQuestions.at(question->index);
                model->recordQuestionAnswer(copy.key, copy.skipValue, true, services, std::nullopt);
            } else if (step().as<Step::ReadinessWarningCase>()) {
                model->continuePastReadinessWarning();
            } else if (step().as<Step::LoginShellNotice>()) {
                model->continueFromLoginShellNotice();
            } else if (step() == Step::diagnosisSummary()) {
                model->checkCompetingOwner(services);
            } else if (stageShown()) {
                showStage();
                return true;
            } else {
                ADD_FAILURE() << "an unexpected screen before the stages: "
                              << model->screenID(step());
                return false;
            }
        }
    }

    // The stage's own install button: its remedies run in the panel, and the run moves on.
    std::optional<test::ProgressViewDriver::Finished> installStage() {
        const auto stage = stageShown();
        if (!stage)
            return std::nullopt;
        model->pendingInstall.set(
            SetupFlowModel::PendingInstall{.id = *stage,
                                           .title = *stage,
                                           .remediations = model->stageRemediations(*stage),
                                           .continuesPastFailure = false,
                                           .notices = {}});
        auto finished = panel->finishPendingInstall();
        if (!runUntil([&] { return stageShown() != stage; }))
            ADD_FAILURE() << "the run stayed on " << *stage;
        showStage();
        return finished;
    }

    // The user skips every stage left before the verification.
    bool skipToVerifying() {
        while (step() != Step::verifying()) {
            const auto stage = stageShown();
            if (!stage) {
                ADD_FAILURE() << "expected a stage, not " << model->screenID(step());
                return false;
            }
            model->skipStage(*stage);
            if (!runUntil([&] { return stageShown() != stage; })) {
                ADD_FAILURE() << "the run stayed on " << *stage;
                return false;
            }
            showStage();
        }
        return true;
    }

private:
    ProductConfig previous_;
    std::unique_ptr<test::TelemetryRecorder> telemetry_;
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualDispatcher> dispatcher_ =
        std::make_shared<test::ManualDispatcher>(clock_);
    ProcessWideState processWide_;
    SetupRunScreen runScreen_;
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;
};

QRVN_SIMMAC_SCENARIO(CommandLineEditionOnNewMac, "new-mac");
TEST(CommandLineEditionOnNewMac, InstallsTheToolsAndVerifiesThem) {
    test::SimulatedInternet internet;
    CommandLineRun run;
    ASSERT_TRUE(run.startToFirstStage());
    ASSERT_EQ(run.step(), Step::stage("clt"));
    ASSERT_EQ(run.model->stageRemediations("clt"),
              std::vector<SetupRemediation>{SetupRemediation::installCommandLineTools()});

    const auto finished = run.installStage();
    ASSERT_TRUE(finished);
    ASSERT_EQ(finished->endings.size(), 1u);
    EXPECT_EQ(finished->endings.front().kind, test::ProgressViewDriver::Ending::Kind::succeeded)
        << finished->endings.front().reason.value_or("");
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/xcode-select", {"-p"}).standardOutput,
              "/Library/Developer/CommandLineTools\n");

    ASSERT_TRUE(run.skipToVerifying());
    run.model->startVerification(run.services);
    ASSERT_TRUE(run.runUntil([&] { return run.model->verifyResult.get().has_value(); }));
    const auto result = run.model->verifyResult.get();
    EXPECT_TRUE(result->passed) << result->rawOutput;
    EXPECT_EQ(result->engineOutcome, "likely_resolved");
    EXPECT_EQ(result->verifiedItems,
              (std::vector<std::string>{"Command Line Tools installed",
                                        "git version 2.39.5 (Apple Git-154)"}));
}

} // namespace
} // namespace qrvn
