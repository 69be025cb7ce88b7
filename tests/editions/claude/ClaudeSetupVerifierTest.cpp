/*
 * Tests how the verifier turns one shell command and one folder lookup into a verdict, how a
 * version is read out of command output, and that the prober returns just what the probes it wraps
 * return. A scripted process runner and an in-memory file system supply the inputs: each test sets
 * up replies and paths, runs the code, then compares whole results. The tests share one command
 * string and one helper that builds a reply to it.
 */
#include "editions/claude/ClaudeSetupVerifier.h"
#include "editions/claude/ClaudeSetupProber.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "probing/ClaudeProbes.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;
using test::InMemoryFileSystem;

// The echoed marker separates whatever the shell's start-up files print from what claude prints,
// and 2>&1 folds error text into that same output. The string is both the key for scripted replies
// and the expected command line, so a change to the command under test has to be repeated here.
const std::string kVersionCommand = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; claude --version 2>&1";

// Builds a reply without start-up noise: the marker line, then the text. Only the text after that
// line should reach rawOutput.
ProcessResult marked(const std::string& text, int32_t status = 0) {
    return {status, "__QRVN_CMD_OUTPUT__\n" + text, ""};
}

// An app bundle is a directory, so plainFile, which puts an ordinary file at the bundle's path,
// must count the same as absent.
enum class Desktop { absent, inApplications, inHomeApplications, plainFile };

// The table separates two rules: passed needs a working CLI or the desktop app, while
// engineOutcome is likely_resolved only with a working CLI. The CLI works when the command exits 0
// and leaves more than whitespace after the marker, so neither a version with exit 1 nor a blank
// line with exit 0 is enough.
TEST(ClaudeSetupVerifier, Verdicts) {
    const std::string versionLine = "Claude Code CLI installed \u2014 version ";
    struct Case {
        const char* name;
        std::optional<ProcessResult> shell; // absent: the shell cannot be started
        Desktop desktop;
        bool passed;
        std::string engineOutcome;
        // Compared in order, CLI line before desktop line. The version is added only if it can be
        // read: "claude 2.1.3" proves the CLI works but gives the line without a number.
        std::vector<std::string> verifiedItems;
        std::string desktopPresent;
        std::vector<std::string> failedChecks;
        // The command's own status, kept even when the desktop app makes the check pass (127 in
        // the second case); -1 when the shell never started.
        int32_t exitCode;
        std::string rawOutput;
    } cases[] = {
        {"CLI works, no desktop app",
         marked("2.1.3 (Claude Code)\n"),
         Desktop::absent,
         true,
         "likely_resolved",
         {versionLine + "2.1.3"},
         "false",
         {},
         0,
         "2.1.3 (Claude Code)\n"},
        {"desktop app only: passed but blocked",
         marked("zsh: command not found: claude\n", 127),
         Desktop::inApplications,
         true,
         "blocked",
         {"Claude Desktop installed"},
         "true",
         {},
         127,
         "zsh: command not found: claude\n"},
        {"neither, shell cannot start",
         std::nullopt,
         Desktop::absent,
         false,
         "blocked",
         {},
         "false",
         {"claude_cli"},
         -1,
         ""},
        {"neither, command missing",
         marked("zsh: command not found: claude\n", 127),
         Desktop::absent,
         false,
         "blocked",
         {},
         "false",
         {"claude_cli"},
         127,
         "zsh: command not found: claude\n"},
        {"both, CLI line first",
         marked("2.0.14 (Claude Code)\n"),
         Desktop::inHomeApplications,
         true,
         "likely_resolved",
         {versionLine + "2.0.14", "Claude Desktop installed"},
         "true",
         {},
         0,
         "2.0.14 (Claude Code)\n"},
        {"version after a word",
         marked("claude 2.1.3\n"),
         Desktop::absent,
         true,
         "likely_resolved",
         {"Claude Code CLI installed"},
         "false",
         {},
         0,
         "claude 2.1.3\n"},
        {"start-up noise before the marker, output kept untrimmed",
         {{0, "Welcome from .zshrc\n__QRVN_CMD_OUTPUT__\n  2.1.3\t(Claude Code)\n\n", ""}},
         Desktop::absent,
         true,
         "likely_resolved",
         {versionLine + "2.1.3"},
         "false",
         {},
         0,
         "  2.1.3\t(Claude Code)\n\n"},
        {"exit 0 with nothing after the marker",
         marked(" \n"),
         Desktop::absent,
         false,
         "blocked",
         {},
         "false",
         {"claude_cli"},
         0,
         " \n"},
        {"a version printed by a failing command",
         marked("2.1.3 (Claude Code)\n", 1),
         Desktop::absent,
         false,
         "blocked",
         {},
         "false",
         {"claude_cli"},
         1,
         "2.1.3 (Claude Code)\n"},
        {"a file named like the app is no app",
         marked("", 127),
         Desktop::plainFile,
         false,
         "blocked",
         {},
         "false",
         {"claude_cli"},
         127,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_shared<FakeProcessRunner>();
        auto fs = std::make_shared<InMemoryFileSystem>("/Users/alice");
        // Leaving the command unscripted is how the fake plays a shell that cannot start.
        if (c.shell)
            runner->on(kVersionCommand, *c.shell);
        switch (c.desktop) {
        case Desktop::absent:
            break;
        case Desktop::inApplications:
            fs->addDirectory("/Applications/Claude.app");
            break;
        case Desktop::inHomeApplications:
            fs->addDirectory("/Users/alice/Applications/Claude.app");
            break;
        case Desktop::plainFile:
            fs->addFile("/Applications/Claude.app");
            break;
        }
        const auto result = ClaudeSetupVerifier().verify(std::nullopt, ShellRunner{runner}, fs);
        EXPECT_EQ(result.passed, c.passed);
        EXPECT_EQ(result.engineOutcome, c.engineOutcome);
        EXPECT_EQ(result.verifiedItems, c.verifiedItems);
        // Comparing the whole map also rejects extra keys.
        EXPECT_EQ(result.details,
                  (std::map<std::string, std::string>{{"desktop_present", c.desktopPresent}}));
        EXPECT_EQ(result.failedChecks, c.failedChecks);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.rawOutput, c.rawOutput);
        EXPECT_FALSE(result.errorText);
        EXPECT_TRUE(result.messageLines.empty());
        ASSERT_EQ(runner->calls().size(), 1u); // one run, nothing cached
        EXPECT_EQ(runner->calls()[0].commandLine(), kVersionCommand);
        EXPECT_FALSE(runner->calls()[0].environment);
    }
}

