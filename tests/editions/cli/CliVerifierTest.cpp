/*
 * Checks how the command-line edition proves that setup worked: it asks a login shell for the
 * developer tools path, then for Git's version, and stops at the first command without a usable
 * answer. A fake runner supplies scripted answers and records the calls, so the tests see both the
 * verdict and which commands ran. Output counts only from after a marker line, because login files
 * may print text of their own. The last test follows Git's output on into a telemetry event.
 */
#include "editions/cli/CliVerifier.h"

#include "fakes/FakeProcessRunner.h"
#include "services/PrivacyScrubber.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;

// These strings are the keys of the scripted answers and must match the verifier's command lines
// character for character. The shell is a login shell, so login files run before the echo prints
// the marker. With 2>&1 error text lands in the same output, which is why the failure cases can
// expect it as raw output.
const std::string kToolsLine = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; xcode-select -p 2>&1";
const std::string kGitLine = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; git --version 2>&1";
const std::string kToolsPath = "/Library/Developer/CommandLineTools\n";

// Builds what the shell prints when login files stay silent: the marker on a line of its own, then
// the command's output. The error stream is empty because the commands redirect it.
ProcessResult marked(const std::string& text, int32_t status = 0) {
    return {status, "__QRVN_CMD_OUTPUT__\n" + text, ""};
}

// How a scripted command answers: with a result, not at all (the shell cannot be started), or
// after its time limit.
struct Answer {
    enum Kind { result, notStarted, overTime } kind = notStarted;
    // Filled in only when the kind is a result; the other two kinds leave it at its default.
    ProcessResult process;
};
Answer gives(ProcessResult process) {
    return {Answer::result, std::move(process)};
}
const Answer cannotStart{Answer::notStarted, {}};
const Answer runsTooLong{Answer::overTime, {}};

// Nothing is scripted for a command that cannot start: to the runner it is simply a command line
// without an answer.
void script(FakeProcessRunner& runner, const std::string& commandLine, const Answer& answer) {
    if (answer.kind == Answer::result)
        runner.on(commandLine, answer.process);
    else if (answer.kind == Answer::overTime)
        runner.onTimeLimitPassed(commandLine);
}

struct Verification {
    SetupVerificationResult result;
    std::vector<std::string> commandLines;
};

// The runner is shared with the ShellRunner, so its record of calls can still be read here once
// the verification is over. The command lines are added afterwards for that reason.
Verification verify(const Answer& tools, const Answer& git) {
    auto runner = std::make_shared<FakeProcessRunner>();
    script(*runner, kToolsLine, tools);
    script(*runner, kGitLine, git);
    Verification run{CliVerifier{}.verify(std::nullopt, ShellRunner{runner}, nullptr), {}};
    for (const auto& call : runner->calls())
        run.commandLines.push_back(call.commandLine());
    return run;
}

// The expected calls, in order. The shorter list is what shows that Git is not tried after the
// tools check has failed.
const std::vector<std::string> kToolsOnly{kToolsLine};
const std::vector<std::string> kBoth{kToolsLine, kGitLine};

TEST(CliVerifier, FailsOnTheFirstCheckThatDoesNotAnswer) {
    const Answer gitWorks = gives(marked("git version 2.39.5\n"));
    const std::string noTools = "xcode-select: error: unable to get active developer directory, "
                                "use `sudo xcode-select --switch path/to/Xcode.app`\n";
    // A check needs both a zero status and some visible text. So the tools path with status 1
    // fails, and so does " \n" with status 0. The raw output is what follows the marker,
    // untrimmed, hence " \n" and not an empty string. When the shell gives no result at all, by
    // not starting or by running too long, the exit code is -1 and the raw output is empty.
    struct Case {
        const char* name;
        Answer tools, git;
        std::string failedCheck;
        int32_t exitCode;
        std::string rawOutput;
        std::vector<std::string> commandLines;
    } cases[] = {
        {"tools missing: Git never runs", gives(marked(noTools, 2)), gitWorks, "clt", 2, noTools,
         kToolsOnly},
        {"tools print only a blank line", gives(marked(" \n")), gitWorks, "clt", 0, " \n",
         kToolsOnly},
        {"marker without a line break after it", gives({0, "__QRVN_CMD_OUTPUT__", ""}), gitWorks,
         "clt", 0, "", kToolsOnly},
        {"path printed, but a failing status", gives(marked(kToolsPath, 1)), gitWorks, "clt", 1,
         kToolsPath, kToolsOnly},
        {"shell cannot be started", cannotStart, gitWorks, "clt", -1, "", kToolsOnly},
        {"shell runs past its limit", runsTooLong, gitWorks, "clt", -1, "", kToolsOnly},
        {"git not found", gives(marked(kToolsPath)),
         gives(marked("zsh:1: command not found: git\n", 127)), "git", 127,
         "zsh:1: command not found: git\n", kBoth},
        {"git prints nothing", gives(marked(kToolsPath)), gives(marked("\n\n")), "git", 0, "\n\n",
         kBoth},
        {"shell cannot be started for Git", gives(marked(kToolsPath)), cannotStart, "git", -1, "",
         kBoth},
    };
    for (const auto& c : cases) {
        const Verification run = verify(c.tools, c.git);
        const SetupVerificationResult& result = run.result;
        EXPECT_FALSE(result.passed) << c.name;
        EXPECT_EQ(result.engineOutcome, "blocked") << c.name;
        // Exactly one check is named, since the verifier does not go on after a failure.
        EXPECT_EQ(result.failedChecks, std::vector<std::string>{c.failedCheck}) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.rawOutput, c.rawOutput) << c.name;
        // Holds for Git failures too: the tools check that passed just before is not reported as
        // verified.
        EXPECT_TRUE(result.verifiedItems.empty()) << c.name;
        EXPECT_TRUE(result.details.empty()) << c.name;
        EXPECT_FALSE(result.errorText) << c.name;
        EXPECT_TRUE(result.messageLines.empty()) << c.name;
        EXPECT_EQ(run.commandLines, c.commandLines) << c.name;
    }
}

