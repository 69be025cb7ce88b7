/*
 * Exercises the probes that look for Claude, Codex, gh, a git identity and a starter project,
 * using a scripted process runner and an in-memory disk. Commands are scripted by their full
 * command line, and one without a script behaves as a shell that cannot start. The tests take the
 * probes one at a time, then run them together and compare the complete bundle. Several of them
 * also inspect the recorded calls, because when a probe may skip the shell is part of what is
 * checked. The last test covers how the AI edition is recognised from the installed product
 * configuration.
 */
#include "probing/ClaudeProbes.h"

#include "editions/ai/AIProductConfig.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

// Has to stay above the constants below: they are built from it during static initialisation,
// which follows the order of definition within a translation unit.
const std::string kShell = "/bin/zsh -lc ";
const std::string kWhichClaude = kShell + "/usr/bin/which -a claude";
// The echoed marker separates what a login profile prints from the command's own output. 2>&1
// folds the error stream in, so text written there is read as well.
const std::string kClaudeVersion = kShell + "echo __QRVN_CMD_OUTPUT__; claude --version 2>&1";
const std::string kCommandVCodex = kShell + "command -v codex";
const std::string kCommandVGh = kShell + "command -v gh";
// Both values are discarded and the exit status is the answer: && makes it zero only if the name
// and the email are both set.
const std::string kGitIdentity = kShell + "git config --global --get user.name >/dev/null && "
                                          "git config --global --get user.email >/dev/null";
const std::string kGhAuth = kShell + "gh auth status";

class ClaudeProbesTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    // Built anew on each call from the current pointers, so a test that replaces runner or fs
    // midway affects the next probe.
    ClaudeProbes probes() const { return ClaudeProbes{ShellRunner{runner}, fs}; }
    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        for (const auto& call : runner->calls())
            lines.push_back(call.commandLine());
        return lines;
    }
};

TEST_F(ClaudeProbesTest, ClaudeOnPathKeepsTheExistingPrograms) {
    EXPECT_EQ(probes().claudeOnPath(), std::vector<std::string>{}); // the shell cannot start
    fs->addExecutable("/opt/homebrew/bin/claude");
    // Of the three output lines only the first names a program that exists on the fake disk. The
    // second path is missing there, and the alias line is no path at all.
    runner->on(kWhichClaude,
               {0, "/opt/homebrew/bin/claude\n/Users/tester/gone/claude\nclaude: aliased\n", ""});
    EXPECT_EQ(probes().claudeOnPath(), std::vector<std::string>{"/opt/homebrew/bin/claude"});
    // Scripting the same command again replaces its answer. The path still exists, so the empty
    // result comes from the failing status.
    runner->on(kWhichClaude, {1, "/opt/homebrew/bin/claude\n", ""});
    EXPECT_EQ(probes().claudeOnPath(), std::vector<std::string>{});
}

TEST_F(ClaudeProbesTest, ClaudeVersionReadsTheTextAfterTheMarker) {
    using Version = std::pair<std::optional<std::string>, std::int32_t>;
    EXPECT_EQ(probes().claudeVersion(), (Version{std::nullopt, -1}));
    // A greeting ahead of the marker is skipped and the rest is trimmed. Blank text becomes
    // nullopt but the status is kept, so 127, the shell's usual status for a command not found,
    // stays distinguishable from 3. Without a marker the whole output is used.
    struct Case {
        ProcessResult result;
        Version expected;
    } cases[] = {
        {{0, "Welcome!\n__QRVN_CMD_OUTPUT__\n 2.0.14 (Claude Code)\n\n", ""},
         {"2.0.14 (Claude Code)", 0}},
        {{127, "__QRVN_CMD_OUTPUT__\n", ""}, {std::nullopt, 127}},
        {{3, "__QRVN_CMD_OUTPUT__\n  \n", ""}, {std::nullopt, 3}},
        {{0, "no marker here\n", ""}, {"no marker here", 0}},
    };
    for (const auto& c : cases) {
        runner->on(kClaudeVersion, c.result);
        EXPECT_EQ(probes().claudeVersion(), c.expected) << c.result.standardOutput;
    }
}

// Places one program in each Homebrew folder, so both are seen to be searched. The empty call list
// shows that a hit on disk spares starting a login shell.
TEST_F(ClaudeProbesTest, CommandPresenceChecksTheHomebrewFoldersFirst) {
    fs->addExecutable("/usr/local/bin/gh");
    fs->addExecutable("/opt/homebrew/bin/codex");
    EXPECT_TRUE(probes().ghPresent());
    EXPECT_TRUE(probes().codexPresent());
    EXPECT_TRUE(runner->calls().empty());
}

