// Administrator rights through the password dialog, on a simulated Mac whose osascript and
// sudo behave as the real ones do for the engine.

#include "SimMac.h"

#include "fakes/EditionInForce.h"
#include "model/ProductConfig.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "services/PrivilegedExecutor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

// Each test prepares a privileged setup, runs a bash script with sudo in it under that setup's
// environment, and reads two records: the setup's own prompts file, with a word for each dialog
// asked or canceled, and the simulated Mac's log of the dialogs shown. Answers for the dialogs are
// written before the script runs. cleanup() comes last, because it deletes the folder that holds
// the prompts file.
class PrivilegedRun : public ::testing::Test {
protected:
    const test::EditionInForce edition_{test::appsEditionNamed("Quorvane")};
    // Lays the setup's variables over the current environment, so they win where both have a key
    // and the rest, such as PATH, stays. Without them sudo would not know which password helper to
    // use.
    ProcessResult runAsAdministrator(const PrivilegedExecutor::PrivilegedSetup& setup,
                                     const std::string& script) {
        auto env = currentEnvironment();
        for (const auto& [key, value] : setup.environment)
            env[key] = value;
        return LiveProcessRunner().run("/bin/bash", {"-c", script}, env);
    }
    PrivilegedExecutor executor_{std::make_shared<LiveFileSystem>()};
};

TEST_F(PrivilegedRun, AnAnsweredDialogRunsTheCommandAsRoot) {
    auto setup = executor_.prepare("Quorvane needs your password to install the tools.");
    const auto result = runAsAdministrator(setup, "sudo id -u");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "0\n");
    EXPECT_EQ(test::readTextFile(setup.promptsPath), "asked\n");
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              "Quorvane\tQuorvane needs your password to install the tools.\n");
    // Worked out before cleanup(), while the setup is still whole. The marker checked below lies
    // one level above this folder, so cleaning up has to reach beyond the folder itself.
    const auto folder = fs::path(setup.promptsPath).parent_path();
    setup.cleanup();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(folder.parent_path() / PrivilegedExecutor::markerName));
}

TEST_F(PrivilegedRun, ACanceledDialogIsCountedAndNothingRuns) {
    test::writeTextFile("/var/simmac/dialog-answers", "cancel\n");
    auto setup = executor_.prepare("Enter your password.");
    const auto result = runAsAdministrator(setup, "sudo touch /var/root-was-here");
    EXPECT_NE(result.exitCode, 0);
    // A canceled dialog is recorded twice, once when asked and once when canceled, and sudo does
    // not ask again.
    EXPECT_EQ(test::readTextFile(setup.promptsPath), "asked\ncanceled\n");
    EXPECT_FALSE(fs::exists("/var/root-was-here"));
    setup.cleanup();
}

TEST_F(PrivilegedRun, AWrongPasswordShowsTheRetrySentenceOnTheNextDialog) {
    // One line for each dialog, used in order: the first password is refused, the second accepted.
    test::writeTextFile("/var/simmac/dialog-answers", "wrong\npassword\n");
    auto setup = executor_.prepare("Enter your password.");
    EXPECT_EQ(runAsAdministrator(setup, "sudo true").exitCode, 0);
    EXPECT_EQ(test::readTextFile(setup.promptsPath), "asked\nasked\n");
    // The log writes a line break inside a prompt as a backslash and an n, so each dialog keeps to
    // one line. The retry sentence goes before the prompt, which is repeated in full.
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              std::string("Quorvane\tEnter your password.\n") + "Quorvane\t" +
                  PrivilegedExecutor::retrySentence + "\\n\\nEnter your password.\n");
    setup.cleanup();
}

TEST_F(PrivilegedRun, APromptIsShownLiterallyAndRunsNothing) {
    const auto x = test::homeFolder() / "injected-x", y = test::homeFolder() / "injected-y";
    // The text itself contains backslashes before the quotation marks around "you", so lost or
    // doubled escapes show up in the log as well as expanded commands.
    const std::string prompt = "Install $(touch " + x.string() + ") and `touch " + y.string() +
                               "` for \\\"you\\\" ${HOME}";
    auto setup = executor_.prepare(prompt);
    EXPECT_EQ(runAsAdministrator(setup, "sudo true").exitCode, 0);
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"), "Quorvane\t" + prompt + "\n");
    EXPECT_FALSE(fs::exists(x));
    EXPECT_FALSE(fs::exists(y));
    setup.cleanup();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
