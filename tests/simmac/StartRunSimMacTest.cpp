// The start of a run with the live services inside simulated Macs: the live profiler and
// prober, the network probe against a loopback endpoint, and usage events posted to a loopback
// collector, up to the first screen after the diagnosis.

#include "SimMac.h"

#include "LiveFlowRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::LoopbackServer;
using Step = SetupFlowModel::Step;

// One simulated Mac's run, with an edition that measures the network against a loopback
// endpoint.
struct LiveRun : test::LiveFlowRun {
    // The LoopbackServer lives inside the run, so each LiveRun has an endpoint of its own and its
    // request list starts empty.
    LoopbackServer downloads;

    // `measureDisk` decides whether the edition has a disk policy at all. Without one
    // `diskReadiness` keeps its default, and the tests that pass false look for no disk event.
    explicit LiveRun(bool measureDisk) {
        downloads.on("/sample", LoopbackServer::respondWithBytes(64 * 1024));
        ProductConfig config;
        config.userDefaultsPrefix = "simmac.guide";
        // The sample is 64 KiB over loopback and the threshold a full hour, so an ordinary delay
        // on a busy host should not turn the verdict to slow. The sample limit equals the size the
        // server answers with.
        config.spinePolicy.networkReadiness =
            NetworkReadinessConfig{.endpoints = {downloads.url("/sample")},
                                   .estimatedPayloadBytes = 1'000'000,
                                   .slowThresholdSeconds = 3600,
                                   .maxSampleBytes = 64 * 1024,
                                   .probeTimeoutSeconds = 5};
        // One byte is the smallest need that still asks for a reading, so the disk is measured
        // without a shortage becoming the warning under test.
        if (measureDisk)
            config.spinePolicy.diskReadiness = DiskReadinessConfig{.worstCaseInstallBytes = 1};
        // The config is moved away here, so every policy has to be set before this call.
        createModel(std::move(config));
    }
    // A destructor's body runs before its members are destroyed. Joining here means that
    // background work has ended while `downloads` can still answer it.
    ~LiveRun() override { joinBackgroundWork(); }

    // start, then the summary's "continue".
    bool startAndContinue(const Step& wanted) {
        // The two waits are separate because the run rests at the summary until the test moves it
        // on. If the summary is not reached the method returns false at once, and the caller's
        // assertion prints the step where the run stands.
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
    // This checks presence and not order or number, since the collector may hold other events of
    // the same run as well.
    for (const char* name : {"brew_index_check", "diagnosis_reached", "network_check"})
        EXPECT_TRUE(contains(names, name)) << name;
    // This Mac's login shell is zsh, so the run passes from the summary to the first stage without
    // the notice that the bash Mac gets.
    EXPECT_FALSE(contains(names, "login_shell_surfaced"));
    EXPECT_EQ(run.collected("network_check").at("verdict"), JSONValue::string("ok"));
    EXPECT_EQ(run.collected("diagnosis_reached").at("clt_state"), JSONValue::string("absent"));
    // A request at the endpoint shows that the "ok" verdict came with a real download.
    EXPECT_GE(run.downloads.requests().size(), 1u);
}

QRVN_SIMMAC_SCENARIO(StartRunOnBashMac, "bash-shell");
TEST(StartRunOnBashMac, StopsAtTheLoginShellNotice) {
    LiveRun run(false);
    // The same two moves that lead to "clt" on the new Mac end at the notice here, before any
    // stage.
    ASSERT_TRUE(run.startAndContinue(Step::loginShellNotice()))
        << run.runScreen.state.stepID.value_or("");
    // The file details are optional, so they must be present before the next line reads through
    // them.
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
    // The warning carries the major version, so the step matches only if the run found macOS 14,
    // not just some outdated system.
    const auto warning =
        Step::readinessWarning(SetupFlowModel::ReadinessWarning::outdatedMacOS(14));
    ASSERT_TRUE(run.startAndContinue(warning)) << run.runScreen.state.stepID.value_or("");
    // The screen keeps its own step ID, so this checks that the model's step reached the screen
    // too.
    EXPECT_EQ(run.runScreen.state.stepID, "readiness_macos");

    const auto names = run.collectedEventNames();
    for (const char* name : {"diagnosis_reached", "network_check", "disk_space_check"})
        EXPECT_TRUE(contains(names, name)) << name;
    // Only the key is checked, because the amount of free space depends on the machine that runs
    // the test.
    EXPECT_TRUE(run.collected("disk_space_check").contains("available_gb"))
        << "the live volume-space reading of the home folder";

    // The step changes within this call, so the next line can read it without `runUntil`.
    run.model->continuePastReadinessWarning();
    EXPECT_EQ(run.model->step.get(), Step::stage("clt"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
