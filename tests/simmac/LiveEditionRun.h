#pragma once
// A run of an edition with the live services inside a simulated Mac: the edition installed as the
// configuration in force (the previous one put back after), the model on a manual
// user-interface queue whose background work runs on threads joined at the end, and the
// progress panel's driver.

#include "fakes/ManualDispatcher.h"
#include "fakes/ProgressViewDriver.h"
#include "fakes/TelemetryRecorder.h"
#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qrvn::test {

class LiveEditionRun {
public:
    using Step = SetupFlowModel::Step;
    // A question's answer by its key; none skips it.
    using Answers = std::function<std::optional<std::string>(const std::string& key)>;

    static constexpr auto kLongestWait = std::chrono::seconds(90);

    const AppServices& services = AppServices::live();

    // `pointTelemetry` may aim the telemetry service, e.g. at a loopback collector.
    explicit LiveEditionRun(
        const ProductConfig& edition,
        const std::function<void(TelemetryService::Configuration&)>& pointTelemetry = {})
        : previous_(ProductConfig::current()) {
        ProductConfig::install(edition);
        telemetry_ = std::make_unique<TelemetryRecorder>(pointTelemetry);
        model = SetupFlowModel::create(
            ProductConfig::current(),
            {.dispatcher = dispatcher_,
             .clock = clock_,
             .processWide = &processWide_,
             .runScreen = &runScreen_,
             .runInBackground =
                 [this](std::function<void()> work) {
                     std::lock_guard lock(threadsLock_);
                     threads_.emplace_back(std::move(work));
                 },
             // The simulated servers answer fast; their measurement is not what runs here.
             .measureNetwork =
                 [](const NetworkReadinessConfig&, const AppServices&) {
                     NetworkReadinessResult result;
                     result.verdict = NetworkVerdict::ok;
                     result.endpointsReachable = result.endpointsTotal = 3;
                     return result;
                 }});
        panel = std::make_unique<ProgressViewDriver>(model, services);
    }
    LiveEditionRun(const LiveEditionRun&) = delete;
    LiveEditionRun& operator=(const LiveEditionRun&) = delete;
    ~LiveEditionRun() {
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
    std::unique_ptr<ProgressViewDriver> panel;

    // Runs the user-interface queue until `done` holds, at most kLongestWait.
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

    // The user starts, answers the questions (`answers`, else skips them) and passes the
    // screens before the stages, the diagnosis summary included; the run waits on its first
    // stage, shown.
    bool startToFirstStage(const Answers& answers = {}) {
        model->start(services, std::nullopt);
        // A screen stays up while the work after it runs: the next one is a different step.
        std::optional<Step> handled;
        for (;;) {
            if (!runUntil([&] { return !step().as<Step::Loading>() && step() != handled; })) {
                ADD_FAILURE() << "the run stopped on " << model->screenID(step());
                return false;
            }
            handled = step();
            if (const auto* question = step().as<Step::ExperienceQuestion>()) {
                const auto& copy = model->config.preDiagnosisQuestions.at(question->index);
                const auto answer = answers ? answers(copy.key) : std::nullopt;
                model->recordQuestionAnswer(copy.key, answer.value_or(copy.skipValue), !answer,
                                            services, std::nullopt);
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

protected:
    TelemetryRecorder& telemetry() { return *telemetry_; }

private:
    ProductConfig previous_;
    std::unique_ptr<TelemetryRecorder> telemetry_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<ManualDispatcher> dispatcher_ = std::make_shared<ManualDispatcher>(clock_);
    ProcessWideState processWide_;
    SetupRunScreen runScreen_;
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;
};

} // namespace qrvn::test
