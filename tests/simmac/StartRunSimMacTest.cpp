// The start of a run with the live services inside simulated Macs: the live profiler and
// prober, the network probe against a loopback endpoint, and usage events posted to a loopback
// collector, up to the first screen after the diagnosis.

#include "SimMac.h"

#include "fakes/LoopbackServer.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/TelemetryRecorder.h"
#include "flow/SetupFlowModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace {

using test::LoopbackServer;
using Step = SetupFlowModel::Step;
constexpr const char* kRecordsPath = "/api/database/records/usage_events";
constexpr auto kLongestWait = std::chrono::seconds(60);

// One simulated Mac's run: a model on a manual user-interface queue whose background work runs
// on threads joined at the end, an edition that measures the network against a loopback
// endpoint, and a loopback collector that receives the usage events.
struct LiveRun {
    LoopbackServer collector;
    LoopbackServer downloads;
    std::unique_ptr<test::TelemetryRecorder> telemetry;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualDispatcher> dispatcher =
        std::make_shared<test::ManualDispatcher>(clock);
    std::mutex threadsLock;
    std::vector<std::thread> threads;
    ProcessWideState processWide;
    SetupRunScreen runScreen;
    std::shared_ptr<SetupFlowModel> model;

    explicit LiveRun(bool measureDisk) {
        collector.on(kRecordsPath, LoopbackServer::respond(201, ""));
        downloads.on("/sample", LoopbackServer::respondWithBytes(64 * 1024));
        telemetry = std::make_unique<test::TelemetryRecorder>([&](auto& configuration) {
            configuration.endpointURL = collector.url(kRecordsPath);
            configuration.urlSessionFactory = [] {
                return TelemetryService::makeURLSession("simmac-key");
            };
        });
        ProductConfig config;
        config.userDefaultsPrefix = "simmac.guide";
        config.spinePolicy.networkReadiness =
            NetworkReadinessConfig{.endpoints = {downloads.url("/sample")},
                                   .estimatedPayloadBytes = 1'000'000,
                                   .slowThresholdSeconds = 3600,
                                   .maxSampleBytes = 64 * 1024,
                                   .probeTimeoutSeconds = 5};
        if (measureDisk)
            config.spinePolicy.diskReadiness = DiskReadinessConfig{.worstCaseInstallBytes = 1};
        model =
            SetupFlowModel::create(config, {.dispatcher = dispatcher,
                                            .clock = clock,
                                            .processWide = &processWide,
                                            .runScreen = &runScreen,
                                            .runInBackground = [this](std::function<void()> work) {
                                                std::lock_guard lock(threadsLock);
                                                threads.emplace_back(std::move(work));
                                            }});
    }
    ~LiveRun() {
        model.reset();
        std::lock_guard lock(threadsLock);
        for (auto& thread : threads)
            thread.join();
    }

