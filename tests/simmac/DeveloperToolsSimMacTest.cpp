// Stand-ins keep their state in the simulated root, so that what one command does changes
// what the next one sees: the developer tools install through sudo and the password dialog,
// the Xcode licence, Homebrew packages.

#include "SimMac.h"

#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;

// A password program for sudo -A that asks through osascript, as the engine's does, and keeps
// its prompt count beside it.
class PasswordDialog {
public:
    // The folder name is fixed, so a later dialog on the same Mac uses the same folder, and
    // creating it again is no error.
    PasswordDialog() {
        folder_ = fs::path(std::getenv("TMPDIR")) / "bkw-priv-test";
        fs::create_directories(folder_);
        // The script remembers its parent process, which is the sudo that called it. The same
        // parent asking again means that the last password was refused, so the retry sentence is
        // added; a new sudo has another process number and gets the plain text. The heredoc is
        // unquoted so that bash fills in $retry before osascript reads the lines. The typed text
        // goes to standard output, where sudo reads the password. The status is saved at once
        // because the following test would overwrite it.
        test::writeTextFile(
            folder_ / "askpass.sh",
            "#!/bin/bash\n"
            "echo asked >> \"" +
                (folder_ / "prompts").string() +
                "\"\n"
                "retry=\"\"\n"
                "if [ \"$(cat \"" +
                (folder_ / "asked-by").string() +
                "\" 2>/dev/null)\" = \"$PPID\" ]; then "
                "retry=\"That password wasn't accepted.\"; fi\n"
                "echo \"$PPID\" > \"" +
                (folder_ / "asked-by").string() +
                "\"\n"
                "osascript <<EOF\n"
                "set dialogText to \"Enter your Mac password to install the \\\"tools\\\".\"\n"
                "if \"$retry\" is not \"\" then set dialogText to \"$retry\" & return & return & "
                "dialogText\n"
                "display dialog dialogText default answer \"\" with hidden answer with title "
                "\"Quorvane\"\n"
                "return text returned of result\n"
                "EOF\n"
                "status=$?\n"
                "if [ $status -ne 0 ]; then echo canceled >> \"" +
                (folder_ / "prompts").string() +
                "\"; fi\n"
                "exit $status");
        // sudo has to execute the script, and the owner alone gets access to it.
        fs::permissions(folder_ / "askpass.sh", fs::perms::owner_all);
    }

    // Works on a copy, so this process's own environment stays without a password program, and
    // just the commands given this copy can ask.
    Environment environment() const {
        auto env = currentEnvironment();
        env["SUDO_ASKPASS"] = (folder_ / "askpass.sh").string();
        return env;
    }
    // One "asked" line for each dialog, followed by "canceled" when it was dismissed.
    std::string prompts() const { return test::readTextFile(folder_ / "prompts"); }

private:
    fs::path folder_;
};

// One answer a line, used up in order: "wrong\npassword\n" refuses the first dialog and accepts
// the second.
void answerDialogs(const std::string& answers) {
    test::writeTextFile("/var/simmac/dialog-answers", answers);
}

// The members are made anew for each test, and with them the password script.
class DeveloperToolsInstall : public ::testing::Test {
protected:
    LiveProcessRunner process;
    PasswordDialog dialog;
    // Has to equal the label in Apple's simulated list letter for letter, as it is both searched
    // for there and passed to the install.
    const std::string label = "Command Line Tools for Xcode-16.2";
};

