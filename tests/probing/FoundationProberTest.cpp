/*
 * Runs the foundation prober on a scripted process runner and an in-memory disk and compares the
 * bundle it returns. Here the primary tool is brew, whose locations come both from the login shell
 * and from fixed places on disk, and the bundle also carries Homebrew evidence read from the
 * shell's environment. The tests go from a well-filled machine to one where nothing answers. The
 * final one calls the prober from several threads, which share the same two fakes.
 */
#include "probing/FoundationProber.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"

#include <thread>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

const std::string kShell = "/bin/zsh -lc ";
const std::string kWhichBrew = kShell + "/usr/bin/which -a brew";
const std::string kBrewVersion = kShell + "echo __QRVN_CMD_OUTPUT__; brew --version 2>&1";
const std::string kGitIdentity = kShell + "git config --global --get user.name >/dev/null && "
                                          "git config --global --get user.email >/dev/null";
const std::string kGhAuth = kShell + "gh auth status";
const std::string kCommandVGh = kShell + "command -v gh";
// A raw literal, so that the \n sequences reach printf as written and printf makes the line
// breaks. The variables are in double quotes for the login shell to expand, which shows the prefix
// and PATH that its profile sets up.
const std::string kShellenv =
    kShell + "echo __QRVN_CMD_OUTPUT__; " +
    R"(printf 'HOMEBREW_PREFIX=%s\nPATH=%s\n' "$HOMEBREW_PREFIX" "$PATH")";

class FoundationProberTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    // Uses a new prober for each call, so whatever two calls share is in the fakes.
    SetupProbeBundle probe() const { return FoundationProber().probe(ShellRunner{runner}, fs); }
};

TEST_F(FoundationProberTest, FillsTheBundleFromTheProbes) {
    fs->addExecutable("/opt/homebrew/bin/brew");
    fs->addExecutable("/usr/local/bin/brew");
    fs->addExecutable("/opt/homebrew/bin/gh");
    fs->addExecutable("/opt/homebrew/bin/git");
    fs->addDirectory("/Users/tester/Documents/AI-Coding-Project");
    // The .codex folder and the note inside it belong together: the note already has the section,
    // so agentDocNeeded is expected to be false.
    fs->addDirectory("/Users/tester/.codex");
    fs->addFile("/Users/tester/.codex/AGENTS.md",
                "<!-- Quorvane \u2014 development environment -->\n");
    runner->on(kWhichBrew, {0, "/opt/homebrew/bin/brew\n", ""});
    runner->on(kBrewVersion, {0, "__QRVN_CMD_OUTPUT__\nHomebrew 4.4.2\n", ""});
    runner->on(kShellenv, {0,
                           "__QRVN_CMD_OUTPUT__\nHOMEBREW_PREFIX=/opt/homebrew\n"
                           "PATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/bin\n",
                           ""});
    // git is on disk, so the identity is really asked for, and its failing status yields
    // gitIdentitySet false.
    runner->on(kGitIdentity, {1, "", ""});
    runner->on(kGhAuth, {0, "", ""});

    const auto bundle = probe();

    SetupProbeBundle expected;
    expected.pathVisiblePrimaryTools = {"/opt/homebrew/bin/brew"};
    expected.installedPrimaryToolLocations = {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"};
    expected.versionOutput = "Homebrew 4.4.2";
    expected.versionExitCode = 0;
    expected.companionToolPresent = false;
    expected.shellConfigured = false;
    expected.agentDocNeeded = false; // Codex's note holds the section
    expected.projectExists = true;   // the older coding project, in ~/Documents
    expected.ghPresent = true;
    expected.gitIdentitySet = false;
    expected.ghAuthed = true;
    expected.aiAssistantInstalled = true;
    // Filled by position, so reordering the members of HomebrewEvidence would change what these
    // values mean, and the booleans among them would still compile.
    expected.homebrew = HomebrewEvidence{
        {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"},
        true,
        0,
        HomebrewEvidence::PrefixVariable::set("/opt/homebrew"),
        true,
        false,
        false,
    };
    EXPECT_EQ(bundle, expected);
    // /opt/homebrew/bin/brew is in both lists, visible to the shell and found on disk, yet appears
    // once in the combined one.
    EXPECT_EQ(bundle.allPrimaryToolLocations(),
              (std::vector<std::string>{"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}));
    for (const auto& call : runner->calls())
        EXPECT_NE(call.commandLine(), kCommandVGh); // gh was found on disk
}

TEST_F(FoundationProberTest, AFailedVersionQueryKeepsItsStatus) {
    fs->addExecutable("/opt/homebrew/bin/brew");
    // The marker arrives but no text follows, so the version is nullopt while status 1 is kept.
    // The location comes from the disk and does not depend on brew answering.
    runner->on(kBrewVersion, {1, "__QRVN_CMD_OUTPUT__\n", ""});
    const auto bundle = probe();
    EXPECT_EQ(bundle.versionOutput, std::nullopt);
    EXPECT_EQ(bundle.versionExitCode, 1);
    EXPECT_EQ(bundle.installedPrimaryToolLocations,
              std::vector<std::string>{"/opt/homebrew/bin/brew"});
}

TEST_F(FoundationProberTest, NoShellAndNoFilesGiveTheNegativeBundle) {
    const auto bundle = probe();
    SetupProbeBundle expected;
    // Starts from a default bundle and sets what differs from it on an empty machine. -1 stands
    // for a shell that could not start, and the evidence is an object with that status inside
    // rather than an absent value.
    expected.versionExitCode = -1;
    expected.aiAssistantInstalled = true;
    expected.homebrew = HomebrewEvidence{};
    expected.homebrew->versionExitCode = -1;
    EXPECT_EQ(bundle, expected);
    EXPECT_TRUE(bundle.homebrew.has_value());
    EXPECT_FALSE(bundle.companionToolPresent);
}

TEST_F(FoundationProberTest, ReportsTheShellFilesAndTheMissingNote) {
    fs->addFile("/Users/tester/.zprofile", "typeset -U path PATH\n");
    fs->addFile("/Users/tester/.zshrc", "source \"$HOME/.env\"\n");
    fs->addFile("/Users/tester/.env");
    // The Claude app alone is enough to call for a note, without a claude program on disk or an
    // answer from the shell.
    fs->addDirectory("/Applications/Claude.app");
    const auto bundle = probe();
    EXPECT_TRUE(bundle.shellConfigured);
    EXPECT_TRUE(bundle.agentDocNeeded);
    EXPECT_FALSE(bundle.projectExists);
}

TEST_F(FoundationProberTest, CanRunSeveralTimesAtOnce) {
    fs->addExecutable("/opt/homebrew/bin/brew");
    runner->on(kWhichBrew, {0, "/opt/homebrew/bin/brew\n", ""});
    runner->on(kBrewVersion, {0, "__QRVN_CMD_OUTPUT__\nHomebrew 4.4.2\n", ""});
    // Taken on one thread before the others start, to have a result that no overlap could have
    // affected.
    const auto reference = probe();
    // Sized beforehand, so that the threads write to separate elements and the vector does not
    // move them meanwhile.
    std::vector<SetupProbeBundle> results(4);
    {
        // The inner block matters: leaving it destroys the jthreads, which joins them, so the
        // writing is finished before the results are read.
        std::vector<std::jthread> threads;
        // Capturing by reference works although the loop moves on, because result is itself a
        // reference and the lambda reaches the vector's element, which outlives the threads.
        for (auto& result : results)
            threads.emplace_back([&] { result = probe(); });
    }
    for (const auto& result : results)
        EXPECT_EQ(result, reference);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
