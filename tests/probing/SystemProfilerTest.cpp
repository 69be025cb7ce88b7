/*
 * Runs the profiler's detection methods against a scripted process runner and an in-memory file
 * system, so no real program or disk state decides a result. A test scripts the output of exact
 * command lines, adds files and folders, then calls one detector and checks its answer. Some tests
 * also check which programs ran and with what time limit. The administrator check reads the USER
 * environment variable, so the tests that touch it save the value first and put it back at the
 * end.
 */
#include "probing/SystemProfiler.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Holds the fake runner and file system that the tests fill before they ask for a profiler.
class SystemProfilerTest : public ::testing::Test {
protected:
    // Builds a new profiler from the current members on each call, so a test can replace runner_
    // between cases and the next call uses the new one.
    SystemProfiler profiler() { return SystemProfiler{ShellRunner{runner_}, files_, nullptr}; }
    // Scripts the login-shell lookup that whichAll runs. The command line must match in full for
    // the fake to answer with this output.
    void whichFinds(const std::string& command, const std::string& output, int32_t status = 0) {
        runner_->on("/bin/zsh -lc /usr/bin/which -a " + command, {status, output, ""});
    }
    std::shared_ptr<test::FakeProcessRunner> runner_ = std::make_shared<test::FakeProcessRunner>();
    std::shared_ptr<test::InMemoryFileSystem> files_ =
        std::make_shared<test::InMemoryFileSystem>("/Users/tester");
};

// An answer of 1 from sysctl settles the matter and uname is not run. Any other answer in the
// table, including 0 or no start at all, leads to uname, so "0" followed by "arm64" still gives
// Apple silicon.
TEST_F(SystemProfilerTest, ArchitectureFromSysctlThenUname) {
    struct Case {
        std::optional<std::string> sysctl, uname;
        Architecture expected;
        bool unameRun;
    } cases[] = {
        {"1\n", "x86_64\n", Architecture::appleSilicon, false},
        {"", "x86_64\n", Architecture::intel, true},
        {"0\n", "arm64\n", Architecture::appleSilicon, true},
        {"", "i386\n", Architecture::unknown, true},
        {std::nullopt, std::nullopt, Architecture::unknown, true},
    };
    for (const auto& c : cases) {
        // A new runner for each case keeps the call count below from including earlier cases.
        runner_ = std::make_shared<test::FakeProcessRunner>();
        if (c.sysctl)
            runner_->on("/usr/sbin/sysctl -in hw.optional.arm64", {0, *c.sysctl, ""});
        if (c.uname)
            runner_->on("/usr/bin/uname -m", {0, *c.uname, ""});
        EXPECT_EQ(profiler().detectArchitecture(), c.expected);
        // A program that cannot start still counts as a call, which is why the last row expects
        // two.
        EXPECT_EQ(runner_->calls().size(), c.unameRun ? 2u : 1u);
    }
}

// The printed text decides, not the exit status, which is 64 in every scripted row. Just an answer
// that begins with "no", in either letter case, gives false. An unclear answer or a program that
// cannot start counts as an administrator.
TEST_F(SystemProfilerTest, AdministratorAnswers) {
    const char* old = std::getenv("USER");
    const std::string saved = old ? old : "";
    // The user name is part of the scripted command line, so it has to be fixed before the
    // profiler asks.
    setenv("USER", "ada", 1);
    struct Case {
        std::optional<std::string> output;
        bool expected;
    } cases[] = {{"yes ada is a member of admin\n", true},
                 {"No ada is NOT a member of admin\n", false},
                 {"YES\n", true},
                 {"Group not found.\n", true},
                 {std::nullopt, true}};
    for (const auto& c : cases) {
        runner_ = std::make_shared<test::FakeProcessRunner>();
        if (c.output)
            runner_->on("/usr/sbin/dseditgroup -o checkmember -m ada admin", {64, *c.output, ""});
        EXPECT_EQ(profiler().detectAdministrator(), c.expected)
            << c.output.value_or("(cannot start)");
    }
    setenv("USER", "", 1);
    runner_ = std::make_shared<test::FakeProcessRunner>();
    EXPECT_TRUE(profiler().detectAdministrator());
    EXPECT_TRUE(runner_->calls().empty()) << "an empty user name runs nothing";
    setenv("USER", saved.c_str(), 1);
}

