#include "services/ProcessTimeout.h"
#include "services/LiveProcessRunner.h"
#include "services/ProcessStops.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

class ProcessTimeoutTest : public ::testing::Test {
protected:
    void TearDown() override { finishStops(); }

    // Moves the virtual clock on until the stop tasks of stopped programs have ended. Bounded by
    // real time, not by steps: on a busy machine each of the stop's looks at the process table
    // may take a while before its thread sleeps on the clock again.
    bool finishStops() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ProcessStops::shared().count() && std::chrono::steady_clock::now() < giveUp)
            clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
        return ProcessStops::shared().count() == 0;
    }
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner_;
};

TEST_F(ProcessTimeoutTest, ResultsOfRunsThatEndInTime) {
    struct Case {
        std::string script;
        TimedRunResult expected;
    } cases[] = {
        {"echo one; echo two", {0, "one\ntwo", true}},
        {"echo licence >&2; exit 69", {69, "licence", true}},
        {"exit 0", {0, "", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            runProcessWithTimeout(runner_, "/bin/sh", {"-c", c.script}, std::nullopt, 15, clock_),
            c.expected)
            << c.script;
}

TEST_F(ProcessTimeoutTest, KeepsWholeLinesUpToTheOutputLimitAndReadsTheRest) {
    // 2000 lines of 9 bytes and a line feed; a 95-byte limit keeps the first nine lines.
    const auto result =
        runProcessWithTimeout(runner_, "/bin/sh", {"-c", "seq 100000001 100002000; exit 3"},
                              std::nullopt, 15, clock_, 95);
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.output, "100000001\n100000002\n100000003\n100000004\n100000005\n100000006\n"
                             "100000007\n100000008\n100000009");
}

TEST_F(ProcessTimeoutTest, AMissingProgramReturnsAtOnce) {
    EXPECT_EQ(runProcessWithTimeout(runner_, "/no/such/xcodebuild", {"-license", "check"},
                                    std::nullopt, 10, clock_),
              (TimedRunResult{-1, "", false}));
}

TEST_F(ProcessTimeoutTest, ARunPastTheLimitIsStoppedWithItsDescendants) {
    test::PidFile pids;
    std::optional<TimedRunResult> result;
    std::jthread caller([&] {
        result = runProcessWithTimeout(
            runner_, "/bin/sh",
            {"-c", "echo working; "
                   // Background jobs of sh ignore SIGINT; perl restores the default, then
                   // records its own id, so the limit cannot pass before it takes SIGINT.
                   "setsid /usr/bin/perl -e '$SIG{INT}=\"DEFAULT\"; open(my $f, \">>\", "
                   "$ARGV[0]) or exit 1; print $f \"setsid $$\\n\"; close $f; sleep 60' " +
                       pids.path() + " & sleep 60 & echo \"bg $!\" >> " + pids.path() + "; wait"},
            std::nullopt, 15, clock_);
    });
    ASSERT_TRUE(pids.waitForLines(2));
    ASSERT_TRUE(clock_->waitForSleepers(1)); // the time-limit timer
    clock_->advance(14.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(result) << "still within the limit";
    clock_->advance(0.1);
    caller.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (TimedRunResult{-1, "working", false}));
    const int descendant = pids.pidOf("setsid");
    ASSERT_GT(descendant, 1);
    for (int i = 0; i < 500 && test::processIsAlive(descendant); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(test::processIsAlive(descendant))
        << "the descendant in its own session was stopped";
}

TEST_F(ProcessTimeoutTest, ATimeOutLeavesNoProcessOfAStubbornTreeBehind) {
    test::PidFile pids;
    std::atomic<bool> returned = false;
    std::jthread caller([&] {
        EXPECT_EQ(runProcessWithTimeout(runner_, "/bin/bash",
                                        {"-c", test::stubbornTreeScript(pids)}, std::nullopt, 1,
                                        clock_),
                  (TimedRunResult{-1, "ready", false}));
        returned = true;
    });
    ASSERT_TRUE(pids.waitForLines(4)); // the children have set their signals
    ASSERT_TRUE(clock_->waitForSleepers(1));
    for (int i = 0; i < 90 && !returned; ++i)
        clock_->advanceInSteps(0.1, 0.1);
    caller.join();
    // The script ended at the interrupt, and the call returned once the output had no writer
    // left it waits for; the stop goes on for what the script left running.
    ASSERT_TRUE(finishStops());
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

TEST_F(ProcessTimeoutTest, ATimeOutStopsTreesWhoseParentsEndAtOnce) {
    // Each tree's processes carry a word of their own among their arguments, so what is left of
    // it can be found. Every perl gives up by itself after 60 s.
    const std::string chain = // forks every millisecond; each parent exits at once
        "/usr/bin/perl -e '$SIG{INT}=\"DEFAULT\"; open(my $f, \">>\", $ARGV[0]) or exit 1; "
        "print $f \"chain $$\\n\"; close $f; "
        "while (time - $^T < 60) { my $p = fork; exit 0 if $p; select(undef, undef, undef, "
        "0.001) }' ";
    const std::string daemon = // forks, starts a session, forks again; both parents exit
        "/usr/bin/perl -MPOSIX -e 'fork and exit; POSIX::setsid(); fork and exit; "
        "open(my $f, \">>\", $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; close $f; "
        "sleep 60' ";
    struct Shape {
        const char* name;
        std::function<std::string(const std::string& args)> script;
        std::size_t started; // lines in the pid file once the tree is up
    } shapes[] = {
        {"chains in the program's group, which ends at once",
         [&](const std::string& a) { return chain + a + " & " + chain + a + " & exit 0"; }, 2},
        {"chains in sessions of their own",
         [&](const std::string& a) {
             return "setsid " + chain + a + " & setsid " + chain + a + " & wait";
         },
         2},
        {"a double-forked daemon",
         [&](const std::string& a) { return daemon + a + "; echo started; sleep 60"; }, 1},
    };
    constexpr int trials = 4; // each shape; many more by hand with --gtest_repeat
    int tree = 0;
    for (const auto& shape : shapes)
        for (int trial = 0; trial < trials; ++trial, ++tree) {
            SCOPED_TRACE(std::string(shape.name) + ", trial " + std::to_string(trial));
            test::PidFile pids;
            const std::string word =
                "qrvn-tree-" + std::to_string(::getpid()) + "-" + std::to_string(tree);
            std::atomic<bool> returned = false;
            std::jthread caller([&] {
                runProcessWithTimeout(runner_, "/bin/sh",
                                      {"-c", shape.script("'" + pids.path() + "' " + word)},
                                      std::nullopt, 1, clock_);
                returned = true;
            });
            // Generous waits: the trees keep a loaded machine busier still.
            const auto room = std::chrono::seconds(60);
            ASSERT_TRUE(pids.waitForLines(shape.started, room));
            ASSERT_TRUE(clock_->waitForSleepers(1, room)); // the time-limit timer
            clock_->advance(1.0);
            for (int i = 0; i < 200 && !returned; ++i)
                clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
            caller.join();
            ASSERT_TRUE(finishStops());
            std::vector<int> left;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!(left = test::processesWithArgument(word)).empty() &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(left.empty()) << left.size() << " processes left";
            for (int pid : left)
                ::kill(pid, SIGKILL);
        }
}

TEST_F(ProcessTimeoutTest, ReturnsWithinItsBoundWhenAProcessThatLeftTheTreeHoldsTheOutput) {
    // The script ignores INT and TERM until SIGKILL; a daemon it started ignores them too and
    // keeps the output open, and leaves the tree the one way still open to it: by joining this
    // process's own group (whose members a stop never counts, as other code may have made them).
    LiveProcessRunner runner(clock_); // the wait for output after the end is virtual as well
    test::PidFile pids;
    const std::string script =
        "trap '' INT TERM; ( /usr/bin/perl -e '$SIG{INT}=$SIG{TERM}=\"IGNORE\"; setpgrp(0, " +
        std::to_string(::getpgrp()) +
        ") or exit 1; open(my $f, \">>\", $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; "
        "close $f; sleep 60' " +
        pids.path() + " & ); echo \"script $$\" >> " + pids.path() + "; echo working; sleep 60";
    std::atomic<bool> returned = false;
    std::optional<TimedRunResult> result;
    std::jthread caller([&] {
        result = runProcessWithTimeout(runner, "/bin/sh", {"-c", script}, std::nullopt, 1, clock_);
        returned = true;
    });
    ASSERT_TRUE(pids.waitForLines(2));
    ASSERT_TRUE(clock_->waitForSleeperDueIn(1.0));
    double elapsed = 0;
    for (int i = 0; i < 400 && !returned && elapsed < 20; ++i) {
        elapsed += clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
        for (int i = 0; i < 3 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    caller.join();
    EXPECT_EQ(*result, (TimedRunResult{-1, "working", false}));
    EXPECT_GE(elapsed, 1.0 + 5.0 + 2.0 - 0.05) << "the program got its grace and SIGKILL";
    EXPECT_LE(elapsed, 1.0 + 5.0 + 2.0 + 1.0 + 0.15) << "the limit + 5.0 s + 2.0 s + 1 s";
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("daemon"))) << "the daemon had left the tree";
    pids.killAll();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