// Presence by way of the shell takes two things at once, status 0 and output that is not blank;
// the middle rows each withhold one or both.
TEST_F(ClaudeProbesTest, CommandPresenceFallsBackToTheLoginShell) {
    struct Case {
        const char* name;
        std::optional<ProcessResult> answer; // nothing: the shell cannot start
        bool expected;
    } cases[] = {
        {"in a folder of the user's own", ProcessResult{0, "/Users/tester/bin/codex\n", ""}, true},
        {"nowhere", ProcessResult{1, "", ""}, false},
        {"status 0 but no output", ProcessResult{0, " \n", ""}, false},
        {"output but failure", ProcessResult{1, "/x/codex\n", ""}, false},
        {"shell cannot start", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A new runner clears the recorded calls and the scripts. The last row relies on that,
        // since an answer left from the row before would let its shell start.
        runner = std::make_shared<FakeProcessRunner>();
        if (c.answer) {
            runner->on(kCommandVCodex, *c.answer);
            runner->on(kCommandVGh, *c.answer);
        }
        EXPECT_EQ(probes().codexPresent(), c.expected) << c.name;
        EXPECT_EQ(probes().ghPresent(), c.expected) << c.name;
        // One command per probe, in the order asked, also when the shell fails: there is no retry.
        EXPECT_EQ(commandLines(), (std::vector<std::string>{kCommandVCodex, kCommandVGh}))
            << c.name;
    }
}

TEST_F(ClaudeProbesTest, GitIdentityIsNotAskedWithoutAGit) {
    // Scripted to succeed, so the false result below can come only from finding no git on disk. On
    // a Mac without developer tools, running git can bring up an installation prompt.
    runner->on(kGitIdentity, {0, "", ""});
    EXPECT_FALSE(probes().gitIdentitySet());
    EXPECT_TRUE(runner->calls().empty());

    for (const char* place : {"/Library/Developer/CommandLineTools", "/Applications/Xcode.app",
                              "/opt/homebrew/bin/git", "/usr/local/bin/git"}) {
        // An empty disk each time, so that the one place added must suffice by itself. Its mere
        // existence counts, as even the git paths are added as directories.
        fs = std::make_shared<InMemoryFileSystem>();
        fs->addDirectory(place);
        EXPECT_TRUE(probes().gitIdentitySet()) << place;
    }
    // The disk still holds the last place from the loop, so git is found and the failing status
    // decides.
    runner->on(kGitIdentity, {1, "", ""});
    EXPECT_FALSE(probes().gitIdentitySet());
    runner = std::make_shared<FakeProcessRunner>();
    EXPECT_FALSE(probes().gitIdentitySet()); // the shell cannot start
}

TEST_F(ClaudeProbesTest, GhAuthedIsTheStatusOfTheSignInCheck) {
    EXPECT_FALSE(probes().ghAuthed()); // the shell cannot start
    // The wording goes to the error stream and is not consulted; 1 and 127 both read as signed
    // out, and just status 0 as signed in.
    runner->on(kGhAuth, {1, "", "You are not logged into any GitHub hosts."});
    EXPECT_FALSE(probes().ghAuthed());
    runner->on(kGhAuth, {127, "", "zsh:1: command not found: gh"});
    EXPECT_FALSE(probes().ghAuthed());
    runner->on(kGhAuth, {0, "", "Logged in to github.com account tester"});
    EXPECT_TRUE(probes().ghAuthed());
    EXPECT_EQ(commandLines().back(), kGhAuth);
}

TEST_F(ClaudeProbesTest, ClaudeOnDiskListsTheFixedLocationsInOrder) {
    EXPECT_EQ(probes().claudeOnDisk(), std::vector<std::string>{});
    // Added in a different order from the one expected, which shows that the probe's own list sets
    // the order. /Users/tester/bin/claude is left out of the result because that folder is not on
    // the list.
    fs->addExecutable("/Users/tester/.claude/local/claude");
    fs->addExecutable("/usr/local/bin/claude");
    fs->addExecutable("/Users/tester/.local/bin/claude");
    fs->addExecutable("/Users/tester/bin/claude");
    EXPECT_EQ(probes().claudeOnDisk(),
              (std::vector<std::string>{"/usr/local/bin/claude", "/Users/tester/.local/bin/claude",
                                        "/Users/tester/.claude/local/claude"}));
}

TEST_F(ClaudeProbesTest, ProjectExistsLooksUnderProjectsAndDocuments) {
    // The coding starter is recognised under two folder names, AI-Coding-Project and
    // AI-Coding-Lite. The knowledge base fails because its template is not passed in, and the
    // Desktop folder because that place is not searched.
    const std::vector<ProjectTemplate> starters{ProjectTemplate::simple, ProjectTemplate::coding};
    struct Case {
        const char* folder;
        bool expected;
    } cases[] = {
        {"/Users/tester/Projects/AI-Simple-Project", true},
        {"/Users/tester/Projects/AI-Coding-Lite", true},
        {"/Users/tester/Documents/AI-Coding-Project", true},
        {"/Users/tester/Documents/AI-Simple-Project", true},
        {"/Users/tester/Projects/AI-Knowledgebase", false},
        {"/Users/tester/Desktop/AI-Simple-Project", false},
    };
    for (const auto& c : cases) {
        fs = std::make_shared<InMemoryFileSystem>();
        fs->addDirectory(c.folder);
        EXPECT_EQ(probes().projectExists(starters), c.expected) << c.folder;
    }
    EXPECT_FALSE(probes().projectExists({}));
}

TEST_F(ClaudeProbesTest, RunFillsTheBundle) {
    fs->addExecutable("/opt/homebrew/bin/claude");
    fs->addExecutable("/Users/tester/.local/bin/claude");
    fs->addExecutable("/usr/local/bin/gh");
    fs->addDirectory("/Library/Developer/CommandLineTools");
    fs->addDirectory("/Users/tester/Documents/AI-Coding-Project");
    // The three files work together: .zprofile sets up the path, .zshrc loads .env, and .env has
    // to exist, though it may be empty.
    fs->addFile("/Users/tester/.zprofile", "typeset -U path PATH\n");
    fs->addFile("/Users/tester/.zshrc", "source \"$HOME/.env\"\n");
    fs->addFile("/Users/tester/.env");
    // The shell sees one claude while the disk holds two, so the bundle's two lists must differ.
    // No answer is scripted for looking up gh, which is found on disk.
    runner->on(kWhichClaude, {0, "/opt/homebrew/bin/claude\n", ""});
    runner->on(kClaudeVersion, {0, "__QRVN_CMD_OUTPUT__\n2.0.14 (Claude Code)\n", ""});
    runner->on(kCommandVCodex, {1, "", ""});
    runner->on(kGitIdentity, {0, "", ""});
    runner->on(kGhAuth, {1, "", ""});

    const auto bundle = probes().run();

    SetupProbeBundle expected;
    expected.pathVisiblePrimaryTools = {"/opt/homebrew/bin/claude"};
    expected.installedPrimaryToolLocations = {"/opt/homebrew/bin/claude",
                                              "/Users/tester/.local/bin/claude"};
    expected.versionOutput = "2.0.14 (Claude Code)";
    expected.versionExitCode = 0;
    expected.companionToolPresent = false;
    expected.shellConfigured = true;
    expected.agentDocNeeded = true; // Claude is present and has no note yet
    expected.projectExists = true;
    expected.ghPresent = true;
    expected.gitIdentitySet = true;
    expected.ghAuthed = false;
    expected.aiAssistantInstalled = true;
    // Gathered from the same fakes, so this comparison shows that run() passes the evidence on but
    // not that its content is right. The -1 checked after it is a fixed value for that reason.
    expected.homebrew = HomebrewEvidence::gather(ShellRunner{runner}, fs);
    EXPECT_EQ(bundle, expected);
    EXPECT_EQ(bundle.homebrew->versionExitCode, -1); // no brew answers here
}

// Missing answers turn into negative findings instead of an error. The Homebrew evidence is still
// present, with its own failure recorded inside, and aiAssistantInstalled is true even on an empty
// disk.
TEST_F(ClaudeProbesTest, RunNeverFailsWhenNoShellStarts) {
    const auto bundle = probes().run();
    EXPECT_TRUE(bundle.pathVisiblePrimaryTools.empty());
    EXPECT_EQ(bundle.versionOutput, std::nullopt);
    EXPECT_EQ(bundle.versionExitCode, -1);
    EXPECT_FALSE(bundle.companionToolPresent);
    EXPECT_FALSE(bundle.ghPresent);
    EXPECT_FALSE(bundle.gitIdentitySet);
    EXPECT_FALSE(bundle.ghAuthed);
    EXPECT_FALSE(bundle.agentDocNeeded);
    EXPECT_TRUE(bundle.aiAssistantInstalled);
    EXPECT_TRUE(bundle.homebrew.has_value());
}

TEST(AIEdition, IsRecognisedByItsIdentifier) {
    // The configuration in force is shared by the whole process, so a copy is taken first and put
    // back at the end. The checks between are EXPECTs, which carry on after a failure and so let
    // the restore run.
    const ProductConfig before = ProductConfig::current();
    EXPECT_EQ(ProductConfig::ai().appID, "qrvn-ai");
    ProductConfig config;
    config.appID = "qrvn-apps";
    ProductConfig::install(config);
    EXPECT_FALSE(isAIEditionInForce());
    ProductConfig::install(ProductConfig::ai());
    EXPECT_TRUE(isAIEditionInForce());
    ProductConfig::install(before);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
