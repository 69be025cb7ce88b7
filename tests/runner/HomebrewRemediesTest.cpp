// Homebrew's own install through the runner, the relays of the Homebrew remedies, the shell
// set-up and the line that turns on Claude Code's automatic updates.

#include "runner/HomebrewRemedyRelays.h"
#include "runner/SetupRemediationRunner.h"

#include "configuration/ShellConfigurator.h"
#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"
#include "services/ProductMarks.h"
#include "support/PlatformError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using test::outputLines;
using test::readAll;

constexpr const char* kHome = "/Users/x";
// Must lie under kHome, because the runner finds the file through the home of the file system it
// is given.
constexpr const char* kZprofile = "/Users/x/.zprofile";
// The whole line as it is written to the file. A file that mentions only the variable's name, even
// in a comment, already counts as set up.
constexpr const char* kAutoUpdateLine = "export CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=1";

// ---- Homebrew's installer through the runner ----------------------------------------------

// Bash running Homebrew's install script: prints its lines, answers as many password dialogs
// as asked (the session's prompts log) and exits with its status. Nothing else can start.
class InstallScriptRunner final : public ProcessRunning {
public:
    // The status is sent after the lines as the script's exit. The number of dialogs shows up only
    // in the log on disk and is not sent as an event, so the runner has to find it there.
    InstallScriptRunner(std::vector<std::string> lines, std::int32_t status, int dialogs)
        : lines_(std::move(lines)), status_(status), dialogs_(dialogs) {}

    // A program run this way fails like a missing executable. Only the streaming start below can
    // succeed.
    ProcessResult run(const std::string& executable, const std::vector<std::string>&,
                      const std::optional<Environment>&) override {
        throw PlatformError(ENOENT, executable);
    }
    // Works entirely before it returns: log, lines and exit are in place when the caller gets the
    // stream. The cancellation is ignored, as nothing is left running that could be stopped.
    EventStream<ProcessStreamEvent> streamLines(const std::string& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::optional<Environment>& environment,
                                                std::shared_ptr<LiveProcessCancellation>) override {
        auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
        {
            // Recorded before the command is checked, so attempts to start something other than
            // bash show up in the list as well.
            std::lock_guard lock(mutex_);
            executables_.push_back(executable);
        }
        // The order matters: the arguments must be known not to be empty before the first is read,
        // and the environment must be present before it is searched. Without SUDO_ASKPASS there is
        // also no place to write the log below.
        if (executable != "/bin/bash" || arguments.empty() || arguments[0] != "-c" ||
            !environment || !environment->count("SUDO_ASKPASS")) {
            producer.send(ProcessStreamEvent::failedToStart("No such file or directory"));
            producer.finish();
            // The explicit move is needed because a name from a structured binding is not moved
            // implicitly on return.
            return std::move(stream);
        }
        // The log lies beside the askpass program, with one line for each dialog answered. Two
        // dialogs leave two lines, which the runner reports as passwordAsked(2) if the install
        // fails.
        std::ofstream log(fs::path(environment->at("SUDO_ASKPASS")).parent_path() / "prompts");
        for (int i = 0; i < dialogs_; ++i)
            log << "asked\n";
        // Closing writes out the buffer. The log is thus complete on disk before the exit is sent
        // and the runner goes to read it.
        log.close();
        for (const auto& line : lines_)
            producer.send(ProcessStreamEvent::line(line));
        producer.send(ProcessStreamEvent::exited(status_));
        producer.finish();
        return std::move(stream);
    }
    std::vector<std::string> executables() const {
        // Returns a copy made under the lock, so the caller can use it after the lock is released.
        std::lock_guard lock(mutex_);
        return executables_;
    }

private:
    std::vector<std::string> lines_;
    std::int32_t status_;
    int dialogs_;
    // Mutable so that the const reader above can lock it. It guards executables_ alone; the other
    // members are not changed after construction.
    mutable std::mutex mutex_;
    std::vector<std::string> executables_;
};

