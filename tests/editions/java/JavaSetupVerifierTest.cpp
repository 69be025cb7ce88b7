/*
 * Checks how the Java verifier turns the answers of two shell commands, one for the Java version
 * and one for JAVA_HOME, into a verdict. A fake process runner is loaded with canned results keyed
 * by command line, the verifier runs against it, and the tests inspect both the result and the
 * recorded calls. The runner belongs to the fixture and keeps its answers, so a test that verifies
 * more than once installs a new runner before the next run. The bare pass rule is tested at the
 * end without a shell.
 */
#include "editions/java/JavaSetupVerifier.h"

#include "fakes/FakeProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FakeProcessRunner;

// The fake looks answers up by this command line, so it must match what the verifier runs
// character for character. The echoed marker separates Java's output from anything the start-up
// files print, and 2>&1 is needed because java -version writes to standard error.
const std::string kVersionCommand = "/bin/zsh -lc echo __QRVN_CMD_OUTPUT__; java -version 2>&1";
// Marker and value share one line here, so an unset variable still yields a recognisable line with
// nothing after the colon.
const std::string kJavaHomeCommand = "/bin/zsh -lc echo __BKW_VERIFY_JAVA_HOME__:$JAVA_HOME";
const std::string kVersionLine = "openjdk version \"21.0.2\" 2024-01-16";
// Built from kVersionLine, so it has to stay below it: globals in one source file are initialised
// in the order they are defined.
const std::string kVersionOutput =
    kVersionLine + "\nOpenJDK Runtime Environment Temurin-21.0.2+13 (build 21.0.2+13)\n";
const std::string kJDK = "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home";

// What the two shell commands answer; an absent answer means the shell cannot be started.
struct Shell {
    std::optional<ProcessResult> version;
    std::optional<ProcessResult> javaHome;
};

// Puts the text on the lines after the marker, as the real command would. A non-zero status stands
// for a java that failed after the shell itself had started.
ProcessResult marked(const std::string& text, int32_t status = 0) {
    return {status, "__QRVN_CMD_OUTPUT__\n" + text, ""};
}

ProcessResult javaHomeIs(const std::string& value) {
    return {0, "__BKW_VERIFY_JAVA_HOME__:" + value + "\n", ""};
}

// Holds the fake runner and loads it just before a run, so a test states the shell's answers and
// the profile in one call.
class JavaSetupVerifierTest : public ::testing::Test {
protected:
    SetupVerificationResult verify(const Shell& answers,
                                   const std::optional<SystemProfile>& profile) {
        // A missing answer is not registered at all, which is how the fake plays a shell that
        // cannot be started.
        if (answers.version)
            runner->on(kVersionCommand, *answers.version);
        if (answers.javaHome)
            runner->on(kJavaHomeCommand, *answers.javaHome);
        return JavaSetupVerifier().verify(profile, ShellRunner{runner}, nullptr);
    }

    // Shared with the ShellRunner built in verify, so the recorded calls can still be read after
    // the verifier is gone.
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
};

// A known Varnock executable is the one thing that excuses an unset JAVA_HOME in the cases below.
SystemProfile withVarnock() {
    SystemProfile profile;
    profile.varnockExecutable = "/Users/alice/.varnock/bin/varnock";
    return profile;
}

// To pass, the version run must exit with 0 and contain the word "version" in upper or lower case,
// and JAVA_HOME must be non-blank unless Varnock is present. Varnock excuses JAVA_HOME just when
// Java itself works: with exit code 127 both checks are reported as failed.
TEST_F(JavaSetupVerifierTest, Verdicts) {
    struct Case {
        const char* name;
        Shell shell;
        std::optional<SystemProfile> profile;
        bool passed;
        // On a pass this starts with the first non-blank line of the version output, trimmed. On a
        // failure it stays empty along with the details, even if one of the two checks held, as
        // with a broken Java and JAVA_HOME set.
        std::vector<std::string> verifiedItems;
        std::map<std::string, std::string> details;
        // The order counts, because vectors are compared: "java" comes before "java_home".
        std::vector<std::string> failedChecks;
    } cases[] = {
        {"Java runs, JAVA_HOME set",
         {marked(kVersionOutput), javaHomeIs(kJDK)},
         SystemProfile{},
         true,
         {kVersionLine, "JAVA_HOME set to " + kJDK},
         {{"java_home", kJDK}},
         {}},
        {"Java runs, JAVA_HOME unset, no Varnock",
         {marked(kVersionOutput), javaHomeIs("")},
         SystemProfile{},
         false,
         {},
         {},
         {"java_home"}},
        {"Java runs, JAVA_HOME unset, no profile",
         {marked(kVersionOutput), javaHomeIs("")},
         std::nullopt,
         false,
         {},
         {},
         {"java_home"}},
        {"Java runs, JAVA_HOME unset, Varnock looks after Java",
         {marked(kVersionOutput), javaHomeIs("")},
         withVarnock(),
         true,
         {kVersionLine},
         {},
         {}},
        {"no working Java, JAVA_HOME unset",
         {marked("The operation couldn't be completed. Unable to locate a Java Runtime.", 1),
          javaHomeIs("")},
         SystemProfile{},
         false,
         {},
         {},
         {"java", "java_home"}},
        {"no working Java, JAVA_HOME set",
         {marked("The operation couldn't be completed.", 1), javaHomeIs(kJDK)},
         SystemProfile{},
         false,
         {},
         {},
         {"java"}},
        {"no working Java, JAVA_HOME unset, Varnock",
         {marked("zsh: command not found: java", 127), javaHomeIs("")},
         withVarnock(),
         false,
         {},
         {},
         {"java", "java_home"}},
        {"JAVA_HOME of blanks and tabs counts as unset",
         {marked(kVersionOutput), javaHomeIs("  \t ")},
         SystemProfile{},
         false,
         {},
         {},
         {"java_home"}},
        {"exit 0 without the word version",
         {marked("Usage: java [options]\n"), javaHomeIs(kJDK)},
         SystemProfile{},
         false,
         {},
         {},
         {"java"}},
        {"the word version in capitals",
         {marked("OPENJDK VERSION 21\n"), javaHomeIs(kJDK)},
         SystemProfile{},
         true,
         {"OPENJDK VERSION 21", "JAVA_HOME set to " + kJDK},
         {{"java_home", kJDK}},
         {}},
        {"version output with a blank first line",
         {marked("\n  " + kVersionLine + "\t\n"), javaHomeIs(kJDK)},
         SystemProfile{},
         true,
         {kVersionLine, "JAVA_HOME set to " + kJDK},
         {{"java_home", kJDK}},
         {}},
        {"shells that cannot be started",
         {std::nullopt, std::nullopt},
         SystemProfile{},
         false,
         {},
         {},
         {"java", "java_home"}},
    };
    for (const auto& c : cases) {
        // Answers from an earlier case would otherwise remain registered. The last case, whose
        // shells cannot start, would then find a working Java.
        runner = std::make_shared<FakeProcessRunner>();
        const auto result = verify(c.shell, c.profile);
        EXPECT_EQ(result.passed, c.passed) << c.name;
        EXPECT_EQ(result.engineOutcome, c.passed ? "likely_resolved" : "blocked") << c.name;
        EXPECT_EQ(result.verifiedItems, c.verifiedItems) << c.name;
        EXPECT_EQ(result.details, c.details) << c.name;
        EXPECT_EQ(result.failedChecks, c.failedChecks) << c.name;
        // A failed check is an ordinary verdict, not an error, so even the cases whose shells
        // cannot start leave the error text unset.
        EXPECT_FALSE(result.errorText) << c.name;
        EXPECT_TRUE(result.messageLines.empty()) << c.name;
    }
}

