// The command-line edition with the live services inside simulated Macs: its verifier in the
// Mac's login shells, and a whole run on a new Mac in which the developer tools are installed
// through the progress panel's driver and the run verifies them.

#include "LiveEditionRun.h"
#include "SimMac.h"
#include "SimulatedInternet.h"

#include "editions/cli/CliVerifier.h"
#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;

// Checks the command-line edition at two levels. The verifier is first run by itself, on a Mac
// without the developer tools and on one that has them. Then a whole run starts on the bare Mac,
// installs the tools at its first stage, skips the stages that remain and starts the same kind of
// verification from the flow. The order matters there: verification begins only once the run has
// reached its verifying step, and its result arrives later, so the test waits for it.
SetupVerificationResult liveVerification() {
    const AppServices& services = AppServices::live();
    return CliVerifier{}.verify(std::nullopt, ShellRunner{services.processRunner}, services.fs);
}

QRVN_SIMMAC_SCENARIO(CliVerifierOnNewMac, "new-mac");
TEST(CliVerifierOnNewMac, FailsOnTheMissingTools) {
    const SetupVerificationResult result = liveVerification();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.engineOutcome, "blocked");
    // The missing tools are the only failed check; Git is not reported as a second one.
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
    // The raw output keeps the line end that the verified item above has lost.
    EXPECT_EQ(result.rawOutput, "git version 2.47.1\n");
}

// A command-line run in this Mac.
class CommandLineRun : public test::LiveEditionRun {
public:
    CommandLineRun() : test::LiveEditionRun(ProductConfig::cli()) {}

    // The stage's own install button: its remedies run in the panel, and the run moves on.
    std::optional<test::ProgressViewDriver::Finished> installStage() {
        // Kept as a copy, because the waiting below compares it with whatever stage is shown
        // later.
        const auto stage = stageShown();
        if (!stage)
            return std::nullopt;
        // The request must be in the model before the panel is told to finish it. Its remedies are
        // read from the model, so the test runs what the stage itself offers.
        model->pendingInstall.set(
            SetupFlowModel::PendingInstall{.id = *stage,
                                           .title = *stage,
                                           .remediations = model->stageRemediations(*stage),
                                           .continuesPastFailure = false,
                                           .notices = {}});
        auto finished = panel->finishPendingInstall();
        // Showing no stage at all also counts as having moved on, since an empty optional differs
        // from a filled one. A run that stays put is recorded as a failure, but the panel's
        // endings are still returned for the caller to examine.
        if (!runUntil([&] { return stageShown() != stage; }))
            ADD_FAILURE() << "the run stayed on " << *stage;
        showStage();
        return finished;
    }

    // The user skips every stage left before the verification.
    bool skipToVerifying() {
        // A run already at the verification skips nothing and succeeds.
        while (step() != Step::verifying()) {
            const auto stage = stageShown();
            // Any step that is neither a stage nor the verification ends the loop here, as there
            // is nothing to skip.
            if (!stage) {
                ADD_FAILURE() << "expected a stage, not " << model->screenID(step());
                return false;
            }
            model->skipStage(*stage);
            // Each pass has to leave its stage; without this check a stuck stage would be skipped
            // again and again.
            if (!runUntil([&] { return stageShown() != stage; })) {
                ADD_FAILURE() << "the run stayed on " << *stage;
                return false;
            }
            showStage();
        }
        return true;
    }
};

QRVN_SIMMAC_SCENARIO(CommandLineEditionOnNewMac, "new-mac");
TEST(CommandLineEditionOnNewMac, InstallsTheToolsAndVerifiesThem) {
    // Declared before the run, so it is destroyed after it and stays available as long as the run
    // exists.
    test::SimulatedInternet internet;
    CommandLineRun run;
    ASSERT_TRUE(run.startToFirstStage());
    ASSERT_EQ(run.step(), Step::stage("clt"));
    ASSERT_EQ(run.model->stageRemediations("clt"),
              std::vector<SetupRemediation>{SetupRemediation::installCommandLineTools()});

    const auto finished = run.installStage();
    ASSERT_TRUE(finished);
    // One remedy in the stage gives one ending in the panel.
    ASSERT_EQ(finished->endings.size(), 1u);
    EXPECT_EQ(finished->endings.front().kind, test::ProgressViewDriver::Ending::Kind::succeeded)
        << finished->endings.front().reason.value_or("");
    // Asks the Mac itself, so the installation is confirmed apart from what the panel reported.
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/xcode-select", {"-p"}).standardOutput,
              "/Library/Developer/CommandLineTools\n");

    ASSERT_TRUE(run.skipToVerifying());
    run.model->startVerification(run.services);
    // The assertion also guards the lines below, which read the optional result without checking
    // it again.
    ASSERT_TRUE(run.runUntil([&] { return run.model->verifyResult.get().has_value(); }));
    const auto result = run.model->verifyResult.get();
    EXPECT_TRUE(result->passed) << result->rawOutput;
    EXPECT_EQ(result->engineOutcome, "likely_resolved");
    // This is Apple's Git from the tools just installed, unlike the 2.47.1 that Homebrew supplies
    // on the developer Mac.
    EXPECT_EQ(result->verifiedItems,
              (std::vector<std::string>{"Command Line Tools installed",
                                        "git version 2.39.5 (Apple Git-154)"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
