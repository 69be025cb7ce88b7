/*
 * Tests how the runner carries out a remedy: which kind of execution and password text it picks,
 * how the events reach the stream, and how cancelling stops the work. The dispatch tests go
 * through one table of remedies, once for the choice alone and once by running each remedy with
 * nothing available. The task tests drop the reader at chosen moments, using promises as gates so
 * that the order of events does not depend on timing. The last group runs single login-shell
 * commands, partly with real processes whose ids are written to a file and checked afterwards.
 */
#include "runner/SetupRemediationRunner.h"
#include "fakes/StreamReading.h"

#include "fakes/FakeProcessRunner.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Kind = Runner::Kind;

// Passed as the general reason for a password. The table expects it back unchanged for remedies
// that have no wording of their own.
constexpr const char* kReason =
    "Quorvane with Free Apps needs your Mac password to install software.";

using test::readAll;

// What is already in the stream, without waiting; `ended` says whether it is finished.
std::vector<Event> readBuffered(Runner::Stream& stream, bool& ended) {
    std::vector<Event> events;
    // A wait of zero returns at once, so the loop stops both at an empty buffer and at the end of
    // the stream; `ended` is what tells the two apart.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(std::move(*event));
    return events;
}

DownloadableApp app() {
    DownloadableApp a;
    a.slug = "iina";
    a.displayName = "IINA";
    a.bundleName = "IINA.app";
    return a;
}

// The source is the only part that varies, because it decides the kind: a bundled skill is
// installed inline, a fetched one as a task.
AgentSkill skill(AgentSkill::Source source) {
    return {"pdf", "PDF tools", "reads PDF forms", std::move(source), true, false};
}

MCPServer server() {
    return {"exa",        "Exa", "https://mcp.example/exa",     "Web search",
            std::nullopt, true,  MCPServer::Connection::oauth()};
}

// One row of the dispatch table: a remedy, the way it must run, and the text of the password
// prompt, or nullopt where dispatch gives none.
struct DispatchCase {
    SetupRemediation remedy;
    Kind kind;
    std::optional<std::string> password;
};