TEST_F(DeveloperToolsInstall, SoftwareUpdateThroughSudoMakesGitAppear) {
    const auto before = process.run("/usr/bin/git", {"--version"});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_NE(before.standardError.find("No developer tools were found"), std::string::npos);
    // The tools must not be listed yet, so that their appearance below can be put down to the
    // marker file touched in between.
    EXPECT_EQ(process.run("/usr/sbin/softwareupdate", {"-l"}).standardOutput.find(label),
              std::string::npos);

    ASSERT_EQ(process
                  .run("/usr/bin/touch",
                       {"/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress"})
                  .exitCode,
              0);
    // The complete label line is matched, including its end, so a longer label that merely begins
    // the same way would not pass.
    EXPECT_NE(process.run("/usr/sbin/softwareupdate", {"-l"})
                  .standardOutput.find("* Label: " + label + "\n"),
              std::string::npos);

    // One shell runs all three commands as root, so a single password is enough and && stops at
    // the first failure. The final id -u prints 0 only if both earlier steps succeeded, which is
    // why "Done." followed by 0 is expected in the output.
    const auto install = process.run(
        "/usr/bin/sudo",
        {"-A", "/bin/bash", "-c",
         "/usr/sbin/softwareupdate -i '" + label +
             "' --verbose && "
             "/usr/bin/xcode-select --switch /Library/Developer/CommandLineTools && id -u"},
        dialog.environment());
    EXPECT_EQ(install.exitCode, 0) << install.standardError;
    EXPECT_NE(install.standardOutput.find("Done.\n0\n"), std::string::npos)
        << install.standardOutput;
    EXPECT_EQ(dialog.prompts(), "asked\n");
    EXPECT_EQ(test::readTextFile("/var/simmac/dialogs.log"),
              "Quorvane\tEnter your Mac password to install the \"tools\".\n");

    EXPECT_EQ(process.run("/usr/bin/git", {"--version"}),
              (ProcessResult{0, "git version 2.39.5 (Apple Git-154)\n", ""}));
    EXPECT_EQ(process.run("/usr/bin/xcode-select", {"-p"}).standardOutput,
              "/Library/Developer/CommandLineTools\n");
    struct stat tools {};
    // Asked of the file system directly, because the owner is what shows that the install ran as
    // root.
    ASSERT_EQ(stat("/Library/Developer/CommandLineTools/usr/bin/clang", &tools), 0);
    EXPECT_EQ(tools.st_uid, 0u); // installed by root
}

// Three wrong answers give three dialogs but just two "Sorry, try again." lines, as the third
// refusal ends in the final message instead. A dismissed dialog is not a wrong password: sudo gets
// nothing and stops after the first one.
TEST_F(DeveloperToolsInstall, SudoAsksAgainAfterAWrongPasswordAndGivesUpAfterThree) {
    struct Case {
        std::string answers;
        int32_t status;
        std::string prompts, errors;
    } cases[] = {
        {"wrong\npassword\n", 0, "asked\nasked\n", "Sorry, try again.\n"},
        {"cancel\n", 1, "asked\ncanceled\n",
         "0:0: execution error: User canceled. (-128)\nsudo: no password was provided\n"
         "sudo: a password is required\n"},
        {"wrong\nwrong\nwrong\n", 1, "asked\nasked\nasked\n",
         "Sorry, try again.\nSorry, try again.\nsudo: 3 incorrect password attempts\n"},
    };
    for (const auto& c : cases) {
        // sudo remembers a right password for its parent (this process) until told to forget.
        ASSERT_EQ(process.run("/usr/bin/sudo", {"-k"}).exitCode, 0);
        answerDialogs(c.answers);
        // The script appends to this file, so the count would otherwise run on from the previous
        // case. On the first pass there may be nothing to remove, which is no error.
        fs::remove(fs::path(std::getenv("TMPDIR")) / "bkw-priv-test" / "prompts");
        const auto result =
            process.run("/usr/bin/sudo", {"-A", "/usr/bin/id", "-u"}, dialog.environment());
        // Compares status, output and errors at once. On success id prints 0, the root user; on
        // failure the empty output shows that the command did not run.
        EXPECT_EQ(result, (ProcessResult{c.status, c.status == 0 ? "0\n" : "", c.errors}))
            << c.answers;
        EXPECT_EQ(dialog.prompts(), c.prompts) << c.answers;
    }
    // The second dialog of one sudo run carries the retry sentence.
    EXPECT_NE(test::readTextFile("/var/simmac/dialogs.log")
                  .find("Quorvane\tThat password wasn't accepted.\\n\\nEnter your Mac password"),
              std::string::npos);
}

