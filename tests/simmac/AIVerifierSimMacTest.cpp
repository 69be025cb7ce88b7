// The AI edition's verifier, run by the live services inside simulated Macs with one assistant
// each, and on a Mac with none.

#include "SimMac.h"

#include "editions/ai/AISetupVerifier.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Reads the profile afresh on each call and hands the verifier the live runner and file system, so
// the result reflects the simulated Mac as it is at that moment.
SetupVerificationResult liveVerification() {
    const auto& services = AppServices::live();
    return AISetupVerifier{}.verify(test::liveSystemProfile(), ShellRunner{services.processRunner},
                                    services.fs);
}

QRVN_SIMMAC_SCENARIO(AIVerifierOnCodexOnlyMac, "codex-only");
TEST(AIVerifierOnCodexOnlyMac, PassesOnHomebrewsCodexCommandAlone) {
    // Checks the scenario itself first: if the command were not there, the failure would point at
    // the Mac's set-up and not at the verifier.
    ASSERT_TRUE(std::filesystem::exists("/opt/homebrew/bin/codex"));
    const auto result = liveVerification();
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.verifiedItems, std::vector<std::string>{"Codex installed"});
    EXPECT_EQ(result.rawOutput, "Codex installed");
    EXPECT_EQ(result.engineOutcome, "likely_resolved");
    // Codex alone is enough to pass, and the details still say which of the other assistants are
    // absent.
    EXPECT_EQ(result.details.at("chatgpt_present"), "false");
    EXPECT_EQ(result.details.at("desktop_present"), "false");
}

QRVN_SIMMAC_SCENARIO(AIVerifierOnMacWithClaudeInUserApps, "claude-user-apps");
TEST(AIVerifierOnMacWithClaudeInUserApps, CountsTheAppInTheHomeFolder) {
    // With no copy in /Applications, a pass can only come from the app in the home folder.
    ASSERT_FALSE(std::filesystem::exists("/Applications/Claude.app"));
    ASSERT_TRUE(std::filesystem::exists(test::homeFolder() / "Applications/Claude.app"));
    const auto result = liveVerification();
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.verifiedItems, std::vector<std::string>{"Claude Desktop installed"});
    EXPECT_EQ(result.details.at("desktop_present"), "true");
    EXPECT_EQ(result.details.at("chatgpt_present"), "false");
    // The system profile is worked out apart from the verifier's result, so this catches the two
    // drifting apart on where they look.
    EXPECT_TRUE(test::liveSystemProfile().aiTooling.claudeCodeDesktop)
        << "the profile agrees with the verifier";
}

QRVN_SIMMAC_SCENARIO(AIVerifierOnNewMac, "new-mac");
TEST(AIVerifierOnNewMac, FailsWithoutAnyAssistant) {
    const auto result = liveVerification();
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.engineOutcome, "blocked");
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"ai_assistant"});
    // The raw output is the verified item's text when one assistant is found, and empty when there
    // is none.
    EXPECT_EQ(result.rawOutput, "");
    EXPECT_TRUE(result.verifiedItems.empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
