// The whole machine profile, taken by the live services inside simulated Macs.

#include "SimMac.h"

#include "probing/SystemProfiler.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The first argument repeats the suite name of the test below, which ties that suite to the Mac it
// is to run in. Renaming one means renaming the other.
QRVN_SIMMAC_SCENARIO(ProfileOfNewMac, "new-mac");
TEST(ProfileOfNewMac, AppleSiliconAdministratorWithNothingInstalled) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.architecture, Architecture::appleSilicon);
    // The extra parentheses keep the commas of the braced version from being taken as separate
    // macro arguments.
    EXPECT_EQ(p.macosVersion, (OperatingSystemVersion{15, 3, 1}));
    EXPECT_FALSE(p.isMacOSTooOld());
    EXPECT_EQ(p.shell, Shell::zsh());
    EXPECT_EQ(p.loginShellPath, "/bin/zsh");
    EXPECT_TRUE(p.isAdministrator);
    // Absent and damaged tools are different answers. The damaged Mac further down must give the
    // other one.
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::absent);
    // These optionals must be empty: a tool that was not found is reported as no value, not as an
    // empty path.
    EXPECT_FALSE(p.homebrewPrefix);
    EXPECT_FALSE(p.homebrewApp);
    EXPECT_FALSE(p.miseExecutable);
    // This one answer sums up tool findings: false on this empty Mac, true on the developer's Mac
    // at the end of the file.
    EXPECT_FALSE(p.hasDeveloperTooling());
    EXPECT_TRUE(p.javaState.installedJDKs.empty());
    EXPECT_FALSE(p.aiTooling.claudeCodeCLI);
}

QRVN_SIMMAC_SCENARIO(ProfileOfIntelMac, "intel-mac");
TEST(ProfileOfIntelMac, IsIntel) {
    EXPECT_EQ(test::liveSystemProfile().architecture, Architecture::intel);
}

QRVN_SIMMAC_SCENARIO(ProfileOfOldMac, "macos-14");
TEST(ProfileOfOldMac, IsTooOld) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.macosVersion.majorVersion, 14);
    // Together with the new Mac this brackets the limit: 15.3.1 is accepted and 14 is not.
    EXPECT_TRUE(p.isMacOSTooOld());
}

QRVN_SIMMAC_SCENARIO(ProfileOfStandardAccount, "standard-account");
TEST(ProfileOfStandardAccount, IsNoAdministrator) {
    EXPECT_FALSE(test::liveSystemProfile().isAdministrator);
}

QRVN_SIMMAC_SCENARIO(ProfileOfDamagedTools, "damaged-tools");
TEST(ProfileOfDamagedTools, ReportsDamagedTools) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::damaged);
    // The damage is reported twice, by the computed health and by a field of its own, and the two
    // have to agree.
    EXPECT_TRUE(p.commandLineToolsDamaged);
}

QRVN_SIMMAC_SCENARIO(ProfileOfBashShell, "bash-shell");
TEST(ProfileOfBashShell, ReadsTheAccountsLoginShell) {
    const auto p = test::liveSystemProfile();
    // The shell's kind and its path are separate values, and both must follow the account: bash
    // with /bin/bash here, zsh with /bin/zsh on the new Mac.
    EXPECT_EQ(p.shell, Shell::bash());
    EXPECT_EQ(p.loginShellPath, "/bin/bash");
}

QRVN_SIMMAC_SCENARIO(ProfileOfDeveloperMac, "developer-mac");
TEST(ProfileOfDeveloperMac, FindsToolsHomebrewJDKsAndApps) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::healthy);
    EXPECT_EQ(p.xcodeCommandLineToolsPath,
              std::filesystem::path("/Library/Developer/CommandLineTools"));
    // Despite its name, `homebrewPrefix` holds the path of the brew program itself and not the
    // folder above it.
    EXPECT_EQ(p.homebrewPrefix, std::filesystem::path("/opt/homebrew/bin/brew"));
    // Calling `front()` on an empty vector is undefined, so the test has to stop here if no JDK
    // was found.
    ASSERT_FALSE(p.javaState.installedJDKs.empty());
    EXPECT_EQ(p.javaState.installedJDKs.front().version, "21.0.5");
    EXPECT_EQ(p.javaState.installedJDKs.front().vendor, "Eclipse Adoptium");
    EXPECT_TRUE(p.aiTooling.zed);
    // Warp is recorded in two places, here among the AI tools and below among the terminals, so
    // one installed app must set both flags.
    EXPECT_TRUE(p.aiTooling.warpApp);
    EXPECT_TRUE(p.terminals.iterm);
    EXPECT_TRUE(p.terminals.warp);
    EXPECT_TRUE(p.aiTooling.claudeCodeCLI);
    // The whole list is compared, so a second location or the same one listed twice would fail.
    EXPECT_EQ(p.aiTooling.claudeCliLocations,
              std::vector<std::string>{"/Users/dana/.local/bin/claude"});
    // The program sits in a folder under the home folder. It still does not count as off the path,
    // because that list is for copies the login shell cannot find.
    EXPECT_TRUE(p.aiTooling.claudeCliOffPathLocations.empty()) << "the login shell finds it";
    EXPECT_TRUE(p.hasDeveloperTooling());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
