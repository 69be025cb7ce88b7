// The readiness checks before the stages: which run, what they report, the warnings in their
// fixed order and the user's continue or stop.

#include "flow/StartRun.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::StartRun;
using Step = SetupFlowModel::Step;
using Warning = SetupFlowModel::ReadinessWarning;
constexpr std::int64_t GB = 1'000'000'000;

SystemProfile macOS(int major) {
    SystemProfile profile;
    profile.macosVersion.majorVersion = major;
    return profile;
}

NetworkReadinessResult network(NetworkVerdict verdict, std::optional<double> mbps = std::nullopt,
                               std::optional<std::int64_t> seconds = std::nullopt) {
    NetworkReadinessResult result;
    result.verdict = verdict;
    result.downMbps = mbps;
    result.estimatedInstallSeconds = seconds;
    result.endpointsReachable = verdict == NetworkVerdict::unreachable ? 0 : 2;
    result.endpointsTotal = 2;
    return result;
}

void measureBoth(ProductConfig& config) {
    config.spinePolicy.networkReadiness =
        NetworkReadinessConfig{.endpoints = {"http://127.0.0.1:9/sample"}};
    config.spinePolicy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 8 * GB, .headroomFraction = 0.25, .criticalFreeBytes = 2 * GB};
}

// A model on `profile` with both checks configured, its workflow's primary stages `stages`.
struct ReadinessRun : StartRun {
    std::vector<Step> stepsSeen;
    FlowObservers::Subscription subscription;

    explicit ReadinessRun(std::optional<SystemProfile> profile,
                          const std::function<void(ProductConfig&)>& adjust = measureBoth,
                          const std::vector<test::StageSpec>& stages = {{"git"}})
        : StartRun({}, adjust) {
        model->profile.set(profile);
        model->workflow.set(test::workflowOf(stages));
        model->step.set(Step::diagnosisSummary()); // the checks follow the summary
        subscription = model->observers.subscribe([this](FlowProperty changed) {
            if (changed == FlowProperty::step)
                stepsSeen.push_back(model->step.get());
        });
    }
    void check() {
        model->runReadinessChecks(machine.services());
        settle();
    }
};

TEST(SetupFlowReadiness, NothingToMeasureOrShowGoesStraightToTheLoginShellCheck) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(15), [](ProductConfig&) {});
    run.check();
    EXPECT_EQ(run.stepsSeen, (std::vector<Step>{Step::stage("git")}));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST(SetupFlowReadiness, AnOldMacOSAloneIsShownAfterLoadingAndItsContinueIsReported) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(14), [](ProductConfig&) {});
    run.check();
    EXPECT_EQ(
        run.stepsSeen,
        (std::vector<Step>{Step::loading(), Step::readinessWarning(Warning::outdatedMacOS(14))}));
    run->continuePastReadinessWarning();
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    EXPECT_EQ(telemetry.only("macos_advisory_action"),
              (JSONProperties{{"action", JSONValue::string("continue")},
                              {"macos_major", JSONValue::integer(14)}}));
}

TEST(SetupFlowReadiness, WarningsComeInOrderAndStopDropsTheRest) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(14));
    run.networkResult = network(NetworkVerdict::slow, 3.0, 900);
    run.machine.volume->setAvailable(9 * GB); // below 10 GB with headroom
    run.check();
    ASSERT_EQ(run.stepsSeen.size(), 2u);
    EXPECT_EQ(run.stepsSeen[0], Step::loading());
    EXPECT_EQ(run.stepsSeen[1], Step::readinessWarning(Warning::outdatedMacOS(14)));
    ASSERT_EQ(run->pendingReadiness.size(), 2u);
    EXPECT_TRUE(run->pendingReadiness[0].as<Warning::Network>());
    EXPECT_TRUE(run->pendingReadiness[1].as<Warning::Disk>());
    EXPECT_TRUE(run->connectionWasSlow);
    EXPECT_EQ(run.machine.volume->asked(), (std::vector<std::string>{"/Users/tester"}));

    run->continuePastReadinessWarning();
    EXPECT_EQ(run->step.get(), Step::readinessWarning(Warning::network(run.networkResult)));
    run->stopAtReadinessWarning();
    EXPECT_TRUE(run->pendingReadiness.empty());
    EXPECT_EQ(run->step.get(), Step::readinessWarning(Warning::network(run.networkResult)))
        << "the screen leaves the workflow";
    EXPECT_EQ(telemetry.only("network_warning_action"),
              (JSONProperties{{"action", JSONValue::string("stop")},
                              {"verdict", JSONValue::string("slow")}}));
    EXPECT_TRUE(test::eventsNamed(telemetry.events(), "disk_warning_action").empty());
}