// Some remedies appear twice because their arguments change the result: a cask carries a password
// text and a formula does not, a coding project is made inline while a Jupyter one is a
// cancellable task. The two Command Line Tools remedies have their own password sentences instead
// of the general reason.
std::vector<DispatchCase> dispatchCases() {
    const std::optional<std::string> reason = kReason;
    const BrewPackage cask{
        "firefox", BrewPackage::Kind::cask, "Firefox", {"Firefox.app"}, std::nullopt};
    const BrewPackage formula{"ripgrep", BrewPackage::Kind::formula, "ripgrep", {}, "rg"};
    using R = SetupRemediation;
    return {
        {R::repairPath("/opt/homebrew/bin"), Kind::inlined, std::nullopt},
        {R::installUv(true), Kind::task, std::nullopt},
        {R::downloadApp(app()), Kind::task, std::nullopt},
        {R::installBrewPackage(cask), Kind::task, reason},
        {R::installBrewPackage(formula), Kind::task, std::nullopt},
        {R::createProject(ProjectTemplate::coding, "/Users/alex/Work"), Kind::inlined,
         std::nullopt},
        {R::createProject(ProjectTemplate::jupyter, "/Users/alex/Work"), Kind::cancellableTask,
         std::nullopt},
        {R::installSkill(skill(AgentSkill::Source::bundle("pdf"))), Kind::inlined, std::nullopt},
        {R::installSkill(skill(AgentSkill::Source::fetch("o/r", "skills/pdf", "abc"))), Kind::task,
         std::nullopt},
        {R::addMCPServer(server(), std::nullopt), Kind::task, std::nullopt},
        {R::configureGit("Alex", "alex@example.com"), Kind::task, std::nullopt},
        {R::installUserFormula("wget", UserPackageInput::InputForm::bare), Kind::task,
         std::nullopt},
        {R::installCommandLineTools(), Kind::cancellableTask,
         "Enter your Mac password to install Apple's Command Line Tools."},
        {R::reinstallCommandLineTools(), Kind::cancellableTask,
         "Enter your Mac password to reinstall Apple's Command Line Tools."},
        {R::acceptXcodeLicense(), Kind::cancellableTask, std::nullopt},
        {R::switchLoginShellToZsh(), Kind::cancellableTask, std::nullopt},
        {R::installHomebrew(), Kind::task, std::nullopt},
        {R::installClaudeCLI(), Kind::task, reason},
        {R::repairHomebrewPath(), Kind::inlined, std::nullopt},
        {R::finishHomebrewSetup(), Kind::task, std::nullopt},
        {R::installWarp(), Kind::task, reason},
        {R::installRoruVO(), Kind::task, reason},
        {R::installClaudeDesktop(), Kind::task, reason},
        {R::installZed(), Kind::task, reason},
        {R::installCursor(), Kind::task, reason},
        {R::installDevinDesktop(), Kind::task, reason},
        {R::installVSCode(), Kind::task, reason},
        {R::installObsidian(), Kind::task, reason},
        {R::installTolaria(), Kind::task, reason},
        {R::installCodexCLI(), Kind::task, reason},
        {R::installChatGPTDesktop(), Kind::task, reason},
        {R::configureShell(), Kind::inlined, std::nullopt},
        {R::installMise(), Kind::task, std::nullopt},
        {R::installNodeViaMise(), Kind::task, std::nullopt},
        {R::installRubyViaMise(), Kind::task, std::nullopt},
        {R::installRustViaMise(), Kind::task, std::nullopt},
        {R::installRustup(), Kind::task, std::nullopt},
        {R::installTemurin(), Kind::task, reason},
        {R::setJavaHome(), Kind::inlined, std::nullopt},
        {R::installTemurinPackage(), Kind::task, reason},
        {R::documentEnvironment(), Kind::inlined, std::nullopt},
        {R::installGh(), Kind::task, std::nullopt},
        {R::githubAuth(), Kind::task, std::nullopt},
    };
}

// Replaces only the process runner and leaves the runner's other services at their defaults. Tests
// that need a fake clock, file system or HTTP client set it on the returned copy.
Runner fakeRunner(std::shared_ptr<ProcessRunning> process) {
    Runner runner;
    runner.process = std::move(process);
    return runner;
}

TEST(SetupRemediationRunnerDispatchTest, EveryCaseHasItsKindAndPasswordText) {
    std::set<std::size_t> covered;
    for (const auto& c : dispatchCases()) {
        SCOPED_TRACE(c.remedy);
        covered.insert(c.remedy.value.index());
        EXPECT_EQ(Runner::dispatch(c.remedy, kReason),
                  (Runner::Dispatch{.kind = c.kind, .passwordText = c.password}));
    }
    // Counts distinct remedy types, not rows: the table has 43 rows, and three types appear twice.
    // A new remedy needs a row here and a higher number.
    EXPECT_EQ(covered.size(), 40u);
}

// Whether the events end with exactly one `completed` or `canceled`, and only there.
bool endsOnce(const std::vector<Event>& events) {
    // Counting alone would accept output after the ending, and looking at the last event alone
    // would accept two endings, so both are checked. For example, completed followed by output has
    // one ending but fails on the last event.
    std::size_t endings = 0;
    for (const auto& event : events)
        endings += event.as<Event::Completed>() || event.as<Event::Canceled>() ? 1 : 0;
    return endings == 1 && !events.empty() &&
           (events.back().as<Event::Completed>() || events.back().as<Event::Canceled>());
}