// A plain file with the bundle's name does not count as an installed app; it must be a folder, in
// the system or the user's own Applications folder.
TEST_F(SystemProfilerTest, AppBundlesAreFoldersInEitherApplicationsFolder) {
    files_->addDirectory("/Users/tester/Applications/Zed.app");
    files_->addFile("/Applications/Cursor.app", "not a bundle");
    EXPECT_TRUE(profiler().appInstalled("Zed.app"));
    EXPECT_FALSE(profiler().appInstalled("Cursor.app"));
    EXPECT_FALSE(profiler().appInstalled("Kiro.app"));
}

// The shell lookup fails, so the copy is found through a known location. Both lists then hold the
// same path, and an off-path copy is enough to set claudeCodeCLI.
TEST_F(SystemProfilerTest, ClaudeFoundOnlyOffThePath) {
    files_->addExecutable("/Users/tester/.claude/local/claude");
    whichFinds("claude", "claude not found\n", 1);
    const auto tooling = profiler().detectAITooling();
    EXPECT_EQ(tooling.claudeCliLocations,
              std::vector<std::string>{"/Users/tester/.claude/local/claude"});
    EXPECT_EQ(tooling.claudeCliOffPathLocations, tooling.claudeCliLocations);
    EXPECT_TRUE(tooling.claudeCodeCLI);
    EXPECT_FALSE(tooling.codexCLI);
}

// whichAll passes on repeated lines as printed, and detectAITooling removes the repeats. Once the
// lookup finds a copy on the path, the off-path list stays empty, even though two more copies were
// found that the lookup did not print.
TEST_F(SystemProfilerTest, ClaudeOnThePathIsListedOnceAndInOrder) {
    files_->addExecutable("/Users/tester/.local/bin/claude");
    files_->addExecutable("/usr/local/bin/claude");
    files_->addExecutable("/opt/homebrew/bin/claude");
    whichFinds("claude", "/Users/tester/.local/bin/claude\n/Users/tester/.local/bin/claude\n");
    EXPECT_EQ(profiler().whichAll("claude"),
              (std::vector<std::string>{"/Users/tester/.local/bin/claude",
                                        "/Users/tester/.local/bin/claude"}));
    const auto tooling = profiler().detectAITooling();
    EXPECT_EQ(tooling.claudeCliLocations,
              (std::vector<std::string>{"/Users/tester/.local/bin/claude",
                                        "/opt/homebrew/bin/claude", "/usr/local/bin/claude"}));
    EXPECT_TRUE(tooling.claudeCliOffPathLocations.empty());
}

// The codex path exists and is executable, so the exit status of 1 alone discards it. For aider
// the exit status is 0, but an alias line and a path with no file behind it are both dropped.
TEST_F(SystemProfilerTest, WhichFailingOrPrintingJunkFindsNothing) {
    files_->addExecutable("/opt/homebrew/bin/codex");
    whichFinds("codex", "/opt/homebrew/bin/codex\n", 1);
    EXPECT_TRUE(profiler().whichAll("codex").empty());
    whichFinds("aider", "aider: aliased to python -m aider\n/nowhere/aider\n");
    EXPECT_TRUE(profiler().whichAll("aider").empty());
}

// The name becomes part of a command line for zsh, so names with spaces, shell characters or a
// leading dash, and the empty name, are refused before anything runs.
TEST_F(SystemProfilerTest, CommandNamesThatAreNotPlainNeverReachTheShell) {
    for (const std::string name : {"claude; rm -rf ~", "$(id)", "a b", "-a", ""})
        EXPECT_TRUE(profiler().whichAll(name).empty()) << name;
    EXPECT_TRUE(runner_->calls().empty());
}

// One bundle can answer two questions: Warp.app sets warpApp in the AI tooling and also a flag in
// the terminals. Windsurf.app is reported through the devin field, and the IntelliJ Community
// Edition bundle counts as intellij.
TEST_F(SystemProfilerTest, EditorsAndTerminals) {
    files_->addDirectory("/Applications/Windsurf.app");
    files_->addDirectory("/Applications/IntelliJ IDEA CE.app");
    files_->addDirectory("/Applications/Warp.app");
    files_->addDirectory("/Applications/kitty.app");
    files_->addDirectory("/Applications/Pellum.app");
    const auto tooling = profiler().detectAITooling();
    EXPECT_TRUE(tooling.devin);
    EXPECT_TRUE(tooling.intellij);
    EXPECT_TRUE(tooling.warpApp);
    EXPECT_EQ(profiler().detectTerminals(),
              (Terminals{false, false, true, false, false, true, false}));
    EXPECT_EQ(profiler().detectMarkdownEditors(), (MarkdownEditors{false, false, true}));
}