TEST(SetupFlowReadiness, TheNetworkCheckReportsItsResultRounded) {
    const struct {
        const char* name;
        NetworkReadinessResult result;
        JSONProperties expected;
        bool warns;
    } cases[] = {
        {"12.34 rounds down",
         network(NetworkVerdict::ok, 12.34, 40),
         {{"verdict", JSONValue::string("ok")},
          {"endpoints_reachable", JSONValue::integer(2)},
          {"endpoints_total", JSONValue::integer(2)},
          {"down_mbps", JSONValue::real(12.3)},
          {"estimated_install_seconds", JSONValue::integer(40)}},
         false},
        {"12.36 rounds up",
         network(NetworkVerdict::slow, 12.36, 700),
         {{"verdict", JSONValue::string("slow")},
          {"endpoints_reachable", JSONValue::integer(2)},
          {"endpoints_total", JSONValue::integer(2)},
          {"down_mbps", JSONValue::real(12.4)},
          {"estimated_install_seconds", JSONValue::integer(700)}},
         true},
        {"unmeasured: reported, never a warning",
         network(NetworkVerdict::unmeasured),
         {{"verdict", JSONValue::string("unmeasured")},
          {"endpoints_reachable", JSONValue::integer(2)},
          {"endpoints_total", JSONValue::integer(2)}},
         false},
        {"unreachable warns",
         network(NetworkVerdict::unreachable),
         {{"verdict", JSONValue::string("unreachable")},
          {"endpoints_reachable", JSONValue::integer(0)},
          {"endpoints_total", JSONValue::integer(2)}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder telemetry;
        ReadinessRun run(macOS(15), [](ProductConfig& config) {
            config.spinePolicy.networkReadiness = NetworkReadinessConfig{};
        });
        run->connectionWasSlow = true; // from an earlier pass
        run.networkResult = c.result;
        run.check();
        EXPECT_EQ(telemetry.only("network_check"), c.expected);
        EXPECT_EQ(run->connectionWasSlow, c.result.verdict == NetworkVerdict::slow);
        EXPECT_EQ(run->step.get(), c.warns ? Step::readinessWarning(Warning::network(c.result))
                                           : Step::stage("git"));
    }
}

TEST(SetupFlowReadiness, AFailedFreeSpaceReadGivesNoWarningAndNoReading) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(15), [](ProductConfig& config) {
        measureBoth(config);
        config.spinePolicy.networkReadiness.reset();
    });
    run.check(); // the fake volume has no answer
    const auto disk = telemetry.only("disk_space_check");
    EXPECT_EQ(disk.at("verdict"), JSONValue::string("unmeasured"));
    EXPECT_FALSE(disk.contains("available_gb"));
    EXPECT_EQ(run->step.get(), Step::stage("git"));
}

TEST(SetupFlowReadiness, TheToolsStillToInstallRaiseTheSpaceNeeded) {
    const struct {
        const char* name;
        std::vector<test::StageSpec> stages;
        bool gitPresent;
        const char* verdict;
        const char* limit;
    } cases[] = {
        {"clt to install, its git missing", {{"clt"}, {"git"}}, false, "low", "command_line_tools"},
        {"clt to install, its git there", {{"clt"}, {"git"}}, true, "ok", "footprint"},
        {"no clt stage", {{"git"}}, false, "ok", "footprint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder telemetry;
        ReadinessRun run(
            macOS(15),
            [](ProductConfig& config) {
                config.spinePolicy.diskReadiness = DiskReadinessConfig{
                    .worstCaseInstallBytes = 4 * GB, .headroomFraction = 0, .criticalFreeBytes = 0};
            },
            c.stages);
        if (c.gitPresent)
            run.machine.fs->addExecutable("/Library/Developer/CommandLineTools/usr/bin/git");
        run.machine.volume->setAvailable(11 * GB);
        run.check();
        const auto disk = telemetry.only("disk_space_check");
        EXPECT_EQ(disk.at("verdict"), JSONValue::string(c.verdict));
        EXPECT_EQ(disk.at("limit"), JSONValue::string(c.limit));
        EXPECT_EQ(disk.at("available_gb"), JSONValue::integer(11));
    }
}

TEST(SetupFlowReadiness, FixtureModeMeasuresReportsAndShowsNothing) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(13));
    run.machine.fixtureMode = true;
    run.networkResult = network(NetworkVerdict::unreachable);
    run.machine.volume->setAvailable(1 * GB);
    run.check();
    EXPECT_EQ(run.stepsSeen, (std::vector<Step>{Step::stage("git")}));
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_TRUE(run.machine.volume->asked().empty());
}

TEST(SetupFlowReadiness, AMeasurementThatEndsAfterTheUserMovedOnChangesNothing) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(macOS(14));
    run.networkResult = network(NetworkVerdict::slow, 1.0);
    run->runReadinessChecks(run.machine.services());
    EXPECT_EQ(run->step.get(), Step::loading());
    run->step.set(Step::outcome()); // the window went elsewhere meanwhile
    run.settle();
    EXPECT_EQ(run->step.get(), Step::outcome());
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_FALSE(run->connectionWasSlow);
}

TEST(SetupFlowReadiness, WithoutAProfileThereIsNoMacOSWarningAndNoToolsToInstall) {
    test::TelemetryRecorder telemetry;
    ReadinessRun run(std::nullopt, measureBoth, {{"clt"}});
    run.networkResult = network(NetworkVerdict::ok, 50);
    run.machine.volume->setAvailable(11 * GB);
    run.check();
    EXPECT_EQ(run->step.get(), Step::stage("clt"));
    EXPECT_EQ(telemetry.only("disk_space_check").at("limit"), JSONValue::string("footprint"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
