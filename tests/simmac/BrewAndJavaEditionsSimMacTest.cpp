// The Homebrew and Java editions' plans and final checks with the live services inside
// simulated Macs: Homebrew's folder check as the `brew` stand-in answers it (writable, another
// account's, hanging, hostile), `java -version` and JAVA_HOME in fresh login shells, and a
// Homebrew-edition run that installs the tools and Homebrew on a new Mac.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "editions/brew/BrewVerifier.h"
#include "editions/java/JavaSetupVerifier.h"
#include "editions/java/QrvnJavaSpineCopy.h"
#include "fakes/EditionInForce.h"
#include "fakes/StreamReading.h"
#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"
#include "probing/FoundationProber.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/ProcessStops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The two leads differ only in "these commands" and "this command". They are written out in full
// here so that a change to the wording shows up as a failing test.
const std::string kSeveralCommandsLead =
    "Homebrew's folder belongs to a different account on this Mac, so Homebrew can't use it. To "
    "fix it, paste these commands into a terminal and press Return. If it asks for your Mac "
    "password, type it: nothing appears as you type, and that's normal. Then click Try again:";
const std::string kOneCommandLead =
    "Homebrew's folder belongs to a different account on this Mac, so Homebrew can't use it. To "
    "fix it, paste this command into a terminal and press Return. If it asks for your Mac "
    "password, type it: nothing appears as you type, and that's normal. Then click Try again:";

// The limit is a parameter so that the test with a hanging check can use 1.0 and need not wait out
// the usual 15.0.
SetupVerificationResult verifyHomebrew(double accessCheckTimeout = 15.0) {
    const auto& live = AppServices::live();
    BrewVerifier verifier;
    verifier.accessCheckTimeout = accessCheckTimeout;
    return verifier.verify(test::liveSystemProfile(), ShellRunner{live.processRunner}, live.fs);
}

SetupVerificationResult verifyJava() {
    const auto& live = AppServices::live();
    return JavaSetupVerifier().verify(test::liveSystemProfile(), ShellRunner{live.processRunner},
                                      live.fs);
}

// Keeps the plan's order, so comparing the result also checks the order of the actions.
std::vector<std::string> ids(const std::vector<SetupAction>& actions) {
    std::vector<std::string> result;
    for (const auto& action : actions)
        result.push_back(action.id);
    return result;
}

// The actions of the stage of `domainID` in the edition in force's plan for this Mac.
std::vector<std::string> plannedActions(const std::string& domainID,
                                        const SetupSession& session = {}) {
    // Probes the Mac again on each call, so a call after an install sees what the install changed.
    const auto& live = AppServices::live();
    // Takes the edition in force at the time of the call. A test for a particular edition must
    // therefore hold its EditionInForce before calling this.
    const ProductConfig config = ProductConfig::current();
    const auto bundle = config.prober->probe(ShellRunner{live.processRunner}, live.fs);
    const auto plan =
        config.spineProvider->workflow(std::nullopt, test::liveSystemProfile(), bundle, session);
    if (plan)
        for (const auto& step : plan->steps)
            if (step.stage->domainID() == domainID)
                return ids(step.stage->actions());
    // A missing stage is recorded as a failure. Without that, the empty list returned next would
    // satisfy the tests that expect a stage with nothing left to do.
    ADD_FAILURE() << "no stage " << domainID;
    return {};
}

// ---- Homebrew's final check -------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(HomebrewCheckOnDeveloperMac, "developer-mac");
TEST(HomebrewCheckOnDeveloperMac, PassesWithTheVersion) {
    const auto result = verifyHomebrew();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    EXPECT_EQ(result.verifiedItems,
              std::vector<std::string>{"Homebrew installed \u2014 version 4.4.15"});
    // Empty details mean that no check was left undetermined, unlike in the next test.
    EXPECT_TRUE(result.details.empty());
}

