#include "services/ProcessTimeout.h"
#include "services/LiveProcessRunner.h"
#include "services/ProcessStops.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

class ProcessTimeoutTest : public ::testing::Test {
protected:
    void TearDown() override { finishStops(); }
    bool finishStops() { return test::finishStops(*clock_); }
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
    // it can be found. Every tree bounds itself: a chain forks 3000 times at most, and none of
    // its processes goes on past 8 s from the chain's start.
    const auto chain = [](const std::string& beforeEachFork, const std::string& inEachChild) {
        // forks every millisecond; each parent exits at once
        return "/usr/bin/perl -MPOSIX -e '" + beforeEachFork +
               " open(my $f, \">>\", $ARGV[0]) or exit 1; print $f \"chain $$\\n\"; close $f; "
               "for my $n (1..3000) { last if time - $^T > 8; my $p = fork; exit 0 if $p; "
               "exit 1 unless defined $p; " +
               inEachChild + " select(undef, undef, undef, 0.001) }' ";
    };
    const std::string plainChain = chain("$SIG{INT}=\"DEFAULT\";", "");
    const std::string deafChain = chain("$SIG{INT}=$SIG{TERM}=\"IGNORE\";", "");
    const std::string sessionHoppingChain = chain("$SIG{INT}=\"DEFAULT\";", "POSIX::setsid();");
    const std::string daemon = // forks, starts a session, forks again; both parents exit
        "/usr/bin/perl -MPOSIX -e 'fork and exit; POSIX::setsid(); fork and exit; "
        "open(my $f, \">>\", $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; close $f; "
        "sleep 20' ";
    struct Shape {
        const char* name;
        std::function<std::string(const std::string& args)> script;
        std::size_t started; // lines in the pid file once the tree is up
    } shapes[] = {
        {"chains in the program's group, which ends at once",
         [&](const std::string& a) {
             return plainChain + a + " & " + plainChain + a + " & exit 0";
         },
         2},
        {"chains in sessions of their own",
         [&](const std::string& a) {
             return "setsid " + plainChain + a + " & setsid " + plainChain + a + " & wait";
         },
         2},
        {"chains ignoring the interrupt and the termination signal",
         [&](const std::string& a) {
             return deafChain + a + " & setsid " + deafChain + a + " & exit 0";
         },
         2},
        {"a chain that starts a session at every fork",
         [&](const std::string& a) { return sessionHoppingChain + a + " & exit 0"; }, 1},
        {"a double-forked daemon",
         [&](const std::string& a) { return daemon + a + "; echo started; sleep 20"; }, 1},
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
            // Looked for well within the trees' own 8 s, for the last kills to land.
            std::vector<int> left;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!(left = test::processesWithArgument(word)).empty() &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(left.empty()) << left.size() << " processes left";
            for (int pid : left)
                ::kill(pid, SIGKILL);
        }
}

TEST_F(ProcessTimeoutTest, ATimeOutStopsNothingThatAnotherProgramLeftBehind) {
    // Program A runs into its limit; program B, started after A, leaves a daemon behind.
    test::PidFile pids;
    std::atomic<bool> returned = false;
    std::jthread caller([&] {
        runProcessWithTimeout(runner_, "/bin/sh",
                              {"-c", "echo \"a $$\" >> " + pids.path() + "; exec sleep 20"},
                              std::nullopt, 1, clock_);
        returned = true;
    });
    ASSERT_TRUE(pids.waitForLines(1));
    ASSERT_TRUE(clock_->waitForSleepers(1));
    runner_.run("/usr/bin/perl",
                {"-MPOSIX", "-e",
                 "fork and exit; POSIX::setsid(); fork and exit; close STDOUT; close STDERR; "
                 "open(my $f, '>>', $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; close $f; "
                 "sleep 20",
                 pids.path()});
    ASSERT_TRUE(pids.waitForLines(2));

    clock_->advance(1.0);
    for (int i = 0; i < 200 && !returned; ++i)
        clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
    caller.join();
    ASSERT_TRUE(finishStops()); // SIGKILL included
    EXPECT_TRUE(test::processesEnd({pids.pidOf("a")}));
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("daemon"))) << "B's daemon is none of A's";
}

TEST_F(ProcessTimeoutTest, ReturnsWithinItsBoundWhenAProcessOutsideTheTreeHoldsTheOutput) {
    // The script ignores INT and TERM until SIGKILL; a process outside its tree (this one) keeps
    // the output open, so the reading never sees its end.
    LiveProcessRunner runner(clock_); // the wait for output after the end is virtual as well
    test::PidFile pids;
    const std::string script = "trap '' INT TERM; echo \"script $$\" >> " + pids.path() +
                               "; echo working; sleep 20";
    std::atomic<bool> returned = false;
    std::optional<TimedRunResult> result;
    // Measured on the virtual clock when the call returns: the stop's own polls may still
    // advance it while a loaded machine gives the caller its turn.
    const auto start = clock_->now();
    Clock::TimePoint end{};
    std::jthread caller([&] {
        result = runProcessWithTimeout(runner, "/bin/sh", {"-c", script}, std::nullopt, 1, clock_);
        end = clock_->now();
        returned = true;
    });
    ASSERT_TRUE(pids.waitForLines(1));
    const int held =
        ::open(("/proc/" + std::to_string(pids.pidOf("script")) + "/fd/1").c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(clock_->waitForSleeperDueIn(1.0));
    double advanced = 0;
    for (int i = 0; i < 400 && !returned && advanced < 20; ++i) {
        advanced += clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(50));
        for (int i = 0; i < 3 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    caller.join();
    const double elapsed = std::chrono::duration<double>(end - start).count();
    ::close(held);
    EXPECT_EQ(*result, (TimedRunResult{-1, "working", false}));
    EXPECT_GE(elapsed, 1.0 + 5.0 + 2.0 - 0.05) << "the program got its grace and SIGKILL";
    EXPECT_LE(elapsed, 1.0 + 5.0 + 2.0 + 1.0 + 0.15) << "the limit + 5.0 s + 2.0 s + 1 s";
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