// An internet that cannot be reached.
class OfflineHTTP final : public HTTPFetching {
public:
    // Each of the three calls throws at once, so a remedy that needs the network takes its failure
    // path without waiting.
    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest&,
                                                           std::stop_token) override {
        throw URLError(URLError::Code::notConnectedToInternet);
    }
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        throw URLError(URLError::Code::notConnectedToInternet);
    }
    SampleResult sample(const URLRequest&, std::int64_t, double, std::stop_token) override {
        throw URLError(URLError::Code::notConnectedToInternet);
    }
};

// Every remedy, on a Mac where nothing can start (no program answers, an empty home, no
// internet, no example projects, Homebrew's path pointing at nothing), ends its stream exactly
// once and in the way its kind runs: an inline remedy before `run` returns.
TEST(SetupRemediationRunnerDispatchTest, EachRemedyEndsItsStreamOnceAsItsKindRuns) {
    // Both passes are needed because a remedy may take another path once a Homebrew path is set.
    // The fakes are made anew for each pass but shared by the remedies within it.
    for (const bool withBrew : {false, true}) {
        auto runner = fakeRunner(std::make_shared<test::FakeProcessRunner>());
        runner.fs = std::make_shared<test::InMemoryFileSystem>("/Users/alex");
        runner.http = std::make_shared<OfflineHTTP>();
        runner.projectTemplateSource = [](ProjectTemplate) { return std::nullopt; };
        runner.downloadWorkFolder = "/tmp/qrvn-download-test";
        if (withBrew)
            runner.brewPath = "/opt/homebrew/bin/brew";
        for (const auto& c : dispatchCases()) {
            SCOPED_TRACE(testing::PrintToString(c.remedy) + (withBrew ? " with brew" : ""));
            auto stream = runner.run(c.remedy, kReason);
            // An inline remedy has done its work by the time `run` returns, so its events must
            // already be in the buffer and the stream closed. Reading without waiting proves this;
            // a blocking read would also accept a late ending.
            if (c.kind == Kind::inlined) {
                bool ended = false;
                EXPECT_TRUE(endsOnce(readBuffered(stream, ended)));
                EXPECT_TRUE(ended);
            } else {
                // The other kinds may still be working, so this read waits until the stream ends.
                // A remedy that never closed its stream would hang the test here.
                EXPECT_TRUE(endsOnce(readAll(stream)));
            }
        }
    }
}

TEST(SetupRemediationRunnerDispatchTest, PrivilegedReasonFallsBackToThePolicyThenTheName) {
    ProductConfig config;
    config.displayName = "Quorvane with Free Apps";
    const auto temurin = SetupRemediation::installTemurin();
    const auto warp = SetupRemediation::installWarp();
    // With no policy text set, the display name is all that is left to show.
    EXPECT_EQ(Runner::privilegedReason(warp, config), "Quorvane with Free Apps");
    config.spinePolicy.privilegedActionReason = kReason;
    // The specific text is stored under the remedy's id and goes before the general one, so
    // Temurin gets its own sentence while Warp, which has no entry, gets the general reason.
    config.spinePolicy.privilegedReasons[temurin.id()] = "Installing Java needs your Mac password.";
    EXPECT_EQ(Runner::privilegedReason(warp, config), kReason);
    EXPECT_EQ(Runner::privilegedReason(temurin, config),
              "Installing Java needs your Mac password.");
}

TEST(SetupRemediationRunnerTaskTest, APausedTaskWakesWhenItsReaderLeaves) {
    auto clock = std::make_shared<test::ManualClock>();
    Runner runner = fakeRunner(std::make_shared<test::FakeProcessRunner>());
    runner.clock = clock;
    // Held by shared pointer because the task's closure and the test both need it.
    auto paused = std::make_shared<std::promise<bool>>();
    auto [stream, continuation] = Runner::Stream::make();
    Runner::taskStream(continuation, runner,
                       [paused](const auto& out, const Runner& r, std::stop_token stop) {
                           paused->set_value(r.pause(Seconds(2.0), stop));
                           out.finish();
                       });
    // Waits until the pause has really begun, so that the cancel below interrupts a sleep and does
    // not merely come before it. The manual clock is never moved forward, so the two seconds
    // cannot pass by themselves.
    ASSERT_TRUE(clock->waitForSleeperDueIn(2.0)); // the pause is on the runner's clock
    stream.cancel();
    auto result = paused->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // False means the pause was cut short, which is how a remedy learns that it should stop.
    EXPECT_FALSE(result.get());
}