TEST(DeveloperToolsWithoutDialog, SudoNeedsAPasswordProgram) {
    LiveProcessRunner process;
    // The variable is taken out of the copy in case the surrounding environment sets it, since
    // this test is about its absence.
    auto environment = currentEnvironment();
    environment.erase("SUDO_ASKPASS");
    EXPECT_EQ(
        process.run("/usr/bin/sudo", {"-A", "/usr/bin/true"}, environment),
        (ProcessResult{1, "", "sudo: no askpass program specified, try setting SUDO_ASKPASS\n"}));
    EXPECT_EQ(process.run("/usr/bin/sudo", {"/usr/bin/true"}).exitCode, 1);
}

QRVN_SIMMAC_SCENARIO(StandardAccountSudo, "standard-account");
// The message is about the account and not the password, and there is no "try again": a right
// password does not help an account that may not use sudo. The empty output shows that id did not
// run.
TEST(StandardAccountSudo, RightPasswordButNotInTheSudoers) {
    LiveProcessRunner process;
    PasswordDialog dialog;
    EXPECT_EQ(process.run("/usr/bin/sudo", {"-A", "/usr/bin/id", "-u"}, dialog.environment()),
              (ProcessResult{
                  1, "", "sam is not in the sudoers file.  This incident will be reported.\n"}));
}

QRVN_SIMMAC_SCENARIO(XcodeLicence, "xcode-license");
TEST(XcodeLicence, AcceptingTheLicenceLetsTheToolsRun) {
    LiveProcessRunner process;
    PasswordDialog dialog;
    // A lambda, so that the same question can be put before and after the licence is accepted.
    const auto check = [&] {
        return process.run("/usr/bin/xcodebuild", {"-license", "check"}).exitCode;
    };
    // 69 is the status for a licence not yet accepted. xcrun has to fail with the same one,
    // because the licence blocks the tools and not just xcodebuild.
    EXPECT_EQ(check(), 69);
    const auto clang = process.run("/usr/bin/xcrun", {"--find", "clang"});
    EXPECT_EQ(clang.exitCode, 69);
    EXPECT_NE(clang.standardError.find("license"), std::string::npos);
    EXPECT_EQ(process.run("/usr/bin/xcodebuild", {"-license", "accept"}).exitCode,
              1); // not as root

    EXPECT_EQ(process
                  .run("/usr/bin/sudo", {"-A", "/usr/bin/xcodebuild", "-license", "accept"},
                       dialog.environment())
                  .exitCode,
              0);
    EXPECT_EQ(check(), 0);
    // The path lies inside Xcode, so the tools come from the full Xcode and not from a separate
    // Command Line Tools folder.
    EXPECT_EQ(process.run("/usr/bin/xcrun", {"--find", "clang"}).standardOutput,
              "/Applications/Xcode.app/Contents/Developer/Toolchains/XcodeDefault.xctoolchain/usr/"
              "bin/clang\n");
}

QRVN_SIMMAC_SCENARIO(HomebrewPackages, "developer-mac");
TEST(HomebrewPackages, InstallPutsTheKegInTheCellarAndTheLinkInBin) {
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
    // 127 is the shell's status for a command it can't find, so the program is known to be absent
    // before the install.
    EXPECT_EQ(shell.run("mise --version").status, 127);
    // brew's own output is dropped, which leaves the link and the version to compare. The link is
    // relative: from /opt/homebrew/bin, "../Cellar" leads to /opt/homebrew/Cellar.
    EXPECT_EQ(
        shell.run(
            "brew install mise >/dev/null && readlink /opt/homebrew/bin/mise && mise --version"),
        (ShellRunner::Output{"../Cellar/mise/2024.12.14/bin/mise\nmise 2024.12.14\n", 0}));
    // The result has a single text, so 2>&1 is needed to see the error line. The app is already in
    // place, and brew finds that out only after the download and ends with status 1.
    EXPECT_EQ(shell.run("brew install --cask zed 2>&1"),
              (ShellRunner::Output{
                  "==> Downloading https://dl.cask-maker.test/zed/Zed-aarch64.dmg\n"
                  "==> Installing Cask zed\n"
                  "Error: It seems there is already an App at '/Applications/Zed.app'.\n",
                  1}));
    EXPECT_EQ(shell.run("brew install no-such-formula 2>&1"),
              (ShellRunner::Output{
                  "Error: No available formula with the name \"no-such-formula\".\n", 1}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