TEST_F(JavaSetupVerifierTest, ReportsTheVersionRunsOutputAndStatus) {
    auto result = verify({marked("no java here", 3), javaHomeIs(kJDK)}, SystemProfile{});
    // The marker line is stripped from the reported output, while the exit code is passed on
    // unchanged.
    EXPECT_EQ(result.rawOutput, "no java here");
    EXPECT_EQ(result.exitCode, 3);

    // Without a new runner the first answer, exit code 3, would still be registered for the
    // version command.
    runner = std::make_shared<FakeProcessRunner>();
    result = verify({std::nullopt, javaHomeIs(kJDK)}, SystemProfile{});
    EXPECT_EQ(result.rawOutput, "");
    // A shell that never started has no exit code of its own; -1 with empty output stands for
    // that.
    EXPECT_EQ(result.exitCode, -1);
}

// Text before the version marker is dropped and the rest is kept whole, including its final
// newline. For JAVA_HOME the later of two marker lines counts, so /old/jdk loses to kJDK. The
// value ends with its line and is trimmed, which keeps the logout message out of it.
TEST_F(JavaSetupVerifierTest, StartUpFilesPrintingAroundTheMarkersChangeNothing) {
    const ProcessResult version{0, "Welcome back!\n__QRVN_CMD_OUTPUT__\n" + kVersionOutput, ""};
    const ProcessResult javaHome{
        0,
        "__BKW_VERIFY_JAVA_HOME__:/old/jdk\nnoise\n\n__BKW_VERIFY_JAVA_HOME__: " + kJDK +
            " \nbye from .zlogout\n",
        ""};
    const auto result = verify({version, javaHome}, SystemProfile{});
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.rawOutput, kVersionOutput);
    EXPECT_EQ(result.details.at("java_home"), kJDK);
}

TEST_F(JavaSetupVerifierTest, RunsBothCommandsInAFreshLoginShellWithTheInheritedEnvironment) {
    verify({marked(kVersionOutput), javaHomeIs(kJDK)}, std::nullopt);
    std::vector<std::string> lines;
    for (const auto& call : runner->calls()) {
        lines.push_back(call.commandLine());
        // An unset environment means the child inherits the app's own instead of getting a
        // replacement.
        EXPECT_FALSE(call.environment) << call.commandLine();
    }
    // Sorting removes any dependence on which command runs first. The JAVA_HOME command then
    // leads, because its marker goes on with B and the other with Q. Comparing the whole list also
    // rules out a third command or a repeated one.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{kJavaHomeCommand, kVersionCommand}));
}

// The rule takes whether JAVA_HOME is required, the version run and the JAVA_HOME value. An empty
// value counts as missing, a set one cannot rescue exit code 1, and without the requirement an
// absent one does no harm. The row with "Version" shows that the match ignores case and needs no
// number.
TEST(JavaVersionPasses, NeedsAVersionAndJavaHomeWhenRequired) {
    using Output = Verifier::JavaVersionOutput;
    struct Case {
        bool required;
        Output version;
        std::optional<std::string> javaHome;
        bool passes;
    } cases[] = {
        {true, {"java version \"21\"", 0}, "/jdk", true},
        {true, {"java version \"21\"", 0}, std::nullopt, false},
        {true, {"java version \"21\"", 0}, "", false},
        {false, {"java version \"21\"", 0}, std::nullopt, true},
        {false, {"java version \"21\"", 1}, "/jdk", false},
        {false, {"", -1}, "/jdk", false},
        {false, {"Version", 0}, std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(javaVersionPasses(c.required, c.version, c.javaHome), c.passes)
            << c.version.merged << " " << c.required;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
