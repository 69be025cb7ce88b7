// The foundation prober and the Claude probes, run by the live services inside simulated Macs.

#include "SimMac.h"

#include "probing/ClaudeProbes.h"
#include "probing/FoundationProber.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Gathers what the prober learns about Homebrew, Git and GitHub through a shell runner on the live
// process runner, and from the live file system. The tests compare this bundle and the Claude one
// on a Mac with nothing installed and on one that is fully set up. Both have the same type, but
// the primary tool differs: brew in this one, claude in the other.
SetupProbeBundle foundationBundle() {
    const auto& services = AppServices::live();
    return FoundationProber().probe(ShellRunner{services.processRunner}, services.fs);
}

SetupProbeBundle claudeBundle() {
    const auto& services = AppServices::live();
    return ClaudeProbes{ShellRunner{services.processRunner}, services.fs}.run();
}

QRVN_SIMMAC_SCENARIO(ProbersOnNewMac, "new-mac");
TEST(ProbersOnNewMac, FindNothingInstalled) {
    const auto foundation = foundationBundle();
    EXPECT_TRUE(foundation.pathVisiblePrimaryTools.empty());
    EXPECT_TRUE(foundation.installedPrimaryToolLocations.empty());
    // 127 is the shell's exit code for a command it cannot find.
    EXPECT_EQ(foundation.versionExitCode, 127) << "the login shell finds no brew";
    EXPECT_FALSE(foundation.ghPresent);
    EXPECT_FALSE(foundation.gitIdentitySet);
    EXPECT_FALSE(foundation.ghAuthed);
    EXPECT_FALSE(foundation.shellConfigured);
    // The Homebrew details are filled in even without Homebrew; their fields say that it is
    // missing. The assertion guards the dereferences that follow.
    ASSERT_TRUE(foundation.homebrew);
    EXPECT_TRUE(foundation.homebrew->locationsOnDisk.empty());
    EXPECT_FALSE(foundation.homebrew->resolvesOnPath);

    const auto claude = claudeBundle();
    EXPECT_TRUE(claude.pathVisiblePrimaryTools.empty());
    EXPECT_TRUE(claude.installedPrimaryToolLocations.empty());
    EXPECT_FALSE(claude.companionToolPresent);
    EXPECT_FALSE(claude.ghPresent);
}

QRVN_SIMMAC_SCENARIO(ProbersOnDeveloperMac, "developer-mac");
TEST(ProbersOnDeveloperMac, FindHomebrewGitGitHubAndClaude) {
    const auto foundation = foundationBundle();
    // What the login shell finds on PATH and what lies on the disk are two separate lists. They
    // agree here, but a Homebrew that is installed and off PATH would be in the second only.
    EXPECT_EQ(foundation.pathVisiblePrimaryTools,
              std::vector<std::string>{"/opt/homebrew/bin/brew"});
    EXPECT_EQ(foundation.installedPrimaryToolLocations,
              std::vector<std::string>{"/opt/homebrew/bin/brew"});
    ASSERT_TRUE(foundation.versionOutput);
    // Looks for the version within the output, which may hold more text around it.
    EXPECT_NE(foundation.versionOutput->find("Homebrew 4.4.15"), std::string::npos);
    EXPECT_EQ(foundation.versionExitCode, 0);
    EXPECT_TRUE(foundation.ghPresent);
    EXPECT_TRUE(foundation.gitIdentitySet);
    EXPECT_FALSE(foundation.ghAuthed) << "offline, gh cannot confirm its token";
    ASSERT_TRUE(foundation.homebrew);
    // Again two separate facts: the shell finds brew, and ~/.zprofile has the line that sets it
    // up.
    EXPECT_TRUE(foundation.homebrew->resolvesOnPath);
    EXPECT_TRUE(foundation.homebrew->zprofileHasShellenvLine);

    const auto claude = claudeBundle();
    // The claude command lies in the user's own folder, outside Homebrew, and is still found
    // through PATH.
    EXPECT_EQ(claude.pathVisiblePrimaryTools,
              std::vector<std::string>{"/Users/dana/.local/bin/claude"});
    ASSERT_TRUE(claude.versionOutput);
    EXPECT_NE(claude.versionOutput->find("1.0.51"), std::string::npos);
    EXPECT_TRUE(claude.companionToolPresent) << "codex is installed";
    EXPECT_TRUE(claude.gitIdentitySet);
    EXPECT_FALSE(claude.ghAuthed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
