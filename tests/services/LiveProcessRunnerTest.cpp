/*
 * Runs real programs, mostly /bin/sh scripts, through the runner and compares exit status,
 * captured text and stream events with exact expectations. One group of tests covers whole runs,
 * which return a single result after the program has ended; the other covers line streams, which
 * hand over events while it runs. Where a time limit is tested, the runner gets a manual clock:
 * the test waits until the runner sleeps on that clock and only then advances it, so the limit
 * passes without real seconds. Scripts that leave children behind write the child's process ID to
 * a file, through which the test checks on it or ends it.
 */
#include "services/LiveProcessRunner.h"
#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"
#include "support/PlatformError.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Events = std::vector<ProcessStreamEvent>;

TEST(LiveProcessRunnerRun, CollectsBothOutputsAndTheStatus) {
    LiveProcessRunner runner;
    // The shell's printf turns the two characters \n into a line feed. The error text has none,
    // which shows that the runner adds no line end of its own.
    auto result = runner.run("/bin/sh", {"-c", "printf 'out\\n'; printf 'err' >&2; exit 7"});
    EXPECT_EQ(result, (ProcessResult{7, "out\n", "err"}));
}

TEST(LiveProcessRunnerRun, DrainsBothPipesWhileTheProgramRuns) {
    // 1 MiB on each pipe would block a program whose output is read only after it exits.
    LiveProcessRunner runner;
    // tr turns the NUL bytes of /dev/zero into one-byte letters, so the sizes below count plain
    // characters.
    auto result = runner.run("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' a; "
                                               "head -c 1048576 /dev/zero | tr '\\0' b >&2"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), 1048576u);
    EXPECT_EQ(result.standardError.size(), 1048576u);
}

TEST(LiveProcessRunnerRun, EnvironmentStandardInputAndSignals) {
    LiveProcessRunner runner;
    // The given environment replaces the inherited one instead of adding to it: HOME prints as
    // nothing.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "printf %s \"$ONLY\"; printf %s \"$HOME\" >&2"},
                         Environment{{"ONLY", "this"}}),
              (ProcessResult{0, "this", ""}));
    // cat without arguments copies its input until end of file, so this call returns only because
    // that input ends at once.
    EXPECT_EQ(runner.run("/bin/cat", {}).standardOutput, "") << "standard input is the null device";
    // A program ended by a signal reports the signal's own number, 15 for SIGTERM, not the 128 +
    // 15 = 143 that a shell would report.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -TERM $$"}).exitCode, 15);
}

TEST(LiveProcessRunnerRun, TextThatIsNotUTF8BecomesEmpty) {
    LiveProcessRunner runner;
    // Octal 351 is the byte 0xE9, which opens a three-byte UTF-8 sequence that never comes. The
    // whole text of that stream is given up, the valid "caf" included, while the other stream is
    // judged on its own.
    auto result = runner.run("/bin/sh", {"-c", "printf 'caf\\351'; printf ok >&2"});
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "ok");
}

TEST(LiveProcessRunnerRun, AMissingProgramFailsToLaunch) {
    LiveProcessRunner runner;
    // A program that cannot be started gives an exception, not a result with a nonzero exit code,
    // so callers have to handle both.
    try {
        runner.run("/no/such/program", {});
        FAIL() << "expected a launch error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_NE(error.description().find("program"), std::string::npos);
    }
}

TEST(LiveProcessRunnerRun, ADaemonHoldingTheOutputHoldsTheRunOneSecondAtMost) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner(clock);
    test::PidFile pids;
    std::optional<ProcessResult> result;
    // Declared after the variables it uses: if an assertion returns early, the thread's destructor
    // joins it before they are destroyed.
    std::jthread caller([&] {
        // The shell exits with 4, but sleep has inherited its output pipes and keeps them open.
        // End of file therefore does not come with the exit, and the runner needs a time limit of
        // its own for reading on.
        result = runner.run(
            "/bin/sh", {"-c", "echo started; sleep 30 & echo $! > " + pids.path() + "; exit 4"});
    });
    // The clock may move only once the runner sleeps on it; time advanced earlier would not count
    // towards this wait.
    ASSERT_TRUE(clock->waitForSleeperDueIn(LiveProcessRunner::pipeWaitAfterExit));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(result) << "still reading what the daemon may write";
    clock->advance(LiveProcessRunner::pipeWaitAfterExit);
    // Joining first makes the thread's write to result visible to the comparison.
    caller.join();
    EXPECT_EQ(result, (ProcessResult{4, "started\n", ""}));
    EXPECT_TRUE(test::processIsAlive(pids.pids().at(0))) << "the daemon was left alone";
}

