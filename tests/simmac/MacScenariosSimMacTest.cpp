// What the programs of the simulated Mac answer in each scenario, as the engine's live process
// runner and login shell see them.

#include "SimMac.h"

#include "services/LiveAccountRecord.h"
#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qrvn {
namespace QRVN_UNITY_ID {

struct ProgramCase {
    std::string program;
    std::vector<std::string> arguments;
    ProcessResult expected;
};

void expectAnswers(const std::vector<ProgramCase>& cases) {
    LiveProcessRunner process;
    for (const auto& c : cases)
        EXPECT_EQ(process.run(c.program, c.arguments), c.expected)
            << c.program << " " << (c.arguments.empty() ? "" : c.arguments.front());
}

// A shell answer has text and a status but no separate standard error, so several commands below
// add 2>&1 to bring that text in.
struct ShellCase {
    std::string command;
    ShellRunner::Output expected;
};

void expectShellAnswers(const std::vector<ShellCase>& cases) {
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    for (const auto& c : cases)
        EXPECT_EQ(shell.run(c.command), c.expected) << c.command;
}

QRVN_SIMMAC_SCENARIO(IntelMac, "intel-mac");
TEST(IntelMac, KernelHasNoAppleSiliconName) {
    // -i turns an unknown name into an empty line and status 0, where plain -n gives status 1 and
    // an error, so code that asks with -in has to read the text. uname also has two names for an
    // Intel processor: x86_64 with -m, i386 with -p.
    expectAnswers({
        {"/usr/sbin/sysctl", {"-in", "hw.optional.arm64"}, {0, "\n", ""}},
        {"/usr/sbin/sysctl",
         {"-n", "hw.optional.arm64"},
         {1, "", "sysctl: unknown oid 'hw.optional.arm64'\n"}},
        {"/usr/bin/uname", {"-m"}, {0, "x86_64\n", ""}},
        {"/usr/bin/uname", {"-sp"}, {0, "Darwin i386\n", ""}},
    });
}

QRVN_SIMMAC_SCENARIO(MacOS14, "macos-14");
TEST(MacOS14, SystemVersionIsFourteen) {
    // uname gives the kernel's version, not the system's: macOS 14.7.2 runs Darwin 23.7.0.
    expectAnswers({
        {"/usr/bin/sw_vers",
         {},
         {0, "ProductName:\t\tmacOS\nProductVersion:\t\t14.7.2\nBuildVersion:\t\t23H311\n", ""}},
        {"/usr/bin/uname", {"-r"}, {0, "23.7.0\n", ""}},
    });
}

QRVN_SIMMAC_SCENARIO(StandardAccount, "standard-account");
TEST(StandardAccount, IsNoAdministrator) {
    // The answer is in the status as well as the text: 67 for no, 0 for yes. The staff case shows
    // that sam is a known account, so the 67 is about the admin group and not a missing user.
    expectAnswers({
        {"/usr/sbin/dseditgroup",
         {"-o", "checkmember", "-m", "sam", "admin"},
         {67, "no sam is NOT a member of admin\n", ""}},
        {"/usr/sbin/dseditgroup",
         {"-o", "checkmember", "-m", "sam", "staff"},
         {0, "yes sam is a member of staff\n", ""}},
    });
}

QRVN_SIMMAC_SCENARIO(BashShellAccount, "bash-shell");
TEST(BashShellAccount, LogsInToBashWhileTheEngineStillRunsZsh) {
    EXPECT_EQ(LiveAccountRecord().currentAccount(), (AccountRecord{"alex", "/bin/bash"}));
    EXPECT_STREQ(std::getenv("SHELL"), "/bin/bash");
    EXPECT_NE(test::readTextFile(test::homeFolder() / ".bash_profile")
                  .find("BASH_SILENCE_DEPRECATION_WARNING"),
              std::string::npos);
    // $0 is the shell's own name, so this shows ShellRunner starting zsh even with SHELL set to
    // bash.
    expectShellAnswers({{"echo $0", {"/bin/zsh\n", 0}}});
}

QRVN_SIMMAC_SCENARIO(DeveloperMac, "developer-mac");
TEST(DeveloperMac, ToolsAndHomebrewAnswerInTheLoginShell) {
    // PATH order decides several cases: ~/.local/bin comes first, then Homebrew, then the system,
    // which is why python3 is found in /opt/homebrew/bin before /usr/bin. There is no plain
    // python, so which prints nothing and gives 1. uv finds its own Python 3.12.8 under
    // ~/.local/share with downloads turned off.
    expectShellAnswers({
        {"brew --version", {"Homebrew 4.4.15\n", 0}},
        {"/usr/bin/which python3", {"/opt/homebrew/bin/python3\n", 0}},
        {"/usr/bin/which python", {"", 1}},
        {"printf '%s|%s\\n' \"$HOMEBREW_PREFIX\" \"$PATH\"",
         {"/opt/homebrew|/Users/dana/.local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/"
          "bin:"
          "/usr/bin:/bin:/usr/sbin:/sbin\n",
          0}},
        {"git config --global --get user.name", {"Dana Developer\n", 0}},
        {"gh auth status >/dev/null 2>&1", {"", 1}}, // GitHub cannot be reached to confirm it
        {"claude --version 2>&1", {"1.0.51 (Claude Code)\n", 0}},
        {"codex --version 2>&1", {"codex-cli 0.39.0\n", 0}},
        {"uv --version 2>&1", {"uv 0.8.17\n", 0}},
        {"uv run --no-project --managed-python --no-python-downloads python -c 'import sys; "
         "print(sys.version.split()[0]); print(sys.executable)' 2>&1",
         {"3.12.8\n/Users/dana/.local/share/uv/python/cpython-3.12.8-macos-aarch64-none/bin/"
          "python3\n",
          0}},
        {"test -e /etc/paths.d/homebrew", {"", 1}}, // the installer writes none
        // Nothing to add while Homebrew's folders lead PATH.
        {"PATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin brew shellenv", {"", 0}},
    });
}

TEST(DeveloperMac, DeveloperToolsAndJavaAnswerDirectly) {
    // java_home -V splits its answer: the list of JDKs goes to standard error and the chosen home
    // folder to standard output, so a caller that wants the list has to read standard error.
    expectAnswers({
        {"/usr/bin/xcode-select", {"-p"}, {0, "/Library/Developer/CommandLineTools\n", ""}},
        {"/usr/bin/xcrun",
         {"--find", "clang"},
         {0, "/Library/Developer/CommandLineTools/usr/bin/clang\n", ""}},
        {"/usr/bin/which", {"java"}, {0, "/usr/bin/java\n", ""}},
        {"/usr/libexec/java_home",
         {"-V"},
         {0, "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home\n",
          "Matching Java Virtual Machines (1):\n    21.0.5 (arm64) \"Eclipse Adoptium\" - "
          "\"OpenJDK "
          "21.0.5\" /Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home\n"}},
    });
    // The release file calls the processor aarch64, where java_home's list above says arm64; a
    // comparison of the two has to treat them as the same.
    EXPECT_EQ(test::readTextFile(
                  "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home/release"),
              "IMPLEMENTOR=\"Eclipse "
              "Adoptium\"\nJAVA_VERSION=\"21.0.5\"\nOS_ARCH=\"aarch64\"\nOS_NAME=\"Darwin\"\n");
}

QRVN_SIMMAC_SCENARIO(IntelHomebrew, "intel-homebrew");
TEST(IntelHomebrew, BrewLivesInUsrLocalAndNeedsNoShellSetUp) {
    // The link is relative to its own folder: from /usr/local/bin, ../Homebrew/bin/brew is
    // /usr/local/Homebrew/bin/brew. HOMEBREW_PREFIX is empty, so printf leaves just a newline;
    // brew is still found because /usr/local/bin is on PATH already.
    expectShellAnswers({
        {"brew --prefix", {"/usr/local\n", 0}},
        {"/usr/bin/which -a brew", {"/usr/local/bin/brew\n", 0}},
        {"readlink /usr/local/bin/brew", {"../Homebrew/bin/brew\n", 0}},
        {"printf '%s\\n' \"$HOMEBREW_PREFIX\"", {"\n", 0}},
    });
}

QRVN_SIMMAC_SCENARIO(DamagedTools, "damaged-tools");
TEST(DamagedTools, CompilerLookupFailsWithoutALicenceHint) {
    // xcode-select still names the folder with status 0, so it can't reveal the damage; it takes
    // xcrun, which needs the tools inside the folder, to fail with 1.
    expectAnswers({
        {"/usr/bin/xcode-select", {"-p"}, {0, "/Library/Developer/CommandLineTools\n", ""}},
        {"/usr/bin/xcrun",
         {"--find", "clang"},
         {1, "",
          "xcrun: error: invalid active developer path (/Library/Developer/CommandLineTools), "
          "missing xcrun at: /Library/Developer/CommandLineTools/usr/bin/xcrun\n"}},
    });
}

QRVN_SIMMAC_SCENARIO(NewMacWithoutJava, "new-mac");
TEST(NewMacWithoutJava, JavaProgramsFailWithoutAJDK) {
    LiveProcessRunner process;
    const auto javaHome = process.run("/usr/libexec/java_home", {"-V"});
    EXPECT_EQ(javaHome.exitCode, 1);
    EXPECT_EQ(javaHome.standardOutput, "");
    EXPECT_NE(javaHome.standardError.find("Unable to find any JVMs"), std::string::npos);
    // /usr/bin/java is there even without Java, so finding the program proves nothing; running it
    // does.
    const auto java = process.run("/usr/bin/java", {"-version"});
    EXPECT_EQ(java.exitCode, 1);
    EXPECT_NE(java.standardError.find("Unable to locate a Java Runtime"), std::string::npos);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn

namespace qrvn {
namespace QRVN_UNITY_ID {

// Opens standard output in the three cases below, the failed one included, so its presence says
// nothing about the result.
const std::string kSoftwareUpdateHeading = "Software Update Tool\n\nFinding available software\n";

QRVN_SIMMAC_SCENARIO(PendingUpdates, "pending-updates");
TEST(PendingUpdates, SoftwareUpdateListsEachLabelAfterItsTime) {
    const auto started = std::chrono::steady_clock::now();
    // A label runs to the end of its line and can hold spaces, as in macOS Sequoia 15.3.2-24D81,
    // so it can't be cut at the first one. The details follow on the next line after a tab, and
    // Action: restart appears just for the system update, not for Safari.
    expectAnswers({{"/usr/sbin/softwareupdate",
                    {"-l"},
                    {0,
                     kSoftwareUpdateHeading +
                         "Software Update found the following new or updated software:\n"
                         "* Label: macOS Sequoia 15.3.2-24D81\n"
                         "\tTitle: macOS Sequoia 15.3.2, Version: 15.3.2, Size: 1553910KiB, "
                         "Recommended: YES, Action: restart, \n"
                         "* Label: Safari18.3.1SequoiaAuto-18.3.1\n"
                         "\tTitle: Safari, Version: 18.3.1, Size: 200560KiB, Recommended: YES, \n",
                     ""}}});
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

QRVN_SIMMAC_SCENARIO(UpdatesOffline, "updates-offline");
TEST(UpdatesOffline, SoftwareUpdateCannotReachItsServer) {
    // The heading still goes to standard output; the status 1 and the text on standard error mark
    // the failure.
    expectAnswers({{"/usr/sbin/softwareupdate",
                    {"-l"},
                    {1, kSoftwareUpdateHeading,
                     "Can’t connect to the Apple Software Update server, because you’re not "
                     "connected to the Internet.\n"}}});
}

QRVN_SIMMAC_SCENARIO(NewMacUpdates, "new-mac");
TEST(NewMacUpdates, SoftwareUpdateHasNothingNew) {
    // Having nothing to install is a success whose message goes to standard error, so text there
    // doesn't mean failure; the status separates this from the offline case.
    expectAnswers({{"/usr/sbin/softwareupdate",
                    {"-l"},
                    {0, kSoftwareUpdateHeading, "No new software available.\n"}}});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
