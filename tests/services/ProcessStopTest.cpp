// Stopping real programs and their descendants.

#include "services/CancellableProcess.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include "support/ManualClock.h"
#include "support/ProcessTestHelpers.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

TEST(ProcessStop, InterruptsDescendantsOutsideTheProgramsGroupChildrenFirstThenTheProgram) {
    test::SignalRecorder recorder;
    test::PidFile pids;
    // The script (its own group) starts a child in its group and a child in a new session,
    // which starts a grandchild there. Each records the signals it receives.
    auto env = currentEnvironment();
    env["SAME"] = recorder.perlProgram("same-group") + " sleep 30;";
    env["NEWG"] = recorder.perlProgram("new-group") + " sleep 30;";
    env["GRAND"] = recorder.perlProgram("grandchild") + " sleep 30;";
    env["PIDS"] = pids.path();
    env["REC"] = recorder.path();
    const std::string script = R"SH(
/usr/bin/perl -e "$SAME" & echo $! >> "$PIDS"
setsid /bin/sh -c '/usr/bin/perl -e "$GRAND" & echo $! >> "$PIDS"; exec /usr/bin/perl -e "$NEWG"' &
echo $! >> "$PIDS"
trap 'exit 130' INT
while [ "$(grep -c ready "$REC")" -lt 3 ]; do sleep 0.01; done
echo ready
wait
)SH";

    LiveProcessRunner runner;
    CancellableProcess step;
    auto handle = LiveProcessCancellation::make();
    step.attach(handle);
    auto stream = runner.streamLines("/bin/sh", {"-c", script}, env, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));

    step.cancel();
    EXPECT_TRUE(recorder.waitForLines(5));
    const auto events = test::drain(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ProcessStreamEvent::exited(130));

    // The new group's child, then its child; the child in the script's own group is spared.
    EXPECT_EQ(recorder.signalLines(), (std::vector<std::string>{"new-group INT", "grandchild INT"}));
    const auto started = pids.pids();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_TRUE(test::processIsAlive(started[0])) << "the same-group child was not signalled";
    pids.killAll();
}

TEST(ProcessStop, AProgramIgnoringTheInterruptGetsTheTerminationSignalFiveSecondsLater) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner; // real clock for the output; the stop waits use the virtual one
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    test::SignalRecorder recorder;
    auto stream = runner.streamLines(
        "/usr/bin/perl", {"-e", recorder.perlProgram("stubborn", true) + " print \"up\\n\"; STDOUT->flush(); sleep 1 while 1;"},
        std::nullopt, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("up"));
    handle->cancel();
    ASSERT_TRUE(recorder.waitForLines(2));
    EXPECT_NEAR(clock->advanceInSteps(4.9, 0.1), 4.9, 1e-6);
    EXPECT_EQ(recorder.signalLines(), std::vector<std::string>{"stubborn INT"});
    clock->advanceInSteps(0.1, 0.1);
    EXPECT_EQ(test::drain(stream).back(), ProcessStreamEvent::exited(143));
    EXPECT_EQ(recorder.signalLines(), (std::vector<std::string>{"stubborn INT", "stubborn TERM"}));
    for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
        clock->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(5));
    EXPECT_EQ(ProcessStops::shared().count(), 0u);
}

} // namespace
} // namespace qrvn