class InstallHomebrewTest : public ::testing::Test {
protected:
    std::vector<Event> install(std::shared_ptr<InstallScriptRunner> script) {
        Runner runner;
        runner.process = script;
        // The real file system, because the script writes its log with an ordinary ofstream. In an
        // in-memory one the runner could not see it.
        runner.fs = std::make_shared<LiveFileSystem>();
        runner.clock = clock;
        runner.brewPath = std::nullopt; // the install never looks at it
        auto stream = runner.run(SetupRemediation::installHomebrew(), "not this reason");
        return readAll(stream);
    }
    test::TemporaryHome home;
    // No test here advances this clock, so a wait measured on it does not run out during an
    // install.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
};

// The number of dialogs can be known only when the script is over, so it is sent after the last
// line and before the end. A reader may stop at completed, and would miss it if it came later.
TEST_F(InstallHomebrewTest, AFailureAfterTwoDialogsReportsThemJustBeforeItsEnd) {
    auto script = std::make_shared<InstallScriptRunner>(
        std::vector<std::string>{"==> Checking for sudo"}, 1, 2);
    const auto events = install(script);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), Event::output("==> Checking for sudo"));
    EXPECT_EQ(events[events.size() - 2], Event::passwordAsked(2));
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_EQ(script->executables(), std::vector<std::string>{"/bin/bash"});
}

// One dialog was logged, yet none is reported: the count matters only for explaining a failure.
TEST_F(InstallHomebrewTest, ASuccessReportsNoDialogsAndEndsWithZero) {
    auto script = std::make_shared<InstallScriptRunner>(
        std::vector<std::string>{"==> Installation successful!"}, 0, 1);
    const auto events = install(script);
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::PasswordAsked>()) << event;
    EXPECT_EQ(events.front(), Event::output("==> Installation successful!"));
    EXPECT_EQ(events.back(), Event::completed(0));
}

// The exit status is 1, as in the failure above. What makes it a cancel is sudo's line saying that
// a password is required after a dialog was shown. It must then not be reported as completed too.
TEST_F(InstallHomebrewTest, ADismissedDialogEndsAsCanceled) {
    auto script = std::make_shared<InstallScriptRunner>(
        std::vector<std::string>{"sudo: a password is required"}, 1, 1);
    const auto events = install(script);
    EXPECT_EQ(events.back(), Event::canceled());
    for (const auto& event : events)
        EXPECT_FALSE(event.as<Event::Completed>()) << event;
}

// ---- the relays ----------------------------------------------------------------------------