    // Runs the user-interface queue until the step is `wanted` (or the longest wait passed).
    bool runUntil(const Step& wanted) {
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        while (model->step.get() != wanted && std::chrono::steady_clock::now() < end) {
            if (dispatcher->runDue() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return model->step.get() == wanted;
    }

    // The names of the events the collector received, once everything queued was posted.
    std::vector<std::string> collectedEventNames() {
        EXPECT_TRUE(telemetry->service().waitUntilIdle());
        std::vector<std::string> names;
        for (const auto& request : collector.requests()) {
            const auto body = JSONValue::decoded(request.body);
            const auto* events = body.as<JSONValue::Array>();
            if (!events)
                continue;
            for (const auto& event : events->elements)
                if (const auto* payload = event.as<JSONValue::Object>())
                    if (const auto* name =
                            payload->members().at("event_name").as<JSONValue::String>())
                        names.push_back(name->value);
        }
        return names;
    }
    JSONProperties collected(const std::string& eventName) {
        for (const auto& request : collector.requests()) {
            const auto body = JSONValue::decoded(request.body);
            const auto* events = body.as<JSONValue::Array>();
            if (!events)
                continue;
            for (const auto& event : events->elements) {
                const auto* payload = event.as<JSONValue::Object>();
                if (!payload || payload->members().at("event_name") != JSONValue::string(eventName))
                    continue;
                if (const auto* data = payload->members().at("event_data").as<JSONValue::Object>())
                    return JSONProperties(data->members().begin(), data->members().end());
            }
        }
        ADD_FAILURE() << "no " << eventName << " collected";
        return {};
    }

    // start, then the summary's "continue".
    bool startAndContinue(const Step& wanted) {
        model->start(AppServices::live(), std::nullopt);
        if (!runUntil(Step::diagnosisSummary()))
            return false;
        model->checkCompetingOwner(AppServices::live());
        return runUntil(wanted);
    }
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

QRVN_SIMMAC_SCENARIO(StartRunOnNewMac, "new-mac");
TEST(StartRunOnNewMac, ReachesTheFirstStage) {
    LiveRun run(false);
    ASSERT_TRUE(run.startAndContinue(Step::stage("clt")))
        << run.runScreen.state.stepID.value_or("");
    EXPECT_EQ(run.model->profile.get()->macosVersion.majorVersion, 15);
    EXPECT_FALSE(run.model->connectionWasSlow);

    const auto names = run.collectedEventNames();
    for (const char* name : {"brew_index_check", "diagnosis_reached", "network_check"})
        EXPECT_TRUE(contains(names, name)) << name;
    EXPECT_FALSE(contains(names, "login_shell_surfaced"));
    EXPECT_EQ(run.collected("network_check").at("verdict"), JSONValue::string("ok"));
    EXPECT_EQ(run.collected("diagnosis_reached").at("clt_state"), JSONValue::string("absent"));
    EXPECT_GE(run.downloads.requests().size(), 1u);
}

QRVN_SIMMAC_SCENARIO(StartRunOnBashMac, "bash-shell");
TEST(StartRunOnBashMac, StopsAtTheLoginShellNotice) {
    LiveRun run(false);
    ASSERT_TRUE(run.startAndContinue(Step::loginShellNotice()))
        << run.runScreen.state.stepID.value_or("");
    ASSERT_TRUE(run.model->loginShellFiles.get());
    EXPECT_EQ(run.model->loginShellFiles.get()->configFile, "~/.bash_profile");
    EXPECT_TRUE(run.model->canSwitchToZsh());

    const auto names = run.collectedEventNames();
    for (const char* name : {"diagnosis_reached", "network_check", "login_shell_surfaced"})
        EXPECT_TRUE(contains(names, name)) << name;
    const auto surfaced = run.collected("login_shell_surfaced");
    EXPECT_EQ(surfaced.at("shell"), JSONValue::string("bash"));
    EXPECT_EQ(surfaced.at("bash_path"), JSONValue::string("system"));
    EXPECT_EQ(surfaced.at("has_bash_config"), JSONValue::boolean(true));
    EXPECT_EQ(surfaced.at("is_admin"), JSONValue::boolean(true));
}

QRVN_SIMMAC_SCENARIO(StartRunOnMacOS14, "macos-14");
TEST(StartRunOnMacOS14, WarnsAboutTheOldMacOSFirst) {
    LiveRun run(true);
    const auto warning =
        Step::readinessWarning(SetupFlowModel::ReadinessWarning::outdatedMacOS(14));
    ASSERT_TRUE(run.startAndContinue(warning)) << run.runScreen.state.stepID.value_or("");
    EXPECT_EQ(run.runScreen.state.stepID, "readiness_macos");

    const auto names = run.collectedEventNames();
    for (const char* name : {"diagnosis_reached", "network_check", "disk_space_check"})
        EXPECT_TRUE(contains(names, name)) << name;
    EXPECT_TRUE(run.collected("disk_space_check").contains("available_gb"))
        << "the live volume-space reading of the home folder";

    run.model->continuePastReadinessWarning();
    EXPECT_EQ(run.model->step.get(), Step::stage("clt"));
}

} // namespace
} // namespace qrvn