TEST(HomebrewCheckOnDeveloperMac, AHangingCheckIsStoppedAndLeftUndetermined) {
    test::writeTextFile("/var/simmac/brew-controls", "doctor hangs\n");
    const auto started = std::chrono::steady_clock::now();
    const auto result = verifyHomebrew(1.0);
    // Leaves ample room above the limit of 1.0 for a slow machine, while still failing if the
    // check waits for the hanging command.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A check that gave no answer does not count as a failed one: the result passes, and the
    // details name what could not be determined.
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.details.at("undetermined_checks"), "homebrew_access");
    // Gives the stopping of the hung process time to finish before the test ends: up to 1000 waits
    // of 5 ms, about 5 seconds. It leaves the loop as soon as the count is 0, and a count still
    // above 0 afterwards fails nothing.
    for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(HomebrewCheckOnDeveloperMac, HostileFixLinesAreNeverShown) {
    test::writeTextFile("/var/simmac/brew-controls", "doctor hostile\n");
    const auto result = verifyHomebrew();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"homebrew_not_writable"});
    EXPECT_EQ(result.messageLines, std::vector<std::string>{kOneCommandLead});
    ASSERT_TRUE(result.errorText);
    EXPECT_THAT(*result.errorText, HasSubstr("curl"))
        << "the excerpt still shows what Homebrew printed";
}

QRVN_SIMMAC_SCENARIO(HomebrewCheckOfAnotherAccount, "homebrew-other-owner");
TEST(HomebrewCheckOfAnotherAccount, BlocksWithTheCommandsThatGiveTheFoldersBack) {
    const auto result = verifyHomebrew();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"homebrew_not_writable"});
    // Stops the test before the indexing below if lines are missing. The three are the lead and
    // two commands, which is why the lead for several commands is expected.
    ASSERT_EQ(result.messageLines.size(), 3u);
    EXPECT_EQ(result.messageLines[0], kSeveralCommandsLead);
    // Only the start is compared, so the folders listed after the first may vary.
    EXPECT_THAT(result.messageLines[1], StartsWith("sudo chown -R $(whoami) /opt/homebrew/"));
    EXPECT_THAT(result.messageLines[2], StartsWith("chmod u+w /opt/homebrew/"));
    ASSERT_TRUE(result.errorText);
    EXPECT_THAT(*result.errorText, HasSubstr("chmod u+w /opt/homebrew/"));
}

// ---- Java's final check and plans -------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(JavaCheckWithJavaHome, "java-home-set");
TEST(JavaCheckWithJavaHome, PassesWithTheVersionLineAndJavaHome) {
    const auto result = verifyJava();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    // Expected twice: within the sentence shown to the person and, bare, in the details.
    const std::string home = "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home";
    EXPECT_EQ(result.verifiedItems,
              (std::vector<std::string>{"openjdk version \"21.0.5\" 2024-10-15 LTS",
                                        "JAVA_HOME set to " + home}));
    EXPECT_EQ(result.details.at("java_home"), home);

    // The verifier above is built directly and takes no edition from here. The plan does, so the
    // edition is put in force only now.
    const test::EditionInForce edition(ProductConfig::java());
    EXPECT_TRUE(plannedActions("java").empty()) << "nothing left to fix";
}

QRVN_SIMMAC_SCENARIO(JavaCheckWithoutJavaHome, "developer-mac");
// Java itself is found on this Mac, so java_home is the only failed check and both plans offer
// that one action instead of an install.
TEST(JavaCheckWithoutJavaHome, FailsOnJavaHomeAndBothStagesOfferToSetIt) {
    const auto result = verifyJava();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"java_home"});

    const test::EditionInForce edition(ProductConfig::java());
    EXPECT_EQ(plannedActions("java"), std::vector<std::string>{"java-home"});
    // This guess leads to the plan whose Java stage is "java-package", while a default session
    // leads to the one with "java". Asking for a stage that the plan lacks would fail in
    // plannedActions.
    SetupSession notADeveloper;
    notADeveloper.developerGuessAtLaunch = false;
    EXPECT_EQ(plannedActions("java-package", notADeveloper), std::vector<std::string>{"java-home"});
}

