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
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(ProcessStop, InterruptsDescendantsOutsideTheProgramsGroupChildrenFirstThenTheGroup) {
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

    LiveProcessRunner runner;
    CancellableProcess step;
    std::vector<int32_t> sent;
    auto tree = std::make_shared<ProcessTreeFollower>(std::make_shared<SystemProcessTable>());
    auto handle = LiveProcessCancellation::make(
        5.0, ProcessStops::shared(),
        [&](int32_t pid, int sig) {
            tree->signal(pid, sig, [&](int32_t p, int s) {
                sent.push_back(p);
                ::kill(p, s);
            });
        },
        Clock::system(), [tree](int32_t pid) { return tree->runs(pid); });
    step.attach(handle);
    auto stream = runner.streamLines("/bin/sh", {"-c", script}, env, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));

    step.cancel();
    EXPECT_TRUE(recorder.waitForLines(6));
    const auto events = test::drain(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ProcessStreamEvent::exited(130));

    // The new group's child, then its child, one by one; the script's own group as a whole.
    EXPECT_EQ(sent, (std::vector<int32_t>{pids.pidOf("newg"), pids.pidOf("grand")}));
    auto signalled = recorder.signalLines();
    std::sort(signalled.begin(), signalled.end());
    EXPECT_EQ(signalled,
              (std::vector<std::string>{"grandchild INT", "new-group INT", "same-group INT"}));
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

// The parent of `pid` and whether it has ended, from /proc; none once it is gone.
std::optional<std::pair<int, bool>> parentAndEnd(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const auto entry = parseProcessStat(line);
    return entry ? std::optional(std::pair(entry->parentPid, entry->zombie)) : std::nullopt;
}

TEST(ProcessStop, ReapsTheOrphansItAdoptedButNoChildOtherCodeWaitsFor) {
    // A child of this process's own making, ended and not yet waited for.
    const pid_t own = ::fork();
    if (own == 0)
        ::_exit(7);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(own), &info, WEXITED | WNOWAIT), 0);

    // A program leaves an orphan in a session of its own, which ends soon after.
    test::PidFile pids;
    LiveProcessRunner runner;
    runner.run("/bin/sh", {"-c", "setsid /bin/sh -c 'echo \"orphan $$\" >> " + pids.path() +
                                     "; exec sleep 0.2' >/dev/null 2>&1 & exit 0"});
    ASSERT_TRUE(pids.waitForLines(1));
    const int orphan = pids.pidOf("orphan");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (parentAndEnd(orphan) != std::pair(static_cast<int>(::getpid()), true) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(parentAndEnd(orphan), std::pair(static_cast<int>(::getpid()), true))
        << "this process adopted the orphan, which ended";

    // The reaper thread meets the older ended child first and leaves it to this test, so the
    // orphan waits for the next stop's look at the tree, which reaps it.
    auto handle = LiveProcessCancellation::make();
    auto stream = runner.streamLines("/bin/sh", {"-c", "echo up; sleep 30"}, std::nullopt, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("up"));
    handle->cancel();
    test::drain(stream);
    EXPECT_EQ(parentAndEnd(orphan), std::nullopt);

    int status = 0;
    ASSERT_EQ(::waitpid(own, &status, 0), own) << "the other code's child was left to it";
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ProcessStop, ACancelAfterTheProgramEndedStopsTheDaemonItLeft) {
    // The program double-forks a daemon in a session of its own and ends at once.
    test::PidFile pids;
    LiveProcessRunner runner;
    auto handle = LiveProcessCancellation::make();
    auto stream = runner.streamLines(
        "/usr/bin/perl",
        {"-MPOSIX", "-e",
         "fork and exit; POSIX::setsid(); fork and exit; close STDOUT; close STDERR; "
         "open(my $f, '>>', $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; close $f; sleep 60",
         pids.path()},
        std::nullopt, handle);
    EXPECT_EQ(test::drain(stream), std::vector{ProcessStreamEvent::exited(0)});
    ASSERT_TRUE(pids.waitForLines(1));
    handle->cancel();
    EXPECT_TRUE(test::processesEnd({pids.pidOf("daemon")}));
}

TEST(ProcessStop, ACancelLeavesNoProcessOfAStubbornTreeBehind) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner;
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    test::PidFile pids;
    auto stream = runner.streamLines("/bin/bash", {"-c", test::stubbornTreeScript(pids)},
                                     std::nullopt, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));
    ASSERT_TRUE(pids.waitForLines(4)); // the children have set their signals

    // The stop polls the tree until SIGKILL: each step waits for its next poll, however long a
    // look at the process table takes on a loaded machine.
    const auto pollRoom = std::chrono::seconds(30);
    handle->cancel();
    EXPECT_NEAR(clock->advanceInSteps(6.9, 0.1, pollRoom), 6.9, 1e-6);
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("stubborn")))
        << "SIGKILL comes 2.0 s after SIGTERM";
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("fg")));
    EXPECT_NEAR(clock->advanceInSteps(0.1, 0.1, pollRoom), 0.1, 1e-6);
    EXPECT_TRUE(test::processesEnd(pids.pids()));
    EXPECT_FALSE(test::drain(stream).empty());
    for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
        clock->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(5));
    EXPECT_EQ(ProcessStops::shared().count(), 0u);
}

TEST(ProcessStop, AProgramIgnoringTheInterruptGetsTheTerminationSignalFiveSecondsLater) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner; // real clock for the output; the stop waits use the virtual one
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    test::SignalRecorder recorder;
    auto stream =
        runner.streamLines("/usr/bin/perl",
                           {"-e", recorder.perlProgram("stubborn", true) +
                                      " print \"up\\n\"; STDOUT->flush(); sleep 1 while 1;"},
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

} // namespace QRVN_UNITY_ID
} // namespace qrvn