// Leading whitespace is skipped and the word ends at the next space, tab or newline, so
// "2.1.3\tbeta" gives 2.1.3. A first word such as v2.1.3 gives nothing, and later words are not
// searched.
TEST(ClaudeVerifier, VersionIsTheFirstWordWhenItStartsWithADigit) {
    const struct {
        const char* output;
        std::optional<std::string> version;
    } cases[] = {
        {"2.1.3 (Claude Code)", "2.1.3"},
        {"\n\t 1.0.0\n", "1.0.0"},
        {"2.1.3\tbeta", "2.1.3"},
        {"2.1.3\nClaude Code", "2.1.3"},
        {"claude 2.1.3", std::nullopt},
        {"v2.1.3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeVerifier::version(c.output), c.version) << c.output;
}

TEST(ClaudeSetupProber, IsTheClaudeProbesOverTheSameShellAndFiles) {
    auto runner = std::make_shared<FakeProcessRunner>();
    auto fs = std::make_shared<InMemoryFileSystem>("/Users/alice");
    fs->addExecutable("/opt/homebrew/bin/claude");
    fs->addExecutable("/Users/alice/.claude/local/claude");
    // The reply lists only the Homebrew path. The second location counted below is known only to
    // the file system, so a count of two shows that both sources are used.
    runner->on("/bin/zsh -lc /usr/bin/which -a claude", {0, "/opt/homebrew/bin/claude\n", ""});
    runner->on(kVersionCommand, marked("2.1.3 (Claude Code)\n"));
    const ShellRunner shell{runner};
    const SetupProbeBundle bundle = ClaudeSetupProber().probe(shell, fs);
    EXPECT_EQ(bundle, (ClaudeProbes{shell, fs}.run()));
    // Unlike the verifier's rawOutput, the probe's version output loses its marker line and
    // trailing newline.
    EXPECT_EQ(bundle.versionOutput, std::optional<std::string>("2.1.3 (Claude Code)"));
    EXPECT_EQ(bundle.allPrimaryToolLocations().size(), 2u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