QRVN_SIMMAC_SCENARIO(JavaOnOldJDKOnly, "old-jdk");
TEST(JavaOnOldJDKOnly, OffersANewJDKAndNamesTheOldOne) {
    // Stays in force to the end of the test, since the plans and the shared copy used for the
    // summary title both come from the current edition.
    const test::EditionInForce edition(ProductConfig::java());
    EXPECT_EQ(plannedActions("java"), std::vector<std::string>{"brew:temurin"});
    // The same old JDK leads to a different remedy for each audience: the Homebrew package by
    // default, and the installer package for someone not taken for a developer.
    SetupSession notADeveloper;
    notADeveloper.developerGuessAtLaunch = false;
    EXPECT_EQ(plannedActions("java-package", notADeveloper),
              std::vector<std::string>{"pkg:latest"});
    const auto profile = test::liveSystemProfile();
    EXPECT_EQ(QrvnJavaSpineCopy().summaryRowTitle(
                  "java", javaDiagnosis(profile, ProductConfig::current().sharedDomainCopy)),
              "Java: installed, but an old version");
}

QRVN_SIMMAC_SCENARIO(JavaUnderVarnock, "varnock-jdk");
TEST(JavaUnderVarnock, NoJavaRemedyAndTheCheckPassesWithoutJavaHome) {
    const test::EditionInForce edition(ProductConfig::java());
    const auto profile = test::liveSystemProfile();
    // The empty plan below has to be due to Varnock, so the test stops if the profile does not
    // report it.
    ASSERT_TRUE(profile.hasVarnock());
    EXPECT_TRUE(plannedActions("java").empty());

    const auto result = verifyJava();
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.verifiedItems,
              std::vector<std::string>{"openjdk version \"21.0.5\" 2024-10-15 LTS"});
    // No java_home entry appears, yet the check passes. Without Varnock, a missing JAVA_HOME fails
    // it, as JavaCheckWithoutJavaHome shows.
    EXPECT_TRUE(result.details.empty());
}

// ---- a Homebrew-edition run on a new Mac ------------------------------------------------------

QRVN_SIMMAC_SCENARIO(HomebrewEditionOnNewMac, "new-mac");
TEST(HomebrewEditionOnNewMac, InstallsTheToolsAndHomebrewAndVerifies) {
    test::SimulatedInternet internet;
    // Must come before `config`, which is taken from the edition in force and supplies the
    // verifier and the reason for privileged actions.
    const test::EditionInForce edition(ProductConfig::brew());
    const ProductConfig config = ProductConfig::current();
    const auto& live = AppServices::live();

    // Both stages must have something to do at first. Otherwise the empty plans after the run
    // would prove nothing.
    ASSERT_EQ(plannedActions("clt"), std::vector<std::string>{"clt"});
    ASSERT_EQ(plannedActions("homebrew"), std::vector<std::string>{"homebrew"});
    // Likewise, the check has to fail before the run for its pass at the end to be the run's
    // doing.
    EXPECT_FALSE(
        config.verifier->verify(test::liveSystemProfile(), ShellRunner{live.processRunner}, live.fs)
            .passed);

    SetupRemediationRunner runner;
    runner.process = live.processRunner;
    runner.fs = live.fs;
    runner.http = live.http;
    // Runs the tools first and Homebrew second, each read to its end before the next starts. A run
    // without events stops the test, so `back()` is never called on an empty list.
    for (const auto& remedy :
         {SetupRemediation::installCommandLineTools(), SetupRemediation::installHomebrew()}) {
        // The reason is dereferenced without a check, so the Homebrew edition's policy has to
        // provide one.
        auto stream = runner.run(remedy, *config.spinePolicy.privilegedActionReason);
        const auto events = test::readAll(stream, std::chrono::seconds(120));
        ASSERT_FALSE(events.empty()) << remedy.id();
        EXPECT_EQ(events.back(), SetupRemediationRunner::Event::completed(0)) << remedy.id();
    }

    // These calls probe the Mac again, so they show that the installs are detected and not merely
    // that the runs reported success.
    EXPECT_TRUE(plannedActions("clt").empty());
    EXPECT_TRUE(plannedActions("homebrew").empty());
    const auto result = config.verifier->verify(test::liveSystemProfile(),
                                                ShellRunner{live.processRunner}, live.fs);
    EXPECT_TRUE(result.passed) << result.rawOutput;
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    EXPECT_EQ(result.verifiedItems,
              std::vector<std::string>{"Homebrew installed \u2014 version 4.4.15"});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