TEST(SetupRemediationRunnerTaskTest, ATaskDroppedBeforeItRanEndsCanceledAndStartsNothing) {
    auto continueWork = std::make_shared<std::promise<void>>();
    auto outcome = std::make_shared<std::promise<bool>>();
    auto [stream, continuation] = Runner::Stream::make();
    // The gate holds the work back until the stream has been cancelled, whether or not its thread
    // has started by then. The future is shared so that the closure can be copied.
    Runner::taskStream(continuation, fakeRunner(std::make_shared<test::FakeProcessRunner>()),
                       [gate = continueWork->get_future().share(),
                        outcome](const auto& out, const Runner& runner, std::stop_token stop) {
                           gate.wait();
                           // The pause is skipped: the stop came first.
                           outcome->set_value(runner.pause(Seconds(3600), stop));
                           out.send(Event::canceled());
                           out.finish();
                       });
    auto result = outcome->get_future();
    // The order matters: cancel first, then open the gate. The other way round, the pause could
    // begin before the stop and the test would check something else.
    stream.cancel();
    continueWork->set_value();
    // Ten seconds is far below the 3600 of the pause, so a pause that ignored the stop would fail
    // here.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(result.get());
}

// Covers the gap between the start of the task and the start of its program. The cancel finds no
// process to stop, so the step has to remember it and apply it when a process is attached later.
TEST(SetupRemediationRunnerTaskTest, ACancellableStreamDroppedBeforeItsProgramStopsItOnAttach) {
    test::PidFile pids;
    auto continueWork = std::make_shared<std::promise<void>>();
    auto seen = std::make_shared<std::promise<std::vector<ProcessStreamEvent>>>();
    auto [stream, continuation] = Runner::Stream::make();
    Runner runner = fakeRunner(std::make_shared<LiveProcessRunner>());
    Runner::cancellableTaskStream(
        continuation, runner,
        [gate = continueWork->get_future().share(), seen,
         path = pids.path()](const auto& out, const Runner& r,
                             const std::shared_ptr<CancellableProcess>& step, std::stop_token) {
            gate.wait();
            // A remedy that does not look at its stop token still gets its program stopped.
            auto cancellation = LiveProcessCancellation::make();
            step->attach(cancellation);
            // The shell writes its own id and then replaces itself with sleep, which keeps that
            // id. The file therefore names the process that would run on for 100 seconds if the
            // cancel were lost.
            auto lines = r.process->streamLines("/bin/sh",
                                                {"-c", "echo $$ >> '" + path + "'; exec sleep 100"},
                                                std::nullopt, cancellation);
            seen->set_value(test::drain(lines));
            out.finish();
        });
    stream.cancel(); // the reader walks away before the program starts
    continueWork->set_value();
    auto events = seen->get_future();
    // The limit is well under the 100 seconds of the sleep, so a program that was left to finish
    // by itself cannot pass.
    ASSERT_EQ(events.wait_for(std::chrono::seconds(4)), std::future_status::ready)
        << "the program ran on after its step was cancelled";
    const auto result = events.get();
    ASSERT_FALSE(result.empty());
    // A cancelled program still has to report an exit as its last event; readers of the process
    // stream rely on that to know it is over.
    EXPECT_TRUE(result.back().as<ProcessStreamEvent::Exited>());
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

// A step's program that ends normally but leaves a child behind (here in its process group, with
// SIGINT ignored as a shell's background job has it): the stream's normal end stops the child.
TEST(SetupRemediationRunnerTaskTest, ACancellableStreamThatEndsNormallyStopsWhatItsProgramLeft) {
    test::PidFile pids;
    auto [stream, continuation] = Runner::Stream::make();
    Runner runner = fakeRunner(std::make_shared<LiveProcessRunner>());
    Runner::cancellableTaskStream(
        continuation, runner,
        [path = pids.path()](const auto& out, const Runner& r,
                             const std::shared_ptr<CancellableProcess>& step, std::stop_token) {
            // A short grace period, since the child ignores the first, polite signal and the test
            // would otherwise wait longer for the stronger one.
            auto cancellation = LiveProcessCancellation::make(/*grace=*/0.2);
            step->attach(cancellation);
            // The shell starts sleep in the background, records the child's id with `$!` and exits
            // at once with status 0. The child's output goes to /dev/null so that it does not hold
            // the pipe open, which could keep the drain below waiting for it.
            auto lines = r.process->streamLines(
                "/bin/sh", {"-c", "sleep 100 >/dev/null 2>&1 & echo $! >> '" + path + "'"},
                std::nullopt, cancellation);
            const auto events = test::drain(lines);
            // If the last event is not an exit, the step reports -1, so the expectation of 0 below
            // also proves that the shell really ran and ended.
            const auto* exited =
                events.empty() ? nullptr : events.back().as<ProcessStreamEvent::Exited>();
            out.send(Event::completed(exited ? exited->code : -1));
            out.finish();
        });
    std::vector<Event> events;
    // Reads to the end of the stream, so what follows looks at the state after the normal ending
    // and not after a cancel.
    stream.forEach([&](const Event& event) { events.push_back(event); });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::completed(0));
    // Makes sure the child was started and recorded; with an empty list the next check would prove
    // nothing.
    ASSERT_EQ(pids.pids().size(), 1u);
    EXPECT_TRUE(test::processesEnd(pids.pids())) << "the leftover child still runs";
}

