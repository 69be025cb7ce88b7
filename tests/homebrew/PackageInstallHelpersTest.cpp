/*
 * Exercises the helpers that install a macOS package with administrator rights: the command each
 * form builds, the reading of its output, and the digest and signature checks on the package. Most
 * tests give a fake runner a list of output, exit and start-failure events under an exact command
 * line, call the helper, and compare the outcome. The exact command text is therefore part of what
 * is tested, and the answer has to be registered before the helper runs. A few tests use a real
 * shell or the real file system instead, where quoting or file kinds matter. The tests that stop a
 * step run the helper on a second thread and first wait for it to reach the point of interest.
 */
#include "homebrew/PackageInstallHelpers.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"
#include "fakes/ScriptedProgramsRunner.h"
#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"
#include "support/PlatformError.h"
#include "support/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::FakeProcessRunner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Line = ProcessStreamEvent;

// The fake runner never opens this path, so no such file has to exist. It has no space or quote,
// which lets the command lines below be built by plain joining.
constexpr const char* kPackage = "/Users/ada/Library/Caches/Quorvane/temurin-25-aarch64.pkg";
constexpr const char* kPrompt = "Quorvane needs your Mac password to install Java.";

// The key under which the fake runner finds its answer: program and arguments joined by single
// spaces. It must follow the argument list of sudoInstallerArguments, or the registered events are
// not found.
std::string sudoCommandLine(const std::string& package = kPackage) {
    return "/usr/bin/sudo -A /usr/sbin/installer -pkg " + package + " -target /";
}