TEST(LiveProcessRunnerRun, KeepsAtMostTheOutputLimitOfEachStream) {
    LiveProcessRunner runner;
    const auto limit = std::to_string(LiveProcessRunner::outputLimit);
    // Past the limit, on both pipes, without a line feed; the first output ends with a
    // character that the limit cuts in two.
    auto result = runner.run(
        "/bin/sh",
        {"-c", "{ head -c " + std::to_string(LiveProcessRunner::outputLimit - 1) +
                   " /dev/zero | tr '\\0' a; printf '\\303\\251'; head -c 4096 /dev/zero; } ; "
                   "head -c " +
                   std::to_string(LiveProcessRunner::outputLimit + 65536) +
                   " /dev/zero | tr '\\0' b >&2; exit 5"});
    // A full pipe that nobody empties would block the program before its exit 5, so bytes past the
    // limit cannot simply be left unread.
    EXPECT_EQ(result.exitCode, 5) << "the program was not held up by the limit";
    // The program writes limit - 1 letters and then the two bytes of one character, octal 303 and
    // 251. A cut at limit bytes keeps only the first of the two; that half is removed instead of
    // spoiling the whole text, which leaves limit - 1 bytes.
    EXPECT_EQ(result.standardOutput.size(), LiveProcessRunner::outputLimit - 1);
    EXPECT_EQ(result.standardOutput.back(), 'a');
    // Here the cut falls between one-byte letters, so the text keeps its full limit.
    EXPECT_EQ(result.standardError.size(), LiveProcessRunner::outputLimit);
}

TEST(LiveProcessRunnerRun, ARunPastItsTimeLimitIsStoppedWithItsTreeAndGivesNothing) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner(clock);
    test::PidFile pids;
    // The outer optional tells whether the call has returned, the inner one is what it returned:
    // empty when the time limit passed.
    std::optional<std::optional<ProcessResult>> result;
    std::jthread caller([&] {
        result = runner.runWithTimeLimit(
            "/bin/sh", {"-c", "sleep 30 & echo $! > " + pids.path() + "; echo waiting; wait"},
            std::nullopt, Seconds(10));
    });
    // The background job's ID has to be on file before the limit passes, or there would be no
    // process to check at the end.
    ASSERT_TRUE(pids.waitForLines(1));
    ASSERT_TRUE(clock->waitForSleeperDueIn(10.0));
    // 9.9 s is just short of the limit of 10 s; the 0.1 s added below reaches it.
    clock->advance(9.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(result);
    clock->advance(0.1);
    // Stopping the tree may wait on the clock too, so time goes on in small steps with real pauses
    // in which the other threads can act. The loop ends once the call has returned.
    for (int i = 0; i < 100 && !result; ++i)
        clock->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(20));
    caller.join();
    ASSERT_TRUE(result);
    // "waiting" was written before the stop and is still not handed over: there is no partial
    // result.
    EXPECT_FALSE(*result);
    // The script ended at the interrupt; its background job ignores it and gets SIGTERM 5.0 s on.
    EXPECT_TRUE(test::finishStops(*clock));
    EXPECT_TRUE(test::processesEnd(pids.pids())) << "the background job was stopped";

    // Nothing advances the clock during this run, so its limit cannot pass. It also shows that the
    // runner can be used again after a stopped run.
    EXPECT_EQ(runner.runWithTimeLimit("/bin/sh", {"-c", "echo quick"}, std::nullopt, Seconds(10)),
              (ProcessResult{0, "quick\n", ""}));
}