// Termination can arrive when there is nothing left to stop. No process is attached to the step
// here, and the handler is called twice to show that a repeat does no harm: both the step and the
// task simply stay cancelled.
TEST(SetupRemediationRunnerTaskTest, TerminationHandlersAreHarmlessAfterTheWorkEnded) {
    auto step = std::make_shared<CancellableProcess>();
    std::stop_source task;
    auto handler = cancelProcessAndTask(step, task);
    handler();
    handler();
    EXPECT_TRUE(step->isCanceled());
    EXPECT_TRUE(task.stop_requested());
    std::stop_source other;
    cancelTaskOnTermination(other)();
    EXPECT_TRUE(other.stop_requested());
}

// ---- the login-shell command step ----------------------------------------------------------

class LoginShellCommandTest : public testing::Test {
protected:
    // Runs the command on the calling thread and returns its status with the events it left in the
    // buffer. The stream has to be open afterwards, because a remedy can run several such steps in
    // a row and only the remedy itself may send the ending.
    std::pair<std::int32_t, std::vector<Event>> runStep(const Runner& runner,
                                                        const std::string& command) {
        auto [stream, continuation] = Runner::Stream::make();
        const auto status = runner.streamLoginShellCommand(command, continuation);
        bool ended = false;
        auto events = readBuffered(stream, ended);
        EXPECT_FALSE(ended) << "the step must leave its stream open";
        return {status, std::move(events)};
    }
};

TEST_F(LoginShellCommandTest, RealShell) {
    const auto runner = fakeRunner(std::make_shared<LiveProcessRunner>());
    // The exit status comes back as the return value and not as an event, so a silent command
    // leaves the list empty.
    EXPECT_EQ(runStep(runner, "true"), std::make_pair(0, std::vector<Event>{}));
    EXPECT_EQ(runStep(runner, "echo a; exit 7"),
              std::make_pair(7, std::vector<Event>{Event::output("a")}));
    // Quoting inside the line is the shell's.
    EXPECT_EQ(runStep(runner, "printf '%s\\n' 'it'\\''s' >&2"),
              std::make_pair(0, std::vector<Event>{Event::output("it's")}));
}