// The version line is the first line with visible text, trimmed at both ends: "\n   git version
// 2.39.5 (Apple Git-154)  \nhint: more\n" gives "git version 2.39.5 (Apple Git-154)". The raw
// output keeps the blanks and the hint.
TEST(CliVerifier, PassesWithGitsVersionLine) {
    // The break after the marker is dropped whole, whether it is a line feed, a carriage return
    // with line feed, or U+2028. Of two markers the first decides: in that row, cutting after the
    // second would leave no tools path and the check would fail. Without a marker the entire
    // output is used.
    struct Case {
        const char* name;
        ProcessResult tools, git;
        std::string versionLine;
        std::string rawOutput;
    } cases[] = {
        {"one version line", marked(kToolsPath), marked("git version 2.39.5\n"),
         "git version 2.39.5", "git version 2.39.5\n"},
        {"leading blanks and a second line", marked(kToolsPath),
         marked("\n   git version 2.39.5 (Apple Git-154)  \nhint: more\n"),
         "git version 2.39.5 (Apple Git-154)",
         "\n   git version 2.39.5 (Apple Git-154)  \nhint: more\n"},
        {"login files print before the marker",
         {0, "Welcome back\n__QRVN_CMD_OUTPUT__\n" + kToolsPath, ""},
         {0, "Welcome back\n__QRVN_CMD_OUTPUT__\ngit version 2.39.5\n", ""},
         "git version 2.39.5",
         "git version 2.39.5\n"},
        {"carriage return and line feed are one break",
         marked(kToolsPath),
         {0, "__QRVN_CMD_OUTPUT__\r\ngit version 2.39.5\r\n", ""},
         "git version 2.39.5",
         "git version 2.39.5\r\n"},
        {"line separator after the marker",
         marked(kToolsPath),
         {0, "__QRVN_CMD_OUTPUT__\u2028git version 2.39.5", ""},
         "git version 2.39.5",
         "git version 2.39.5"},
        {"the first of two markers decides",
         {0, "__QRVN_CMD_OUTPUT__\n" + kToolsPath + "__QRVN_CMD_OUTPUT__", ""},
         marked("git version 2.39.5\n"),
         "git version 2.39.5",
         "git version 2.39.5\n"},
        {"no marker: the whole output counts",
         {0, kToolsPath, ""},
         {0, "git version 2.39.5\n", ""},
         "git version 2.39.5",
         "git version 2.39.5\n"},
    };
    for (const auto& c : cases) {
        const Verification run = verify(gives(c.tools), gives(c.git));
        const SetupVerificationResult& result = run.result;
        EXPECT_TRUE(result.passed) << c.name;
        EXPECT_EQ(result.engineOutcome, "likely_resolved") << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(result.verifiedItems,
                  (std::vector<std::string>{"Command Line Tools installed", c.versionLine}))
            << c.name;
        // Only Git's output is kept; the tools path from the first command does not appear in it.
        EXPECT_EQ(result.rawOutput, c.rawOutput) << c.name;
        EXPECT_TRUE(result.failedChecks.empty()) << c.name;
        EXPECT_TRUE(result.details.empty()) << c.name;
        EXPECT_FALSE(result.errorText) << c.name;
        EXPECT_TRUE(result.messageLines.empty()) << c.name;
        EXPECT_EQ(run.commandLines, kBoth) << c.name;
    }
}

// The version line is reported in "verify_passed"; a Git built or installed under the user's
// home folder names that folder and the user in it, which must not leave the Mac.
TEST(CliVerifier, VersionLineReachesTelemetryScrubbed) {
    const std::string& name = runningUserName();
    ASSERT_GT(name.size(), 2u) << "the scrubber only masks names longer than two characters";
    const std::string home = runningHomeFolders().front();
    // Places the name in each form the scrubber has to catch: as a word between blanks, inside the
    // real home folder, and in a /Users path, which also matters where the home folder lies
    // elsewhere.
    const std::string gitLine = "git version 2.39.5 (built by " + name + " in " + home +
                                "/src/git, /Users/" + name + "/bin/git)\n";
    const Verification run = verify(gives(marked(kToolsPath)), gives(marked(gitLine)));
    ASSERT_TRUE(run.result.passed);
    // The result still holds the unmasked line, so the masking checked below has to happen when
    // the event is built. Anything else that sends the raw output must scrub it itself.
    ASSERT_EQ(run.result.rawOutput, gitLine);

    const auto event =
        TelemetryEvents::verifyPassed(run.result.rawOutput, *run.result.engineOutcome, {});
    EXPECT_EQ(event.first, "verify_passed");
    const auto* value = event.second.at("cli_version_excerpt").as<JSONValue::String>();
    // The typed access gives null if the value is not a string, so this must be checked before the
    // text is read.
    ASSERT_NE(value, nullptr);
    const std::string excerpt = value->value;
    EXPECT_EQ(excerpt.find(home + "/"), std::string::npos) << excerpt;
    EXPECT_EQ(excerpt.find("/Users/" + name), std::string::npos) << excerpt;
    EXPECT_EQ(excerpt.find(" " + name + " "), std::string::npos) << excerpt;
    // Guards against an excerpt that passes the checks above merely by being empty.
    EXPECT_NE(excerpt.find("git version 2.39.5"), std::string::npos) << excerpt;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