// In the first folder a JDK needs a bin/java file under a visible entry; mode 0644 shows that it
// need not be executable.
TEST_F(SystemProfilerTest, VarnockJDKRules) {
    EXPECT_FALSE(profiler().detectVarnockJDK("/Users/tester"));
    files_->addDirectory("/Users/tester/.varnock/jdks/.hidden/Contents/Home/bin");
    files_->addFile("/Users/tester/.varnock/jdks/.hidden/Contents/Home/bin/java");
    EXPECT_FALSE(profiler().detectVarnockJDK("/Users/tester")) << "dot entries are skipped";
    files_->addFile("/Users/tester/.varnock/jdks/temurin-21/Contents/Home/bin/java", "", 0644);
    EXPECT_TRUE(profiler().detectVarnockJDK("/Users/tester")) << "existence is enough";

    // In the user's JavaVirtualMachines folder, an empty bundle of this name is enough, with no
    // java file inside.
    auto other = std::make_shared<test::InMemoryFileSystem>("/Users/tester");
    other->addDirectory("/Users/tester/Library/Java/JavaVirtualMachines/varnock-21.jdk");
    EXPECT_TRUE(
        (SystemProfiler{ShellRunner{runner_}, other, nullptr}.detectVarnockJDK("/Users/tester")));
}

// Known locations come first and which is the fallback, run directly and not through a login
// shell. That is why the copy in .local/bin replaces the one which reported as soon as it exists.
TEST_F(SystemProfilerTest, MiseCandidatesThenWhichOnTheApplicationsPath) {
    EXPECT_FALSE(profiler().findMise());
    runner_->on("/usr/bin/which mise", {0, "/Users/tester/bin/mise\n", ""});
    EXPECT_FALSE(profiler().findMise()) << "not an executable file";
    files_->addExecutable("/Users/tester/bin/mise");
    EXPECT_EQ(profiler().findMise(), std::filesystem::path("/Users/tester/bin/mise"));
    files_->addExecutable("/Users/tester/.local/bin/mise");
    EXPECT_EQ(profiler().findMise(), std::filesystem::path("/Users/tester/.local/bin/mise"));
    files_->addExecutable("/opt/homebrew/bin/varnock");
    EXPECT_EQ(profiler().findVarnock(), std::filesystem::path("/opt/homebrew/bin/varnock"));
}

// Each probe is also given a plausible output, so a result that used the output of a timed-out run
// would show up here as a wrong answer.
TEST_F(SystemProfilerTest, ProgramProbesPastTheirTimeLimitGiveTheirNotFoundValues) {
    const char* old = std::getenv("USER");
    const std::string saved = old ? old : "";
    setenv("USER", "ada", 1);
    for (const char* commandLine :
         {"/usr/sbin/sysctl -in hw.optional.arm64", "/usr/bin/uname -m",
          "/usr/sbin/dseditgroup -o checkmember -m ada admin", "/usr/bin/which mise"})
        runner_->onTimeLimitPassed(commandLine);
    // Had these outputs been used, the answers would be Apple silicon, not an administrator, and
    // /bin/sh as mise.
    runner_->on("/usr/bin/uname -m", {0, "arm64\n", ""});
    runner_->on("/usr/sbin/dseditgroup -o checkmember -m ada admin", {0, "no\n", ""});
    runner_->on("/usr/bin/which mise", {0, "/bin/sh\n", ""});
    files_->addExecutable("/bin/sh");
    EXPECT_EQ(profiler().detectArchitecture(), Architecture::unknown);
    EXPECT_TRUE(profiler().detectAdministrator());
    EXPECT_FALSE(profiler().findMise());
    // Four programs ran, sysctl, uname, dseditgroup and which, each with the same limit.
    EXPECT_EQ(runner_->timeLimits(), std::vector<double>(4, kProbeProgramTimeLimit.count()));

    // Login shells have a limit of their own, checked separately from the four above.
    runner_->onTimeLimitPassed("/bin/zsh -lc /usr/bin/which -a claude");
    whichFinds("claude", "/bin/sh\n");
    EXPECT_TRUE(profiler().whichAll("claude").empty())
        << "a login shell past its limit finds nothing";
    EXPECT_EQ(runner_->timeLimits().back(), kLoginShellTimeLimit.count());
    setenv("USER", saved.c_str(), 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
