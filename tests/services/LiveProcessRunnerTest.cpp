#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"
#include "support/PlatformError.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

using Events = std::vector<ProcessStreamEvent>;

TEST(LiveProcessRunnerRun, CollectsBothOutputsAndTheStatus) {
    LiveProcessRunner runner;
    auto result = runner.run("/bin/sh", {"-c", "printf 'out\\n'; printf 'err' >&2; exit 7"});
    EXPECT_EQ(result, (ProcessResult{7, "out\n", "err"}));
}

TEST(LiveProcessRunnerRun, DrainsBothPipesWhileTheProgramRuns) {
    // 1 MiB on each pipe would block a program whose output is read only after it exits.
    LiveProcessRunner runner;
    auto result = runner.run("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' a; "
                                               "head -c 1048576 /dev/zero | tr '\\0' b >&2"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), 1048576u);
    EXPECT_EQ(result.standardError.size(), 1048576u);
}

TEST(LiveProcessRunnerRun, EnvironmentStandardInputAndSignals) {
    LiveProcessRunner runner;
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "printf %s \"$ONLY\"; printf %s \"$HOME\" >&2"},
                         Environment{{"ONLY", "this"}}),
              (ProcessResult{0, "this", ""}));
    EXPECT_EQ(runner.run("/bin/cat", {}).standardOutput, "") << "standard input is the null device";
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -TERM $$"}).exitCode, 15);
}

TEST(LiveProcessRunnerRun, TextThatIsNotUTF8BecomesEmpty) {
    LiveProcessRunner runner;
    auto result = runner.run("/bin/sh", {"-c", "printf 'caf\\351'; printf ok >&2"});
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "ok");
}

TEST(LiveProcessRunnerRun, AMissingProgramFailsToLaunch) {
    LiveProcessRunner runner;
    try {
        runner.run("/no/such/program", {});
        FAIL() << "expected a launch error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_NE(error.description().find("program"), std::string::npos);
    }
}

TEST(LiveProcessRunnerStream, LinesThenTheExitStatus) {
    LiveProcessRunner runner;
    auto stream = runner.streamLines("/bin/sh", {"-c", "printf 'a\\nb'; exit 3"}, std::nullopt,
                                     LiveProcessCancellation::make());
    EXPECT_EQ(test::drain(stream), (Events{ProcessStreamEvent::line("a"), ProcessStreamEvent::line("b"),
                                           ProcessStreamEvent::exited(3)}));
}

TEST(LiveProcessRunnerStream, MergesStandardErrorAndDropsBadLines) {
    LiveProcessRunner runner;
    auto stream = runner.streamLines(
        "/bin/sh", {"-c", "echo one; echo two >&2; printf 'x\\377\\n'; echo '   '; echo ' three '"},
        std::nullopt, LiveProcessCancellation::make());
    EXPECT_EQ(test::drain(stream), (Events{ProcessStreamEvent::line("one"), ProcessStreamEvent::line("two"),
                                           ProcessStreamEvent::line(" three "),
                                           ProcessStreamEvent::exited(0)}));
}

TEST(LiveProcessRunnerStream, AMissingProgramFailsToStart) {
    LiveProcessRunner runner;
    auto stream = runner.streamLines("/no/such/program", {}, std::nullopt, LiveProcessCancellation::make());
    auto events = test::drain(stream);
    ASSERT_EQ(events.size(), 1u);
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
    EXPECT_FALSE(stream.nextFor(std::chrono::milliseconds(50), &ended));
    EXPECT_FALSE(ended) << "still waiting for the rest of the output";
    clock->advance(2.0);
    EXPECT_EQ(stream.next(), ProcessStreamEvent::exited(4));
    EXPECT_FALSE(stream.next());
    pids.killAll();
}

TEST(LiveProcessRunnerStream, AConsumerThatStopsReadingInterruptsTheProgram) {
    LiveProcessRunner runner;
    test::SignalRecorder recorder;
    auto cancellation = LiveProcessCancellation::make();
    std::optional<EventStream<ProcessStreamEvent>> stream = runner.streamLines(
        "/usr/bin/perl", {"-e", recorder.perlProgram("program") + " print \"ready\\n\"; STDOUT->flush(); sleep 30;"},
        std::nullopt, cancellation);
    EXPECT_EQ(stream->next(), ProcessStreamEvent::line("ready"));
    stream.reset();
    EXPECT_TRUE(recorder.waitForLines(2));
    EXPECT_EQ(recorder.signalLines(), std::vector<std::string>{"program INT"});
}

} // namespace
} // namespace qrvn
