#include "services/LiveProcessRunner.h"
#include "services/ProcessStops.h"
#include "services/ProcessTimeout.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace qrvn {
namespace {

class ProcessTimeoutTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Let the stop tasks of stopped programs finish on the virtual clock.
        for (int i = 0; i < 1000 && ProcessStops::shared().count(); ++i)
            clock_->advanceInSteps(0.1, 0.1, std::chrono::milliseconds(5));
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
        EXPECT_EQ(runProcessWithTimeout(runner_, "/bin/sh", {"-c", c.script}, std::nullopt, 15, clock_),
                  c.expected)
            << c.script;
}

TEST_F(ProcessTimeoutTest, AMissingProgramReturnsAtOnce) {
    EXPECT_EQ(runProcessWithTimeout(runner_, "/no/such/xcodebuild", {"-license", "check"}, std::nullopt,
                                    10, clock_),
              (TimedRunResult{-1, "", false}));
}

TEST_F(ProcessTimeoutTest, ARunPastTheLimitIsStoppedWithItsDescendants) {
    test::PidFile pids;
    std::optional<TimedRunResult> result;
    std::jthread caller([&] {
        result = runProcessWithTimeout(
            runner_, "/bin/sh",
            {"-c", "echo working; "
                   // Background jobs of sh ignore SIGINT; perl restores the default.
                   "setsid /usr/bin/perl -e '$SIG{INT}=\"DEFAULT\"; sleep 60' & echo $! >> " +
                       pids.path() + "; sleep 60 & echo $! >> " + pids.path() + "; wait"},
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
    const int descendant = pids.pids().at(0);
    for (int i = 0; i < 500 && test::processIsAlive(descendant); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(test::processIsAlive(descendant)) << "the descendant in its own session was stopped";
}

} // namespace
} // namespace qrvn