// Every relay ends its remedy's stream exactly once, whatever the inner stream did.
TEST(HomebrewRemedyRelayTest, TheCaskRelayEndsExactlyOnceAndAnnouncesTheFirstLine) {
    using Brew = BrewRunner::Event;
    struct Case {
        const char* name;
        // Holds only what is sent; the stream is finished after it in each case. A list without
        // completed or canceled therefore stands for a stream that ended bare.
        std::vector<Brew> inner;
        std::vector<Event> relayed;
    };
    // The running event waits for the first line, so an install that prints nothing does not
    // announce itself. A bare end becomes completed(-1), while a real code such as 7 is kept.
    // After x and a bare end the reader gets three events: running, x and completed(-1).
    const std::vector<Case> cases{
        {"lines, then success",
         {Brew::output("==> Downloading"), Brew::output("==> Installing"), Brew::completed(0)},
         {Event::caskInstallRunning("warp"), Event::output("==> Downloading"),
          Event::output("==> Installing"), Event::completed(0)}},
        {"nothing printed", {Brew::completed(0)}, {Event::completed(0)}},
        {"canceled",
         {Brew::output("x"), Brew::canceled()},
         {Event::caskInstallRunning("warp"), Event::output("x"), Event::canceled()}},
        {"a failure keeps its code", {Brew::completed(7)}, {Event::completed(7)}},
        {"ended bare after a line",
         {Brew::output("x")},
         {Event::caskInstallRunning("warp"), Event::output("x"), Event::completed(-1)}},
        {"ended bare at once", {}, {Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [inner, producer] = BrewRunner::Stream::make();
        for (const auto& event : c.inner)
            producer.send(event);
        producer.finish();
        auto [stream, out] = Runner::Stream::make();
        // The inner stream is already finished, so the relay can run on this thread and returns
        // once it has passed everything on.
        relayCaskInstall(inner, "warp", out);
        EXPECT_EQ(readAll(stream), c.relayed);
    }
}

// Here the events go through one to one, the count of dialogs included, and no running event is
// added. A bare end is turned into completed(-1) as in the cask relay, so the reader does not wait
// for an ending that will not come.
TEST(HomebrewRemedyRelayTest, TheInstallerRelayPassesEveryEventAndEndsABareStream) {
    using Installer = HomebrewInstaller::Event;
    struct Case {
        const char* name;
        std::vector<Installer> inner;
        std::vector<Event> relayed;
    };
    const std::vector<Case> cases{
        {"failed after dialogs",
         {Installer::output("x"), Installer::passwordAsked(2), Installer::completed(1)},
         {Event::output("x"), Event::passwordAsked(2), Event::completed(1)}},
        {"canceled", {Installer::canceled()}, {Event::canceled()}},
        {"ended bare", {Installer::output("x")}, {Event::output("x"), Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [inner, producer] = HomebrewInstaller::Stream::make();
        for (const auto& event : c.inner)
            producer.send(event);
        producer.finish();
        auto [stream, out] = Runner::Stream::make();
        relayHomebrewInstall(inner, out);
        EXPECT_EQ(readAll(stream), c.relayed);
    }
}

TEST(HomebrewRemedyRelayTest, AStopRequestDropsTheInnerInstall) {
    auto [inner, producer] = BrewRunner::Stream::make();
    bool innerStopped = false;
    // Called when the reading side gives up the stream, which is how the inner install learns that
    // it has to stop.
    producer.setOnTermination([&] { innerStopped = true; });
    producer.send(BrewRunner::Event::output("==> Downloading"));
    std::stop_source stop;
    // Requested before the relay starts, so the test needs no second thread. The inner stream is
    // left unfinished on purpose: only the stop can make the relay return.
    stop.request_stop(); // the remedy's reader has gone
    auto [stream, out] = Runner::Stream::make();
    relayCaskInstall(inner, "zed", out, stop.get_token());
    EXPECT_TRUE(innerStopped);
}

// ---- the shell set-up ------------------------------------------------------------------------

TEST(ConfigureShellTest, AMacAlreadySetUpGetsTheConfiguratorsLinesAndZero) {
    // These three files hold what the set-up looks for, with .env readable by its owner only.
    // Nothing is left to change, so the run must end well without writing.
    auto files = std::make_shared<test::InMemoryFileSystem>(kHome);
    files->addFile(kZprofile, "typeset -U path PATH\n");
    files->addFile("/Users/x/.zshrc", "source \"$HOME/.env\"\n");
    files->addFile("/Users/x/.env", "", 0600);
    Runner runner;
    runner.fs = files;
    auto stream = runner.run(SetupRemediation::configureShell(), "");
    bool ended = false;
    std::vector<Event> events;
    // Reads without waiting. If the set-up ran on another thread, the loop could stop before the
    // end and the flag would stay false.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(*event);
    EXPECT_TRUE(ended); // inline: done before run returned
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    const auto lines = outputLines(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), ShellConfigurator::doneLine);
    // An unchanged file and no .bak beside it show that no rewrite took place, not even one with
    // the same content.
    EXPECT_EQ(files->contents(kZprofile), "typeset -U path PATH\n");
    EXPECT_EQ(files->contents("/Users/x/.zprofile.bak"), std::nullopt);
}

TEST(ConfigureShellTest, AFailedStepEndsWithOneAfterTheLinesThatSaySo) {
    auto files = std::make_shared<test::InMemoryFileSystem>(kHome);
    // Passes everything on to the in-memory files except the writing of .zshrc. The set-up thus
    // fails at one step, not at the first access.
    auto faulty = std::make_shared<test::FaultInjectingFileSystem>(
        files, [](std::string_view operation, const std::string& path) {
            if (operation == "writeString" && path == "/Users/x/.zshrc")
                throw PlatformError(EACCES, "Permission denied");
        });
    Runner runner;
    runner.fs = faulty;
    auto stream = runner.run(SetupRemediation::configureShell(), "");
    const auto events = readAll(stream);
    EXPECT_EQ(events.back(), Event::completed(1));
    const auto lines = outputLines(events);
    // The closing line claims that all is done, so it must not appear after a failed step, even
    // though other lines were sent.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), std::string(ShellConfigurator::doneLine)) ==
                lines.end());
}

// ---- Claude Code's automatic updates -------------------------------------------------------

std::string marker(const std::string& label) {
    // The marker text is made from the label and the current time, so the expected files have to
    // be put together at run time and cannot be fixed literals.
    return ProductMarks::installed().markerComment(label, std::chrono::system_clock::now());
}

TEST(ClaudeCodeAutoUpdateTest, AddsTheLineOnlyWhereTheFileNeverMentionsIt) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // nothing: no ~/.zprofile
        std::string line;
        // The complete file expected afterwards. For the cases already set up it equals the text
        // before, byte for byte.
        std::optional<std::string> after;
    };
    // Also expected where there was no ~/.zprofile: the line names a backup copy then too, and
    // that copy is empty.
    const std::string added = "Turned on automatic updates for Claude Code in ~/.zprofile (backup "
                              "copy at /Users/x/.zprofile.bak).";
    const std::string already =
        "Automatic updates for Claude Code are already turned on in ~/.zprofile.";
    // An existing text is kept and set apart by one blank line: export A=1 is followed by an empty
    // line, the marker and the export. A new file starts with the marker directly. The third case
    // counts as already turned on although its mention is commented out and ends in 0, since just
    // the name is looked for.
    const std::vector<Case> cases{
        {"no file", std::nullopt, added,
         marker("Claude Code auto-update") + "\n" + kAutoUpdateLine + "\n"},
        {"other lines", "export A=1\n", added,
         "export A=1\n\n" + marker("Claude Code auto-update") + "\n" + kAutoUpdateLine + "\n"},
        {"mentioned in a comment", "# CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=0\n", already,
         "# CLAUDE_CODE_PACKAGE_MANAGER_AUTO_UPDATE=0\n"},
        {"already set", std::string(kAutoUpdateLine) + "\n", already,
         std::string(kAutoUpdateLine) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = std::make_shared<test::InMemoryFileSystem>(kHome);
        if (c.before)
            files->addFile(kZprofile, *c.before);
        Runner runner;
        runner.fs = files;
        auto [stream, out] = Runner::Stream::make();
        runner.enableClaudeCodeAutoUpdate(out);
        // The procedure leaves the stream open, as its caller may have more to send. Without this
        // call readAll would wait for an end that does not come.
        out.finish();
        EXPECT_EQ(readAll(stream), std::vector<Event>{Event::output(c.line)});
        EXPECT_EQ(files->contents(kZprofile), c.after);
        // The backup holds the text from before the change. Where there was no file, value_or
        // turns that into an empty string.
        if (c.line == added)
            EXPECT_EQ(files->contents("/Users/x/.zprofile.bak"), c.before.value_or(""));
    }
}

// A file that cannot be read is not the same as a missing one. Treated as missing, it would be
// replaced by the marker and the new line, and the user's export A=1 would be lost.
TEST(ClaudeCodeAutoUpdateTest, AnUnreadableFileIsReportedAndLeftUntouched) {
    auto files = std::make_shared<test::InMemoryFileSystem>(kHome);
    files->addFile(kZprofile, "export A=1\n");
    // Only reading fails; writing would still work. The unchanged content below therefore shows
    // that no write was tried, not that one was refused.
    auto faulty = std::make_shared<test::FaultInjectingFileSystem>(
        files, [](std::string_view operation, const std::string& path) {
            if (operation == "readString" && path == kZprofile)
                throw PlatformError(EACCES, "Permission denied");
        });
    Runner runner;
    runner.fs = faulty;
    auto [stream, out] = Runner::Stream::make();
    runner.enableClaudeCodeAutoUpdate(out);
    out.finish();
    const auto lines = outputLines(readAll(stream));
    // Exactly one line is expected, and it must exist before it is indexed.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the line.
    // The end is left open because it carries the reason.
    EXPECT_EQ(lines[0].rfind("Couldn't turn on automatic updates for Claude Code: ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("couldn't be read"), std::string::npos) << lines[0];
    EXPECT_EQ(files->contents(kZprofile), "export A=1\n");
    // The backup must be missing as well: with the content unknown, there is nothing that could be
    // copied into it.
    EXPECT_EQ(files->contents("/Users/x/.zprofile.bak"), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
