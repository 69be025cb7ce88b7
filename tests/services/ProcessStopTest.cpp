// Stopping real programs and their descendants.

#include "services/CancellableProcess.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include "services/ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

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
/usr/bin/perl -e "$SAME" & echo "same $!" >> "$PIDS"
setsid /bin/sh -c '/usr/bin/perl -e "$GRAND" & echo "grand $!" >> "$PIDS"; exec /usr/bin/perl -e "$NEWG"' &
echo "newg $!" >> "$PIDS"
trap 'exit 130' INT
while [ "$(grep -c ready "$REC")" -lt 3 ]; do sleep 0.01; done
echo ready
wait
)SH";

    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner(clock);
    CancellableProcess step;
    std::vector<int32_t> sent;
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), [&](int32_t pid) {
        interruptProcessTree(pid, SystemProcessTable(), [&](int32_t p) {
            sent.push_back(p);
            ::kill(p, SIGINT);
        });
    });
    step.attach(handle);
    auto stream = runner.streamLines("/bin/sh", {"-c", script}, env, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));

    step.cancel();
    EXPECT_TRUE(recorder.waitForLines(5));
    // The spared child still holds the output pipe: the stream ends after the 2.0 s grace.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(2.0);
    const auto events = test::drain(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ProcessStreamEvent::exited(130));

    // The new group's child, then its child; the child in the script's own group is spared.
    EXPECT_EQ(sent, (std::vector<int32_t>{pids.pidOf("newg"), pids.pidOf("grand")}));
    auto signalled = recorder.signalLines();
    std::sort(signalled.begin(), signalled.end());
    EXPECT_EQ(signalled, (std::vector<std::string>{"grandchild INT", "new-group INT"}));
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("same"))) << "the same-group child was not signalled";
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
