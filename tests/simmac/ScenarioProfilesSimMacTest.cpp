// The machine profile, the Homebrew evidence, the developer tools' health and the JDK list,
// taken by the live services inside the Macs that people really have.

#include "SimMac.h"

#include "probing/ClaudeProbes.h"
#include "probing/HomebrewEvidence.h"
#include "probing/PythonPathProbe.h"
#include "probing/SystemProfiler.h"
#include "services/AppServices.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Takes readings with the live probes in one simulated Mac after another and compares them with
// what that Mac should yield. The Homebrew tests share one helper that gathers the evidence afresh
// and checks it field by field. The others take the whole system profile, run a single probe, or
// start a tool directly to confirm that the simulated Mac really is in the state the probe
// reports. The tests write nothing themselves and share no state but the live services.
HomebrewEvidence homebrewEvidence() {
    const auto& services = AppServices::live();
    return HomebrewEvidence::gather(ShellRunner{services.processRunner}, services.fs);
}

// Returns the text as printed, final line break included, and drops the exit status. Commands
// whose error output matters add `2>&1` and are run without this helper, so that the status can be
// checked too.
std::string loginShell(const std::string& command) {
    return ShellRunner{std::make_shared<LiveProcessRunner>()}.run(command).text;
}

// Filled by position, so the order of the four flags matters: a swapped pair would still compile.
struct HomebrewCase {
    std::vector<std::string> onDisk;
    bool resolvesOnPath, leadsPath, pathsD, zprofileLine;
    HomebrewEvidence::PrefixVariable prefixVariable;
};

// Reports each differing field by itself and carries on, so one run shows everything that is off.
void expectHomebrew(const HomebrewCase& expected) {
    const auto evidence = homebrewEvidence();
    EXPECT_EQ(evidence.locationsOnDisk, expected.onDisk);
    EXPECT_EQ(evidence.resolvesOnPath, expected.resolvesOnPath);
    EXPECT_EQ(evidence.homebrewLeadsPath, expected.leadsPath);
    EXPECT_EQ(evidence.pathsDNamesPrefix, expected.pathsD);
    EXPECT_EQ(evidence.zprofileHasShellenvLine, expected.zprofileLine);
    EXPECT_EQ(evidence.prefixVariable, expected.prefixVariable);
    // Derived rather than listed per case: 127 is the shell's status for a command it can't find,
    // so a brew that isn't on the path has to give exactly that.
    EXPECT_EQ(evidence.versionExitCode, expected.resolvesOnPath ? 0 : 127);
}

const auto kUnset = HomebrewEvidence::PrefixVariable::unset();

// ---- Homebrew -----------------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(HomebrewOffPath, "homebrew-off-path");
TEST(HomebrewOffPath, IsOnDiskButNotOnPath) {
    expectHomebrew({{"/opt/homebrew/bin/brew"}, false, false, false, false, kUnset});
    // Despite its name, the field holds the path of the brew program and not the folder above it.
    EXPECT_EQ(test::liveSystemProfile().homebrewPrefix,
              std::filesystem::path("/opt/homebrew/bin/brew"));
}

QRVN_SIMMAC_SCENARIO(HomebrewPathsD, "homebrew-paths-d");
TEST(HomebrewPathsD, ReachesPathAfterTheSystemFoldersOnly) {
    // Resolving and leading are separate facts: brew is found, yet its folder doesn't come first.
    expectHomebrew({{"/opt/homebrew/bin/brew"}, true, false, true, false, kUnset});
    // Homebrew's folder stands last, after `/sbin`, so a tool that exists in both places is taken
    // from the system's folder.
    EXPECT_EQ(loginShell("echo $PATH"),
              "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin\n");
}

QRVN_SIMMAC_SCENARIO(IntelHomebrewOnAppleSilicon, "intel-homebrew-on-apple-silicon");
TEST(IntelHomebrewOnAppleSilicon, IsTheUsrLocalCopyOnAnAppleSiliconMac) {
    // Brew resolves from `/usr/local/bin`, but that doesn't count as Homebrew leading the path.
    expectHomebrew({{"/usr/local/bin/brew"}, true, false, false, false, kUnset});
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.architecture, Architecture::appleSilicon);
    EXPECT_EQ(p.homebrewPrefix, std::filesystem::path("/usr/local/bin/brew"));
}