// Scripts the process events directly to reach orders and failures that a real shell does not
// produce on demand.
TEST_F(LoginShellCommandTest, RelaysEveryLineInOrderAndKeepsTheExitStatus) {
    auto fake = std::make_shared<test::FakeProcessRunner>();
    using P = ProcessStreamEvent;
    // An empty line is kept, and a line that arrives after the exit is still relayed without
    // disturbing the status 3.
    fake->onStream("/bin/zsh -lc uv python install",
                   {P::line("one"), P::line(""), P::exited(3), P::line("after the exit")});
    // A stream that stops without an exit event has no status to give, so the step returns -1.
    fake->onStream("/bin/zsh -lc no exit", {P::line("x")});
    // A shell that cannot start also gives -1, but here the reason is put into the stream as a
    // line so that the user sees it.
    fake->onStream("/bin/zsh -lc broken", {P::failedToStart("No such file or directory")});
    const auto runner = fakeRunner(fake);
    EXPECT_EQ(runStep(runner, "uv python install"),
              std::make_pair(3, std::vector<Event>{Event::output("one"), Event::output(""),
                                                   Event::output("after the exit")}));
    EXPECT_EQ(runStep(runner, "no exit"),
              std::make_pair(-1, std::vector<Event>{Event::output("x")}));
    EXPECT_EQ(runStep(runner, "broken"),
              std::make_pair(-1, std::vector<Event>{
                                     Event::output("Couldn't start: No such file or directory")}));
    // The application's environment, unchanged.
    for (const auto& call : fake->calls())
        EXPECT_EQ(call.environment, currentEnvironment());
}

// The stop is requested before the call, so the step must look at its token before it starts
// anything. It returns -1, the same value as for a shell that gave no status.
TEST_F(LoginShellCommandTest, AStoppedRemedyStartsNoShell) {
    auto fake = std::make_shared<test::FakeProcessRunner>();
    std::stop_source stop;
    stop.request_stop();
    auto [stream, continuation] = Runner::Stream::make();
    EXPECT_EQ(fakeRunner(fake).streamLoginShellCommand("echo a", continuation, stop.get_token()),
              -1);
    EXPECT_TRUE(fake->calls().empty());
}

// Follows a cancel all the way down: the reader leaves, the task's stop token fires, and the step
// must end the login shell as well as the program that shell is waiting for.
TEST_F(LoginShellCommandTest, DroppingTheReaderStopsTheShellAndItsTree) {
    test::PidFile pids;
    auto status = std::make_shared<std::promise<std::int32_t>>();
    auto [stream, continuation] = Runner::Stream::make();
    Runner::taskStream(
        continuation, fakeRunner(std::make_shared<LiveProcessRunner>()),
        [status, path = pids.path()](const auto& out, const Runner& runner, std::stop_token stop) {
            // The login shell, and a program it runs in the foreground.
            status->set_value(runner.streamLoginShellCommand(
                "echo $$ >> '" + path + "'; /bin/sh -c \"echo \\$\\$ >> '" + path +
                    "'; echo started; exec sleep 100\"; echo never",
                out, stop));
            out.send(Event::canceled());
            out.finish();
        });
    // The wait is generous because a login shell reads its startup files before it runs the
    // command.
    auto first = stream.nextFor(std::chrono::seconds(20));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Event::output("started"));
    // Both ids must be in the file before the cancel; otherwise the check at the end could miss
    // one of the processes.
    ASSERT_TRUE(pids.waitForLines(2));
    stream.cancel(); // the reader walks away
    auto result = status->get_future();
    // The step has to return by itself once its shell is stopped. Eight seconds is far less than
    // the sleep of 100, so waiting for the program to finish would fail.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(8)), std::future_status::ready);
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