TEST(LiveProcessRunnerRun, ACancellableRunStopsWhenItsCancellationDoes) {
    LiveProcessRunner runner;
    // Left alone, it is a plain run.
    EXPECT_EQ(runner.runCancellable("/bin/sh", {"-c", "echo out; echo err >&2; exit 4"},
                                    std::nullopt, LiveProcessCancellation::make()),
              (ProcessResult{4, "out\n", "err\n"}));

    // Cancelled while it runs: the program and its foreground child stop at the interrupt.
    test::PidFile pids;
    auto cancellation = LiveProcessCancellation::make();
    std::optional<ProcessResult> result;
    std::jthread caller([&] {
        // exec puts sleep in the place of the inner shell under the same process ID, so the ID on
        // file is that of the sleep itself.
        result = runner.runCancellable(
            "/bin/sh", {"-c", "echo listing; sh -c 'echo $$ > " + pids.path() + "; exec sleep 30'"},
            std::nullopt, cancellation);
    });
    ASSERT_TRUE(pids.waitForLines(1));
    cancellation->cancel();
    caller.join();
    ASSERT_TRUE(result);
    EXPECT_NE(result->exitCode, 0);
    // Unlike a run past its time limit, a cancelled run returns a result, with the output written
    // before the stop.
    EXPECT_EQ(result->standardOutput, "listing\n");
    EXPECT_TRUE(test::processesEnd(pids.pids()));

    // Cancelled before it starts: stopped as soon as it has started.
    auto early = LiveProcessCancellation::make();
    // The request stays with the object and takes effect on a run that receives it later, so
    // cancelling and starting may come in either order.
    early->cancel();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(runner.runCancellable("/bin/sleep", {"30"}, std::nullopt, early).exitCode, 0);
    // Measured in real time: 5 s is far below the 30 s that sleep would take if it were left to
    // finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LiveProcessRunnerStream, LinesThenTheExitStatus) {
    LiveProcessRunner runner;
    auto stream = runner.streamLines("/bin/sh", {"-c", "printf 'a\\nb'; exit 3"}, std::nullopt,
                                     LiveProcessCancellation::make());
    // "b" has no line feed after it. The end of the output completes it, and its event still comes
    // before the exit event.
    EXPECT_EQ(test::drain(stream),
              (Events{ProcessStreamEvent::line("a"), ProcessStreamEvent::line("b"),
                      ProcessStreamEvent::exited(3)}));
}

TEST(LiveProcessRunnerStream, MergesStandardErrorAndDropsBadLines) {
    LiveProcessRunner runner;
    auto stream = runner.streamLines(
        "/bin/sh", {"-c", "echo one; echo two >&2; printf 'x\\377\\n'; echo '   '; echo ' three '"},
        std::nullopt, LiveProcessCancellation::make());
    // Octal 377 is the byte 0xFF, which UTF-8 never contains, so that line is dropped, as is the
    // one made of spaces. " three " keeps its outer spaces: blank lines are left out, but lines
    // are not trimmed. "one" and "two" keep their order although they were written to different
    // outputs.
    EXPECT_EQ(test::drain(stream),
              (Events{ProcessStreamEvent::line("one"), ProcessStreamEvent::line("two"),
                      ProcessStreamEvent::line(" three "), ProcessStreamEvent::exited(0)}));
}

TEST(LiveProcessRunnerStream, AMissingProgramFailsToStart) {
    LiveProcessRunner runner;
    auto stream =
        runner.streamLines("/no/such/program", {}, std::nullopt, LiveProcessCancellation::make());
    // Unlike in run, a failed start is not thrown. It arrives as the stream's single event, with
    // no exit event after it.
    auto events = test::drain(stream);
    ASSERT_EQ(events.size(), 1u);
    // as gives a null pointer for another kind of event, so it is asserted before it is
    // dereferenced below.
    ASSERT_TRUE(events[0].as<ProcessStreamEvent::FailedToStart>());
    EXPECT_NE(events[0].as<ProcessStreamEvent::FailedToStart>()->message.find("doesn\u2019t exist"),
              std::string::npos);
}