// Takes the script from the helper itself, so tests that use this key do not notice a wrong
// script. The InstallerCommandTest cases pin its exact text.
std::string osascriptCommandLine(const std::string& package = kPackage) {
    return "/usr/bin/osascript -e " + adminPromptInstallScript(package, kPrompt);
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// ---- the password test ---------------------------------------------------------------------

TEST(PasswordFailureTest, RecognisesEachPhraseOfAPasswordNotGiven) {
    struct Case {
        const char* output;
        bool failure;
    };
    // The phrases count wherever they stand: "a password is required" is found behind "sudo:" as
    // well as behind "password:". "sorry, try again." must not count, since sudo prints it after a
    // wrong attempt and then may ask again.
    const Case cases[] = {
        {"sudo: a password is required", true},
        {"password: a password is required\n", true},
        {"0:146: execution error: user canceled. (-128)", true},
        {"sudo: no askpass program specified, try setting sudo_askpass", true},
        {"sudo: unable to run askpass", true},
        {"authentication failed", true},
        {"installer: the install was successful.", false},
        {"sorry, try again.", false},
        // Callers lower-case; the test itself does not.
        {"Sudo: A Password Is Required", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPasswordFailure(c.output), c.failure) << c.output;
}

// ---- digests -------------------------------------------------------------------------------

TEST(Sha256HexTest, GivesTheWellKnownDigestsInLowerCase) {
    // Empty input still has to be finished into a digest; a helper that returned early with an
    // empty string would fail here.
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(bytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256HexTest, DigestOfAFileReadInPiecesEqualsTheDigestOfItsBytes) {
    test::TemporaryHome home;
    // Past several 64 KiB pieces, ending in the middle of one.
    std::string bytes;
    // One byte is added per turn, so the size ends at exactly 300,001. The values repeat every 251
    // bytes, and 65,536 is 261 times 251 plus 25, so neighbouring pieces start at different points
    // of the pattern. Pieces that were dropped, repeated or swapped would change the digest.
    for (int i = 0; bytes.size() < 300'001; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    const auto file = home.write("package.pkg", bytes);
    LiveFileSystem live;
    EXPECT_EQ(sha256HexOfFile(live, file), sha256Hex(bytesOf(bytes)));

    test::InMemoryFileSystem memory;
    memory.addFile("/tmp/a.pkg", "abc");
    EXPECT_EQ(sha256HexOfFile(memory, "/tmp/a.pkg"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A missing file already fails when it is opened. A folder is a separate case, because POSIX
    // lets one be opened for reading and fails only at the read.
    EXPECT_THROW(sha256HexOfFile(live, home.path() / "missing.pkg"), PlatformError);
    EXPECT_THROW(sha256HexOfFile(live, home.path()), PlatformError); // a folder
    // A pipe in the package's place fails at once instead of waiting for a writer.
    const auto pipe = home.path() / "pipe.pkg";
    // Has to be an ASSERT: without the pipe, the next call would throw for a missing file and the
    // test would pass for the wrong reason.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THROW(sha256HexOfFile(live, pipe), PlatformError);
}

// ---- the two command forms ------------------------------------------------------------------

TEST(InstallerCommandTest, SudoFormRunsTheInstallerOnThePackageForTheWholeDisk) {
    // The path with a space stays a single argument and gets no quotes, because no shell splits
    // this form. With -A, sudo takes the password from the program named in SUDO_ASKPASS instead
    // of the terminal.
    EXPECT_THAT(sudoInstallerArguments("/tmp/a b.pkg"),
                ElementsAre("-A", "/usr/sbin/installer", "-pkg", "/tmp/a b.pkg", "-target", "/"));
}

// The path passes through two readers. It is put in single quotes for the shell first, and then
// the whole command is escaped as an AppleScript literal, which AppleScript undoes before the
// shell sees it. The prompt never reaches the shell, so it gets the AppleScript escapes alone.
TEST(InstallerCommandTest, AdminPromptScriptQuotesThePathForTheShellAndBothTextsForAppleScript) {
    EXPECT_EQ(adminPromptInstallScript("/tmp/jdk.pkg", "Install Java"),
              "do shell script \"/usr/sbin/installer -pkg '/tmp/jdk.pkg' -target /\" with "
              "administrator privileges with prompt \"Install Java\"");
    // A backslash is doubled before a double quote gets its backslash: a path ending in a
    // backslash and a quote becomes three backslashes and a quote.
    EXPECT_EQ(adminPromptInstallScript("/tmp/a\\\"", "say \"yes\" \\ now"),
              "do shell script \"/usr/sbin/installer -pkg '/tmp/a\\\\\\\"' -target /\" with "
              "administrator privileges with prompt \"say \\\"yes\\\" \\\\ now\"");
}

// The command inside `do shell script "…"`, as AppleScript reads the literal.
std::string shellCommandOf(const std::string& script) {
    const std::string opening = "do shell script \"";
    // A non-fatal check, since the fatal googletest assertions cannot be used in a function that
    // returns a value.
    EXPECT_EQ(script.rfind(opening, 0), 0u);
    std::string command;
    for (std::size_t i = opening.size(); i < script.size(); ++i) {
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the literal: three backslashes and a quote come out as one backslash and a quote. An
        // escape such as \n would come out as a plain n, so the path with a line feed matches only
        // if the script holds the line feed itself.
        if (script[i] == '\\' && i + 1 < script.size()) {
            command += script[++i];
            continue;
        }
        // The first quote without a backslash closes the literal; the privileges and prompt
        // clauses after it are not read.
        if (script[i] == '"')
            return command;
        command += script[i];
    }
    ADD_FAILURE() << "the literal does not end: " << script;
    return command;
}

TEST(InstallerCommandTest, NothingInAPackagePathIsReadByTheShellOfTheAdminPrompt) {
    test::TemporaryHome home;
    const auto marker = home.path() / "touched";
    // Each path tests a different piece of shell syntax. Dollar-parenthesis and backticks would
    // run even inside double quotes, a single quote would close the shell's own quoting, and the
    // last two check that variables, quotes, backslashes and a line feed arrive unchanged. A
    // command that did run would create the marker file.
    const std::vector<std::string> paths = {
        "/tmp/$(touch " + marker.string() + ").pkg",
        "/tmp/`touch " + marker.string() + "`.pkg",
        "/tmp/it's; touch " + marker.string() + "; '.pkg",
        "/tmp/$HOME \"quoted\" back\\slash\\.pkg",
        "/tmp/line\nfeed.pkg",
    };
    LiveProcessRunner runner;
    for (const auto& path : paths) {
        // The shell receives the command with the installer swapped for a printer of its
        // arguments, one a line.
        auto command = shellCommandOf(adminPromptInstallScript(path, "Install Java"));
        const std::string installer = "/usr/sbin/installer";
        ASSERT_EQ(command.rfind(installer, 0), 0u);
        // printf repeats its format for every argument, so each one is followed by a bar. A path
        // split in two would show an extra bar, and a line feed inside a path is not mistaken for
        // a separator.
        command.replace(0, installer.size(), "printf '%s|'");
        const auto result = runner.run("/bin/sh", {"-c", command});
        EXPECT_EQ(result.standardOutput, "-pkg|" + path + "|-target|/|") << path;
        EXPECT_FALSE(fs::exists(marker)) << path;
    }
}

// ---- reading a stream ----------------------------------------------------------------------

EventStream<ProcessStreamEvent> streamOf(std::vector<ProcessStreamEvent> events) {
    // The events are sent and the stream finished before anyone reads it, so a test can drain it
    // on its own thread without waiting. This relies on the stream holding on to unread events.
    auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
    for (auto& e : events)
        producer.send(std::move(e));
    producer.finish();
    // A structured binding is not moved by a plain return, so the move is written out.
    return std::move(stream);
}

TEST(DrainProcessStreamTest, FoldsLinesAndKeepsTheLastStatusAndStartFailure) {
    // The second of each repeated event wins: status 4 over 3, "second" over "first". Lines that
    // follow an exit are still collected, and an empty line adds a bare line feed.
    auto stream =
        streamOf({Line::line("one"), Line::exited(3), Line::line(""), Line::line("two"),
                  Line::failedToStart("first"), Line::failedToStart("second"), Line::exited(4)});
    EXPECT_EQ(drainProcessStream(stream),
              (ProcessStreamSummary{"one\n\ntwo\n", 4, std::string("second")}));

    // With no events the status is 0, the same as success. A caller therefore has to look at the
    // start failure before it trusts the status.
    auto silent = streamOf({});
    EXPECT_EQ(drainProcessStream(silent), (ProcessStreamSummary{"", 0, std::nullopt}));
}

TEST(DrainProcessStreamTest, KeepsTheLastLinesOfAnOutputPastItsLimit) {
    std::vector<ProcessStreamEvent> events;
    for (int i = 0; i < 1000; ++i)
        events.push_back(Line::line("line " + std::to_string(i)));
    events.push_back(Line::line("sudo: a password is required"));
    events.push_back(Line::exited(1));
    auto stream = streamOf(std::move(events));
    // The input is close to 9,000 bytes, while the two last lines take 9 and 29 bytes with their
    // line feeds and fit well inside 100. Keeping the end matters because the phrase that decides
    // the outcome can come last. The test leaves open whether the cut falls between lines.
    const auto summary = drainProcessStream(stream, 100);
    EXPECT_LE(summary.output.size(), 100u);
    EXPECT_THAT(summary.output, ::testing::EndsWith("line 999\nsudo: a password is required\n"));
    EXPECT_EQ(summary.exitStatus, 1);
}

// ---- the askpass form ----------------------------------------------------------------------

class AskpassInstallTest : public ::testing::Test {
protected:
    // Uses a new step for each call, since a step that was cancelled once stays cancelled and
    // would stop later runs.
    PrivilegedInstallOutcome run() {
        CancellableProcess step;
        return runInstallerWithAskpass(runner, files, kPackage, kPrompt, step);
    }
    // The password session's folder, from the environment the program was given.
    fs::path sessionFolder() const {
        // Looks at the most recent call, so it can be used after each round of a loop. The result
        // is an empty path if nothing was started or the program was given no environment of its
        // own.
        const auto calls = runner.calls();
        if (calls.empty() || !calls.back().environment)
            return {};
        return fs::path(calls.back().environment->at("SUDO_ASKPASS")).parent_path();
    }

    test::TemporaryHome home;
    FakeProcessRunner runner;
    // The real file system, so that the session's folder can be looked for on disk. It is held
    // through the interface to let a test put a failing one in its place.
    std::shared_ptr<FileSystemOperating> files = std::make_shared<LiveFileSystem>();
};

TEST_F(AskpassInstallTest, DecidesFromTheInstallersOutputAndStatus) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> events;
        PrivilegedInstallOutcome outcome;
    };
    // The rows fix the order of the decisions. Status 0 means installed even if the output says
    // "askpass". Otherwise a password phrase in the lower-cased output means canceled, then
    // trimmed output becomes the failure text, and output of blanks alone gives way to the
    // sentence with the exit code: "  ", "" and a tab trim to nothing, which leaves "error code
    // 1".
    const Case cases[] = {
        {"success",
         {Line::line("installer: The install was successful."), Line::exited(0)},
         PrivilegedInstallOutcome::installed()},
        {"silent failure",
         {Line::exited(1)},
         PrivilegedInstallOutcome::failed("The installer stopped with error code 1.")},
        {"blank output counts as none",
         {Line::line("  "), Line::line(""), Line::line("\t"), Line::exited(1)},
         PrivilegedInstallOutcome::failed("The installer stopped with error code 1.")},
        {"password required in mixed case",
         {Line::line("Sudo: A Password Is Required"), Line::exited(1)},
         PrivilegedInstallOutcome::canceled()},
        {"dialog cancelled",
         {Line::line("0:120: execution error: User canceled. (-128)"),
          Line::line("sudo: no password was provided"), Line::exited(1)},
         PrivilegedInstallOutcome::canceled()},
        {"installer error, trimmed",
         {Line::line(""), Line::line("installer: Error - the package is damaged."), Line::line(""),
          Line::exited(1)},
         PrivilegedInstallOutcome::failed("installer: Error - the package is damaged.")},
        {"password words with success still succeed",
         {Line::line("askpass"), Line::exited(0)},
         PrivilegedInstallOutcome::installed()},
        {"sudo cannot start",
         {Line::failedToStart("No such file or directory")},
         PrivilegedInstallOutcome::failed(
             "Couldn't ask for your Mac password: No such file or directory")},
    };
    for (const auto& c : cases) {
        // The command line is the same in each round, so the loop needs the newest registration to
        // be the one that answers.
        runner.onStream(sudoCommandLine(), c.events);
        EXPECT_EQ(run(), c.outcome) << c.name;
        // The session is cleaned up whatever the outcome.
        const auto folder = sessionFolder();
        // An empty path does not exist either, so this name check is what shows that a session
        // folder was really made before the next line finds it gone.
        EXPECT_THAT(folder.filename().string(), StartsWith("bkw-priv-")) << c.name;
        EXPECT_FALSE(fs::exists(folder)) << c.name;
    }
}

TEST_F(AskpassInstallTest, RunsSudoWithThePasswordSessionOverTheApplicationsEnvironment) {
    runner.onStream(sudoCommandLine(), {Line::exited(0)});
    // Set before the run so that it is part of the environment the helper starts from. Finding it
    // in the call shows that the session's variables are added to the application's and do not
    // replace them.
    setenv("QRVN_TEST_KEPT", "kept", 1);
    ASSERT_EQ(run(), PrivilegedInstallOutcome::installed());
    unsetenv("QRVN_TEST_KEPT");
    const auto calls = runner.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].environment);
    const auto& environment = *calls[0].environment;
    EXPECT_EQ(environment.at("QRVN_TEST_KEPT"), "kept");
    EXPECT_THAT(environment.at("SUDO_ASKPASS"), HasSubstr("/bkw-priv-"));
    // The text before the first colon is the first folder searched, so a program in the session's
    // folder is found ahead of one with the same name elsewhere.
    EXPECT_EQ(environment.at("PATH").substr(0, environment.at("PATH").find(':')),
              fs::path(environment.at("SUDO_ASKPASS")).parent_path().string());
}

TEST_F(AskpassInstallTest, ASessionThatCannotBePreparedStartsNothing) {
    // Fails the writing of text files and nothing else, so preparation stops partway. The error's
    // own message has to reach the outcome.
    files = std::make_shared<test::FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(), [](std::string_view operation, const std::string&) {
            if (operation == "writeString")
                throw PlatformError(ENOSPC, "The disk is full.");
        });
    EXPECT_EQ(run(),
              PrivilegedInstallOutcome::failed("Couldn't start the install: The disk is full."));
    EXPECT_TRUE(runner.calls().empty());
}

TEST_F(AskpassInstallTest, ACancelledStepIsCanceledEvenWhenTheInstallerEndsWell) {
    // The installer runs until the step's cancel stops it, and then exits 0.
    runner.onHangingStream(sudoCommandLine(), {Line::line("installer: Preparing")}, 0);
    // Declared before the future on purpose: the future from std::async waits in its destructor,
    // so the step and what else the task refers to are still alive until the task ends.
    CancellableProcess step;
    auto outcome = std::async(std::launch::async, [&] {
        return runInstallerWithAskpass(runner, files, kPackage, kPrompt, step);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Cancelling before the runner has recorded the call would test a step stopped before its
    // start, which is the separate case below. The deadline keeps a helper that starts nothing
    // from hanging the test.
    while (runner.calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    step.cancel();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The exit status is 0 here, which would otherwise mean installed, so the cancelled step has
    // to take precedence over the status.
    EXPECT_EQ(outcome.get(), PrivilegedInstallOutcome::canceled());
    EXPECT_FALSE(fs::exists(sessionFolder()));

    // A step cancelled before the start starts nothing.
    FakeProcessRunner idle;
    // Passes the step that was cancelled above, together with a runner that has no recorded calls,
    // so an empty list proves that nothing was started.
    EXPECT_EQ(runInstallerWithAskpass(idle, files, kPackage, kPrompt, step),
              PrivilegedInstallOutcome::canceled());
    EXPECT_TRUE(idle.calls().empty());
}

// ---- the administrator-prompt form ---------------------------------------------------------

TEST(AdminPromptInstallTest, DecidesFromTheDialogsOutputAndStatus) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> events;
        PrivilegedInstallOutcome outcome;
    };
    // Cancellation is recognised by the words in either case or by the code (-128) alone. The
    // installer's own error ends in (1), matches neither, and is passed on whole, including the
    // prefix osascript puts before it.
    const Case cases[] = {
        {"success",
         {Line::line("installer: The install was successful."), Line::exited(0)},
         PrivilegedInstallOutcome::installed()},
        {"dialog dismissed",
         {Line::line("0:180: execution error: User canceled. (-128)"), Line::exited(1)},
         PrivilegedInstallOutcome::canceled()},
        {"the code alone",
         {Line::line("execution error: (-128)"), Line::exited(1)},
         PrivilegedInstallOutcome::canceled()},
        {"the words in capitals",
         {Line::line("USER CANCELED"), Line::exited(1)},
         PrivilegedInstallOutcome::canceled()},
        {"silent failure",
         {Line::exited(1)},
         PrivilegedInstallOutcome::failed("The password box closed with error code 1.")},
        {"blank output counts as none",
         {Line::line(" "), Line::exited(1)},
         PrivilegedInstallOutcome::failed("The password box closed with error code 1.")},
        {"installer error",
         {Line::line("0:250: execution error: installer: Error - the package is damaged. (1)"),
          Line::exited(1)},
         PrivilegedInstallOutcome::failed(
             "0:250: execution error: installer: Error - the package is damaged. (1)")},
        {"osascript cannot start",
         {Line::failedToStart("Permission denied")},
         PrivilegedInstallOutcome::failed("Couldn't show the password box: Permission denied")},
    };
    for (const auto& c : cases) {
        // A new runner for each case lets the check below ask for exactly one call.
        FakeProcessRunner runner;
        runner.onStream(osascriptCommandLine(), c.events);
        CancellableProcess step;
        EXPECT_EQ(runInstallerWithAdminPrompt(runner, kPackage, kPrompt, step), c.outcome)
            << c.name;
        const auto calls = runner.calls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_FALSE(calls[0].environment) << c.name; // the application's own environment
    }
}

// The dialog waits for the user; the step's cancel stops it together with what it started.
TEST(AdminPromptInstallTest, CancellingTheStepStopsTheDialogAndItsChildren) {
    test::PidFile pids;
    test::ScriptedProgramsRunner runner;
    // Both processes write down their ids. The escaped dollars survive the outer shell and are
    // expanded by the inner bash; unescaped, both lines would show the outer shell's id. exec lets
    // sleep take over bash's process, so the recorded child id is that of the process that goes on
    // running.
    runner.on("/usr/bin/osascript", "echo \"dialog $$\" >> " + pids.path() +
                                        "; /bin/bash -c \"echo child \\$\\$ >> " + pids.path() +
                                        "; exec sleep 30\"");
    CancellableProcess step;
    auto outcome = std::async(std::launch::async, [&] {
        return runInstallerWithAdminPrompt(runner, kPackage, kPrompt, step);
    });
    // Two lines mean that the dialog and its child have both started. An earlier cancel might come
    // before the child exists and prove nothing about it.
    ASSERT_TRUE(pids.waitForLines(2));
    step.cancel();
    // Half the 30 seconds of the sleep, so a helper that merely waits for the script to end by
    // itself fails here.
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), PrivilegedInstallOutcome::canceled());
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

// ---- the package's signature ---------------------------------------------------------------

std::string signedOutput(const std::string& team, const std::string& kind = "Installer") {
    // Imitates the report of pkgutil, with the team and the certificate kind of the first chain
    // entry left open. The later entries name no team, so a match can come only from the first.
    return "Package \"temurin.pkg\":\n"
           "   Status: signed by a developer certificate issued by Apple for distribution\n"
           "   Certificate Chain:\n"
           "    1. Developer ID " +
           kind + ": Eclipse Foundation, Inc. (" + team +
           ")\n"
           "       Expires: 2027-08-02 22:17:09 +0000\n"
           "    2. Developer ID Certification Authority\n"
           "    3. Apple Root CA\n";
}

std::vector<ProcessStreamEvent> linesOf(const std::string& text, int status) {
    std::vector<ProcessStreamEvent> events;
    for (const auto& line : splitLines(text))
        events.push_back(Line::line(line));
    // The exit comes last, which lets a test drop it with pop_back to get a check that printed
    // everything and did not end.
    events.push_back(Line::exited(status));
    return events;
}

TEST(PKGSignatureTest, AcceptsOnlyADeveloperIDInstallerCertificateOfTheTeamFirstInTheChain) {
    struct Case {
        const char* name;
        std::string output;
        bool accepted;
    };
    // The near misses matter most: a team that differs in its last character, and "XJCDTMS22B4",
    // which contains the right team but not directly after the parenthesis. In the row with two
    // entries the right team stands second, and only the first entry counts.
    const Case cases[] = {
        {"the vendor's installer certificate", signedOutput("JCDTMS22B4"), true},
        {"another team", signedOutput("JCDTMS22B5"), false},
        {"an application certificate", signedOutput("JCDTMS22B4", "Application"), false},
        {"the team inside a longer one", signedOutput("XJCDTMS22B4"), false},
        {"the team only further down the chain",
         "    1. Developer ID Installer: Someone (OTHERTEAM1)\n"
         "    2. Developer ID Installer: Eclipse Foundation, Inc. (JCDTMS22B4)\n",
         false},
        {"no chain", "Package \"x.pkg\":\n   Status: no signature\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsDeveloperIDInstaller(c.output, "JCDTMS22B4"), c.accepted) << c.name;
    // With an empty team the report contains "()", which a search for the team in parentheses
    // would find. An empty team must be refused, not match.
    EXPECT_FALSE(showsDeveloperIDInstaller(signedOutput(""), ""));
}

TEST(PKGSignatureTest, OnlyACheckThatEndsWellAndNamesTheTeamPasses) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> pkgutil;
        bool passes;
    };
    // Both conditions are needed: the second row has the right team but status 1, the third has
    // status 0 but another team.
    const Case cases[] = {
        {"signed by the team", linesOf(signedOutput("JCDTMS22B4"), 0), true},
        {"a failing check that names the team", linesOf(signedOutput("JCDTMS22B4"), 1), false},
        {"another team", linesOf(signedOutput("OTHERTEAM1"), 0), false},
        {"pkgutil cannot start", {Line::failedToStart("No such file")}, false},
    };
    for (const auto& c : cases) {
        FakeProcessRunner runner;
        runner.onStream(std::string("/usr/sbin/pkgutil --check-signature ") + kPackage, c.pkgutil);
        CancellableProcess step;
        // Time on this clock moves only when a test advances it, so the limit cannot run out in
        // these cases, however slow the machine is.
        auto clock = std::make_shared<test::ManualClock>();
        EXPECT_EQ(hasDeveloperIDInstallerSignature(runner, kPackage, "JCDTMS22B4", step, clock),
                  c.passes)
            << c.name;
    }
}

TEST(PKGSignatureTest, ACheckThatHangsIsStoppedAtItsLimitAndCountsAsUnsigned) {
    FakeProcessRunner runner;
    // It has printed the vendor's signature, but a check that never ends is no answer.
    auto printed = linesOf(signedOutput("JCDTMS22B4"), 0);
    printed.pop_back();
    runner.onHangingStream(std::string("/usr/sbin/pkgutil --check-signature ") + kPackage, printed);
    CancellableProcess step;
    auto clock = std::make_shared<test::ManualClock>();
    auto passed = std::async(std::launch::async, [&] {
        return hasDeveloperIDInstallerSignature(runner, kPackage, "JCDTMS22B4", step, clock);
    });
    // The helper has to be asleep on its limit before the clock moves. Advancing earlier would let
    // it start its wait from the later time, and the steps below would not reach the limit.
    ASSERT_TRUE(clock->waitForSleeperDueIn(packageSignatureCheckLimit));
    clock->advance(packageSignatureCheckLimit - 1);
    // Shows that the check is still waiting just short of the limit. The 50 milliseconds are real
    // time, enough to notice a helper that gave up early.
    EXPECT_EQ(passed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Brings the total to exactly the limit, so the check must stop when the limit is reached and
    // not only once it is passed.
    clock->advance(1.0);
    ASSERT_EQ(passed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(passed.get());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