QRVN_SIMMAC_SCENARIO(TwoHomebrews, "two-homebrews");
TEST(TwoHomebrews, BothAreFoundTheNativeOneFirst) {
    expectHomebrew({{"/opt/homebrew/bin/brew", "/usr/local/bin/brew"},
                    true,
                    true,
                    false,
                    true,
                    HomebrewEvidence::PrefixVariable::set("/opt/homebrew")});
    const auto& services = AppServices::live();
    // The order is part of the check: the copy under `/opt/homebrew` has to come before the one
    // under `/usr/local`.
    EXPECT_EQ(HomebrewEvidence::brewOnPath(*services.processRunner, *services.fs),
              (std::vector<std::string>{"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}));
}

QRVN_SIMMAC_SCENARIO(HomebrewOfAnotherAccount, "homebrew-other-owner");
TEST(HomebrewOfAnotherAccount, RunsButBelongsToSomeoneElse) {
    // Apart from the single location, these are the values of the Mac with two Homebrews. The
    // evidence alone doesn't show the foreign owner, so the folder is examined below.
    expectHomebrew({{"/opt/homebrew/bin/brew"},
                    true,
                    true,
                    false,
                    true,
                    HomebrewEvidence::PrefixVariable::set("/opt/homebrew")});
    struct stat st {};
    // The owner is read from `st` next, so a failed call has to stop the test here.
    ASSERT_EQ(::stat("/opt/homebrew/Cellar", &st), 0);
    EXPECT_EQ(st.st_uid, 502u);
    // The owner alone wouldn't settle it, as group rights could still allow writing; this asks for
    // this account's actual access.
    EXPECT_NE(::access("/opt/homebrew/Cellar", W_OK), 0);
}

QRVN_SIMMAC_SCENARIO(OtherToolsInUsrLocal, "usr-local-tools");
TEST(OtherToolsInUsrLocal, AreNoHomebrew) {
    // A filled `/usr/local/bin` must not be taken for Homebrew when there is no brew in it.
    expectHomebrew({{}, false, false, false, false, kUnset});
    const auto p = test::liveSystemProfile();
    EXPECT_FALSE(p.homebrewPrefix);
    EXPECT_TRUE(p.aiTooling.claudeCodeCLI);
    EXPECT_EQ(p.aiTooling.claudeCliLocations, std::vector<std::string>{"/usr/local/bin/claude"});
    const auto& services = AppServices::live();
    const auto python = PythonPathProbe{ShellRunner{services.processRunner}, services.fs}.probe();
    EXPECT_EQ(python.python3.resolvedPath, "/usr/local/bin/python3");
    // Finding `python3` must not lead the probe to claim a plain `python` as well.
    EXPECT_FALSE(python.python.resolvedPath);
    EXPECT_EQ(loginShell("docker --version; code --version"), "docker 27.4.0\ncode 1.96.2\n");
}

QRVN_SIMMAC_SCENARIO(PathOnlyInZshrc, "path-in-zshrc");
TEST(PathOnlyInZshrc, TheLoginShellDoesNotSeeHomebrew) {
    expectHomebrew({{"/opt/homebrew/bin/brew"}, false, false, false, false, kUnset});
    // Confirms that the line really is in `.zshrc`. Zsh reads that file for interactive shells
    // only, which is why the evidence above doesn't see Homebrew.
    EXPECT_NE(test::readTextFile(test::homeFolder() / ".zshrc").find("brew shellenv"),
              std::string::npos);
}

// ---- Apple's developer tools --------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(DeletedXcodeSelected, "deleted-xcode");
TEST(DeletedXcodeSelected, IsDamagedNotHealthy) {
    const auto p = test::liveSystemProfile();
    // The selected path is still reported although the folder is gone, so a path alone is no proof
    // of working tools.
    EXPECT_EQ(p.xcodeCommandLineToolsPath,
              std::filesystem::path("/Applications/Xcode.app/Contents/Developer"));
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::damaged);
    // A missing Xcode must show up as damage and not as a licence waiting for agreement.
    EXPECT_FALSE(p.xcodeLicenseNeedsAcceptance);
    // Runs git itself to show the state behind the verdict: status 1, nothing on standard output
    // and the message on standard error.
    const auto git = LiveProcessRunner().run("/usr/bin/git", {"--version"});
    EXPECT_EQ(git, (ProcessResult{1, "",
                                  "xcrun: error: invalid active developer path "
                                  "(/Applications/Xcode.app/Contents/Developer), missing xcrun at: "
                                  "/Applications/Xcode.app/Contents/Developer/usr/bin/xcrun\n"}));
}

QRVN_SIMMAC_SCENARIO(ToolsWithoutXcrun, "damaged-tools");
TEST(ToolsWithoutXcrun, EveryDeveloperToolFails) {
    const std::string missing = "xcrun: error: invalid active developer path "
                                "(/Library/Developer/CommandLineTools), missing xcrun at: "
                                "/Library/Developer/CommandLineTools/usr/bin/xcrun\n";
    LiveProcessRunner process;
    for (const char* tool : {"/usr/bin/git", "/usr/bin/python3", "/usr/bin/clang"})
        EXPECT_EQ(process.run(tool, {"--version"}), (ProcessResult{1, "", missing})) << tool;
    // Even xcrun called by its own path gives the same message, so the failure isn't tied to the
    // tools that go through it.
    EXPECT_EQ(process.run("/usr/bin/xcrun", {"--find", "clang"}), (ProcessResult{1, "", missing}));
}

QRVN_SIMMAC_SCENARIO(OutdatedXcodeLicence, "xcode-outdated-license");
TEST(OutdatedXcodeLicence, NeedsAcceptingAgain) {
    const auto p = test::liveSystemProfile();
    // Health and licence are judged apart: the tools count as healthy while the licence still has
    // to be accepted.
    EXPECT_EQ(p.commandLineToolsHealth(), CommandLineToolsHealth::healthy);
    EXPECT_TRUE(p.xcodeLicenseNeedsAcceptance);
    EXPECT_TRUE(p.xcodeLicenseRefusedByCheck);
    ASSERT_TRUE(p.xcodeLicenseEvidence);
    // The status of a check that refused, which agrees with the flag tested above.
    EXPECT_EQ(p.xcodeLicenseEvidence->checkExit, 69);
}

// ---- Python, GitHub -----------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(OldUv, "old-uv");
TEST(OldUv, RefusesTheManagedPythonOption) {
    EXPECT_EQ(loginShell("uv --version"), "uv 0.5.11\n");
    // The error output is merged in, because the message checked below would otherwise be missing
    // from the text.
    const auto run = ShellRunner{std::make_shared<LiveProcessRunner>()}.run(
        "uv run --no-project --managed-python --no-python-downloads python -V 2>&1");
    EXPECT_EQ(run.status, 2);
    // `rfind` from position 0 tests the beginning of the text, so whatever uv prints after that
    // first line doesn't matter.
    EXPECT_EQ(run.text.rfind("error: unexpected argument '--managed-python' found\n", 0), 0u)
        << run.text;
}

QRVN_SIMMAC_SCENARIO(GitHubThroughTheKeychainOffline, "gh-keychain-offline");
TEST(GitHubThroughTheKeychainOffline, SignedInButCannotBeConfirmed) {
    // Makes sure that no token lies in the file, so the sign-in can come from the keychain alone.
    EXPECT_EQ(test::readTextFile(test::homeFolder() / ".config/gh/hosts.yml").find("oauth_token"),
              std::string::npos);
    const auto& services = AppServices::live();
    const auto bundle = ClaudeProbes{ShellRunner{services.processRunner}, services.fs}.run();
    EXPECT_TRUE(bundle.ghPresent);
    EXPECT_TRUE(bundle.gitIdentitySet);
    // False here means not confirmed: the message checked below still names an account in the
    // keyring.
    EXPECT_FALSE(bundle.ghAuthed) << "gh auth status fails offline";
    const auto status = ShellRunner{services.processRunner}.run("gh auth status 2>&1");
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.text.find("X Failed to log in to github.com account alex (keyring)"),
              std::string::npos)
        << status.text;
}

QRVN_SIMMAC_SCENARIO(PyenvShims, "pyenv");
TEST(PyenvShims, LeadPythonInTheLoginShell) {
    const auto& services = AppServices::live();
    const auto python = PythonPathProbe{ShellRunner{services.processRunner}, services.fs}.probe();
    // The probe reports the shim that the path leads to, not the interpreter that pyenv picks
    // behind it.
    EXPECT_EQ(python.python3.resolvedPath, "/Users/alex/.pyenv/shims/python3");
    EXPECT_EQ(python.python.resolvedPath, "/Users/alex/.pyenv/shims/python");
    EXPECT_EQ(loginShell("python3 --version; pyenv version-name"), "Python 3.11.9\n3.11.9\n");
}

// ---- Java ---------------------------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(UnusualJDKs, "odd-jdks");
TEST(UnusualJDKs, BothAreListedWithTheirArchitecture) {
    const auto jdks = test::liveSystemProfile().javaState.installedJDKs;
    ASSERT_EQ(jdks.size(), 2u);
    // Keyed by version because the test doesn't rely on the list's order. Two entries with one
    // version would merge, so both the size and the two keys are asserted.
    std::map<std::string, JDKInfo> byVersion;
    for (const auto& jdk : jdks)
        byVersion[jdk.version] = jdk;
    // Has to come before the look-ups below, since `operator[]` would quietly add an empty entry
    // for a missing version.
    ASSERT_TRUE(byVersion.count("21.0.5") && byVersion.count("17.0.13"));
    EXPECT_EQ(byVersion["21.0.5"].architecture, "x86_64");
    EXPECT_EQ(
        byVersion["21.0.5"].path,
        std::filesystem::path("/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home"));
    EXPECT_EQ(byVersion["17.0.13"].vendor, "Azul Systems, Inc.");
    // This JDK has no `release` file, so the vendor checked above can't have been read from there.
    EXPECT_FALSE(std::filesystem::exists(byVersion["17.0.13"].path / "release"));
}

// ---- macOS versions, shells ---------------------------------------------------------------------

QRVN_SIMMAC_SCENARIO(MacOS26, "macos-26");
TEST(MacOS26, IsCurrentAndHasNoSystemRuby) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.macosVersion, (OperatingSystemVersion{26, 1, 0}));
    EXPECT_FALSE(p.isMacOSTooOld());
    // `uname -r` prints the Darwin version, which has its own numbering: 25.1.0 on macOS 26.1.
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/uname", {"-r"}).standardOutput, "25.1.0\n");
    EXPECT_FALSE(std::filesystem::exists("/usr/bin/ruby"));
}

QRVN_SIMMAC_SCENARIO(MacOS13, "macos-13");
TEST(MacOS13, IsAnOldIntelMac) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.architecture, Architecture::intel);
    EXPECT_EQ(p.macosVersion, (OperatingSystemVersion{13, 7, 2}));
    EXPECT_TRUE(p.isMacOSTooOld());
    // On an Intel Mac `arch` prints "i386" even though the system is 64-bit, so this text fits the
    // Intel profile above.
    EXPECT_EQ(LiveProcessRunner().run("/usr/bin/arch", {}).standardOutput, "i386\n");
    EXPECT_TRUE(std::filesystem::exists("/usr/bin/ruby"));
}

QRVN_SIMMAC_SCENARIO(FishNotInEtcShells, "fish-unlisted");
TEST(FishNotInEtcShells, IsStillTheLoginShell) {
    const auto p = test::liveSystemProfile();
    EXPECT_EQ(p.shell, Shell::fish());
    EXPECT_EQ(p.loginShellPath, "/opt/homebrew/bin/fish");
    // Confirms the premise: fish isn't listed, so the profile can't depend on this file to
    // recognise the shell.
    EXPECT_EQ(test::readTextFile("/etc/shells").find("fish"), std::string::npos);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