TEST(LiveProcessRunnerStream, ADescendantHoldingThePipeDoesNotHoldTheStreamPastTwoSeconds) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner(clock);
    test::PidFile pids;
    auto stream = runner.streamLines(
        "/bin/sh", {"-c", "echo started; sleep 30 & echo $! > " + pids.path() + "; exit 4"},
        std::nullopt, LiveProcessCancellation::make());
    EXPECT_EQ(stream.next(), ProcessStreamEvent::line("started"));
    ASSERT_TRUE(clock->waitForSleepers(1)) << "the post-exit timer runs";
    bool ended = false;
    // An empty return can mean that the time passed or that the stream is over; ended tells the
    // two apart.
    EXPECT_FALSE(stream.nextFor(std::chrono::milliseconds(50), &ended));
    EXPECT_FALSE(ended) << "still waiting for the rest of the output";
    clock->advance(2.0);
    // The shell exited long before, but the exit event is held back until the output ends or the
    // timer fires, so that it stays the last event.
    EXPECT_EQ(stream.next(), ProcessStreamEvent::exited(4));
    EXPECT_FALSE(stream.next());
    // The stream's end does not depend on the 30 s sleep ending, so the test ends that process
    // itself.
    pids.killAll();
}

TEST(LiveProcessRunnerStream, AProgressLineIsSentWhenItsCarriageReturnArrives) {
    LiveProcessRunner runner;
    test::RecordFile go;
    // The program waits after its progress line until the test has seen that line (30 s at
    // most).
    auto stream = runner.streamLines("/bin/sh",
                                     {"-c", "printf 'q1\\r'; n=0; while [ ! -s " + go.path() +
                                                " ] && [ $n -lt 3000 ]; do n=$((n + 1)); "
                                                "sleep 0.01; done; printf 'done\\n'"},
                                     std::nullopt, LiveProcessCancellation::make());
    // A carriage return completes a line at once. A reader that waited for the next byte, to see
    // whether it is a line feed, would be stuck here, because the program writes nothing more
    // until the go file has content.
    EXPECT_EQ(stream.next(), ProcessStreamEvent::line("q1"));
    // The temporary stream closes at the end of the statement, which puts the text on disk where
    // the script's -s test can see it.
    std::ofstream(go.path()) << "go\n";
    EXPECT_EQ(test::drain(stream),
              (Events{ProcessStreamEvent::line("done"), ProcessStreamEvent::exited(0)}));
}

TEST(LiveProcessRunnerStream, AConsumerThatFallsBehindHoldsTheProgramNotTheMemory) {
    LiveProcessRunner runner;
    test::RecordFile record;
    // 12 MB of lines, more than the queue and the pipe hold; the program notes when it has
    // written them all.
    auto stream = runner.streamLines("/bin/sh",
                                     {"-c", "yes "
                                            "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' | "
                                            "head -n 125000; echo written > " +
                                                record.path()},
                                     std::nullopt, LiveProcessCancellation::make());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The script notes "written" only after head has ended, and head cannot end while its last
    // bytes do not fit into the pipe.
    EXPECT_TRUE(record.lines().empty()) << "the program waits on its pipe while nobody reads";
    std::size_t lines = 0;
    std::optional<ProcessStreamEvent> last;
    while (auto event = stream.next()) {
        // Adds 1 for a line and 0 for another event. It has to read the event before the move
        // below takes its value.
        lines += event->as<ProcessStreamEvent::Line>() != nullptr;
        last = std::move(event);
    }
    EXPECT_EQ(lines, 125000u) << "nothing was dropped";
    EXPECT_EQ(last, ProcessStreamEvent::exited(0));
}

TEST(LiveProcessRunnerStream, AConsumerThatStopsReadingInterruptsTheProgram) {
    LiveProcessRunner runner;
    test::SignalRecorder recorder;
    auto cancellation = LiveProcessCancellation::make();
    // Held in an optional so that the test can destroy the stream at a chosen moment. The
    // cancellation object lives on and is never cancelled here, so dropping the stream is the only
    // cause of the stop.
    std::optional<EventStream<ProcessStreamEvent>> stream = runner.streamLines(
        "/usr/bin/perl",
        {"-e", recorder.perlProgram("program") + " print \"ready\\n\"; STDOUT->flush(); sleep 30;"},
        std::nullopt, cancellation);
    // "ready" is printed after the recorder's part of the script, so that part has run before the
    // stream is dropped.
    EXPECT_EQ(stream->next(), ProcessStreamEvent::line("ready"));
    stream.reset();
    EXPECT_TRUE(recorder.waitForLines(2));
    // One interrupt and no other signal has been recorded at this point.
    EXPECT_EQ(recorder.signalLines(), std::vector<std::string>{"program INT"});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
