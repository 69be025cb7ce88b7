// What the engine reads of the brew and lsof stand-ins: Homebrew's answers about names, its
// busy message while a terminal's brew holds a lock, sudo's lines when a package cask cannot
// ask for the password, and the holders of a lock file.

#include "SimMac.h"
#include "SimulatedInternet.h"

#include "services/LiveProcessRunner.h"
#include "services/ShellRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;
using Output = ShellRunner::Output;

QRVN_SIMMAC_SCENARIO(HomebrewStandIn, "homebrew-mac");

// The tests go through the live shell and compare text together with exit status, since an answer
// can differ in just one of them.
class HomebrewStandIn : public ::testing::Test {
protected:
    // Joins error output to the text, because most of the messages checked here are errors. In a
    // script of several commands the redirection would cover only the last.
    Output sh(const std::string& script) { return shell.run(script + " 2>&1"); }
    ShellRunner shell{std::make_shared<LiveProcessRunner>()};
};

TEST_F(HomebrewStandIn, AnswersAboutNamesAsHomebrewDoes) {
    const struct {
        const char* command;
        Output expected;
    } cases[] = {
        {"brew list --versions -- git", {"git 2.47.1\n", 0}},
        {"brew list --versions -- zed", {"", 1}},
        {"brew list --cask -- zed", {"Error: Cask 'zed' is not installed.\n", 1}},
        {"brew info --json=v2 -- zedd",
         {"Error: No available formula with the name \"zedd\". Did you mean zed?\n", 1}},
        {"brew info --json=v2 -- nothing-like-it",
         {"Error: No formulae or casks found for \"nothing-like-it\".\n", 1}},
        {"brew install -- gitt",
         {"Error: No available formula with the name \"gitt\". Did you mean git?\n", 1}},
        {"brew --simmac-unknown-argument",
         {"brew (simulated Mac): unsupported arguments: --simmac-unknown-argument\n", 64}},
        {"lsof -p 1", {"lsof (simulated Mac): unsupported arguments: -p 1\n", 64}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sh(c.command), c.expected) << c.command;

    // The JSON is long, so only the fragment that names the package file is looked for.
    const auto temurin = sh("brew info --json=v2 -- temurin");
    EXPECT_EQ(temurin.status, 0);
    EXPECT_NE(temurin.text.find(R"({"pkg":["OpenJDK25U-jdk_aarch64_mac_hotspot_25.0.1_8.pkg"]})"),
              std::string::npos)
        << temurin.text;
    const auto zed = sh("brew info --cask --json=v2 zed");
    EXPECT_NE(zed.text.find(R"("url":"https://dl.cask-maker.test/zed/Zed-aarch64.dmg")"),
              std::string::npos)
        << zed.text;
}

TEST_F(HomebrewStandIn, ATerminalsBrewHoldsItsLockUntilItFinishes) {
    const std::string lock = "/opt/homebrew/var/homebrew/locks/uv.formula.lock";
    // Makes the next brew keep its lock until this file is emptied further down, so the test does
    // not depend on how fast an upgrade runs.
    test::writeTextFile("/var/simmac/brew-controls", "hold\n");
    // With no lock file yet, lsof ends with 1 and a message. Once the file exists but nobody holds
    // it, the status is still 1 and the text is empty, as checked near the end.
    EXPECT_EQ(sh("lsof -t " + lock),
              (Output{"lsof: status error on " + lock + ": No such file or directory\n", 1}));
    // The & lets system() return at once, so the 0 says only that the shell started the command.
    // Whether brew has its lock is found out by the loop below.
    ASSERT_EQ(std::system("/opt/homebrew/bin/brew upgrade uv >/dev/null 2>&1 &"), 0);
    // One limit for both waits in this test: time spent waiting for the lock is no longer
    // available when waiting for its release.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    Output holders;
    while ((holders = sh("lsof -t " + lock)).status != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(holders.status, 0);
    // The text begins with the holder's process number. stoi reads that number and throws if there
    // is none.
    EXPECT_GT(std::stoi(holders.text), 1);

    // The second brew fails at once instead of waiting. The expected message quotes its own
    // command, install, although the holder is running an upgrade.
    EXPECT_EQ(sh("brew install -- uv"),
              (Output{"Error: A `brew install -- uv` process has already locked "
                      "/opt/homebrew/Cellar/uv.\n"
                      "Please wait for it to finish or terminate it to continue.\n",
                      1}));
    // Lets the held brew finish; the loop then waits until lsof finds no holder.
    test::writeTextFile("/var/simmac/brew-controls", "");
    while (sh("lsof -t " + lock).status == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sh("lsof -t " + lock), (Output{"", 1}));
    // The same command that was refused now succeeds, so the lock was the only obstacle.
    EXPECT_EQ(sh("brew install -- uv").status, 0);
}

TEST_F(HomebrewStandIn, APackageCaskPrintsSudosLinesWhenItCannotAsk) {
    test::SimulatedInternet internet; // the package's download
    // Takes away brew's way to show a password dialog, so sudo has to ask in a terminal, and there
    // is none.
    test::writeTextFile("/var/simmac/brew-controls", "no-askpass\n");
    const auto install = sh("brew install --cask temurin");
    EXPECT_EQ(install.status, 1);
    EXPECT_NE(install.text.find(
                  "sudo: a terminal is required to read the password; either use the -S option "
                  "to read from standard input or configure an askpass helper\n"
                  "sudo: a password is required\n"),
              std::string::npos)
        << install.text;
    // The package is fetched in full before sudo is needed, so the log holds its one request even
    // though the install fails.
    EXPECT_EQ(internet.requests(),
              (std::vector<std::string>{
                  "GET https://github.com/adoptium/temurin25-binaries/releases/download/"
                  "jdk-25.0.1+8/OpenJDK25U-jdk_aarch64_mac_hotspot_25.0.1_8.pkg 200"}));
    EXPECT_EQ(sh("brew list --cask -- temurin").status, 1);
    // GNU ls ends with 2 when it cannot reach a path named on its command line, so the folder for
    // Java was not even created.
    EXPECT_EQ(sh("ls /Library/Java/JavaVirtualMachines").status, 2);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
