/*
 * Drives the staged stop of a program, SIGINT, then SIGTERM, then SIGKILL, with a scripted process
 * and a manual clock, so signals are only logged and the grace periods take no real time. The
 * fixture's handle and its processes write to one log under one mutex, which shows the order of
 * signals to the tree and to the program. A test attaches a process, cancels, steps the clock and
 * compares the log; the registry's count tells when the background stop has finished. The last
 * test checks separately how CancellableProcess passes a cancel to its handles.
 */
#include "services/CancellableProcess.h"
#include "services/LiveProcessCancellation.h"

#include "fakes/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

// A program that records the signals it gets and ends on those it does not ignore.
class ScriptedProcess final : public StoppableProcess {
public:
    // The log and its mutex are borrowed from the fixture, so they must outlive the last signal;
    // the wait in TearDown ensures that.
    ScriptedProcess(int32_t pid, std::vector<std::string>* log, std::mutex* logLock)
        : pid_(pid), log_(log), logLock_(logLock) {}
    // The two ignore flags are plain bools that the stop task reads too, so set them before
    // cancel().
    bool ignoresInterrupt = false;
    bool ignoresTerminate = false;
    std::atomic<bool> running{true};

    void interrupt() override {
        // Recorded before `running` changes, so whoever sees the program ended also finds the
        // signal in the log.
        record("INT " + std::to_string(pid_));
        if (!ignoresInterrupt)
            running = false;
    }
    void terminate() override {
        record("TERM " + std::to_string(pid_));
        if (!ignoresTerminate)
            running = false;
    }
    // Has no ignore flag because a program cannot ignore SIGKILL.
    void kill() override {
        record("KILL " + std::to_string(pid_));
        running = false;
    }
    bool isRunning() const override { return running; }
    int32_t processIdentifier() const override { return pid_; }

private:
    void record(const std::string& s) {
        std::lock_guard lock(*logLock_);
        log_->push_back(s);
    }
    int32_t pid_;
    std::vector<std::string>* log_;
    std::mutex* logLock_;
};

class LiveProcessCancellationTest : public ::testing::Test {
protected:
    // Stop tasks use the registry and the clock: let every one of them end first.
    void TearDown() override {
        // The clock moves only when a task sleeps on it; otherwise the task gets a real
        // millisecond to go on. The bound makes a stuck stop fail the assertion instead of
        // hanging: 5000 rounds are at most 500 virtual seconds.
        for (int i = 0; i < 5000 && stops_.count(); ++i) {
            if (clock_->sleepers())
                clock_->advance(0.1);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(stops_.count(), 0u);
    }

    // The callbacks capture the fixture, so a stop must not outlast it. 5.0 is the grace in
    // seconds between the interrupt and the termination signal.
    std::shared_ptr<LiveProcessCancellation> makeHandle() {
        return LiveProcessCancellation::make(
            5.0, stops_,
            [this](int32_t pid, int sig) {
                std::lock_guard lock(logLock_);
                const char* name = sig == SIGINT    ? "INT"
                                   : sig == SIGTERM ? "TERM"
                                   : sig == SIGKILL ? "KILL"
                                                    : "?";
                log_.push_back(std::string(name) + " descendants of " + std::to_string(pid));
            },
            clock_, [this](int32_t) { return descendantsRun_.load(); });
    }
    std::shared_ptr<ScriptedProcess> makeProcess(int32_t pid = 4242) {
        return std::make_shared<ScriptedProcess>(pid, &log_, &logLock_);
    }
    // Returns a copy made under the lock, since a stop task may still be appending.
    std::vector<std::string> log() {
        std::lock_guard lock(logLock_);
        return log_;
    }
    // Waits (real time) until the stop task has unregistered everything.
    bool registryEmpties() {
        // Does not advance the clock: a stop asleep on it stays registered and the result is false
        // after 2000 waits. Advance far enough before calling.
        for (int i = 0; i < 2000 && stops_.count(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return stops_.count() == 0;
    }

    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>();
    // A registry of the fixture's own, so the count includes no stops from other tests.
    ProcessStops stops_;
    std::mutex logLock_;
    std::vector<std::string> log_;
    std::atomic<bool> descendantsRun_ = false; // what the process table says of the tree
};

TEST_F(LiveProcessCancellationTest, InterruptsDescendantsThenTheProgramAndUnregistersWhenItEnds) {
    auto handle = makeHandle();
    auto process = makeProcess();
    handle->attach(process);
    handle->cancel();
    // Compared with no wait or clock step, so both signals must be sent within cancel() itself,
    // the tree's first.
    EXPECT_EQ(log(), (std::vector<std::string>{"INT descendants of 4242", "INT 4242"}));
    EXPECT_TRUE(registryEmpties());
    EXPECT_EQ(log().size(), 2u) << "never terminated";
}

TEST_F(LiveProcessCancellationTest, CancelBeforeTheProgramStartsStopsItOnAttach) {
    auto handle = makeHandle();
    handle->cancel();
    EXPECT_TRUE(log().empty());
    handle->attach(makeProcess(7));
    EXPECT_EQ(log(), (std::vector<std::string>{"INT descendants of 7", "INT 7"}));
}

TEST_F(LiveProcessCancellationTest, ASecondCancelDoesNothing) {
    auto handle = makeHandle();
    auto process = makeProcess();
    // Keeps the program running after the first cancel; otherwise the second could be silent
    // merely because the program had ended.
    process->ignoresInterrupt = true;
    handle->attach(process);
    handle->cancel();
    handle->cancel();
    EXPECT_EQ(log().size(), 2u);
    process->running = false;
    clock_->advanceInSteps(1.0, 0.1);
    EXPECT_TRUE(registryEmpties());
}

TEST_F(LiveProcessCancellationTest, AProgramIgnoringTheInterruptIsTerminatedAfterFiveSeconds) {
    auto handle = makeHandle();
    auto process = makeProcess();
    process->ignoresInterrupt = true;
    handle->attach(process);
    handle->cancel();
    // The returned time is checked to prove the clock really got to 4.9 s; the tolerance covers
    // the rounding of 0.1 s steps. The next step reaches 5.0 s, where SIGTERM is due.
    EXPECT_NEAR(clock_->advanceInSteps(4.9, 0.1), 4.9, 1e-6);
    EXPECT_EQ(log().back(), "INT 4242") << "not yet terminated at 4.9 s";
    clock_->advanceInSteps(0.1, 0.1);
    EXPECT_TRUE(registryEmpties());
    EXPECT_EQ(log().back(), "TERM 4242");
}

TEST_F(LiveProcessCancellationTest, AProgramIgnoringBothIsKilledWithItsTreeTwoSecondsLater) {
    auto handle = makeHandle();
    auto process = makeProcess();
    process->ignoresInterrupt = process->ignoresTerminate = true;
    handle->attach(process);
    handle->cancel();
    clock_->advanceInSteps(5.0, 0.1);
    EXPECT_TRUE(stops_.contains(process.get()));
    clock_->advanceInSteps(1.9, 0.1);
    EXPECT_TRUE(process->isRunning()) << "not killed at 6.9 s";
    // Goes from 6.9 s to 7.9 s, past the SIGKILL due at 5.0 + 2.0 = 7.0 s. One KILL pair is
    // expected, as the program ends on it and descendantsRun_ is false.
    clock_->advanceInSteps(1.0, 0.1);
    EXPECT_TRUE(registryEmpties());
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(log(), (std::vector<std::string>{"INT descendants of 4242", "INT 4242",
                                               "TERM descendants of 4242", "TERM 4242",
                                               "KILL descendants of 4242", "KILL 4242"}));
}

TEST_F(LiveProcessCancellationTest, DescendantsThatOutliveTheProgramAreStoppedToo) {
    // A tree that never ends gets SIGKILL every 0.1 s, `killRounds` times in all.
    std::vector<std::string> untilTheLastKill = {"INT descendants of 4242", "INT 4242",
                                                 "TERM descendants of 4242", "TERM 4242"};
    for (int round = 0; round < LiveProcessCancellation::killRounds; ++round)
        untilTheLastKill.insert(untilTheLastKill.end(), {"KILL descendants of 4242", "KILL 4242"});
    struct Case {
        const char* name;
        // When true, the log must still hold the program's own signals: a running tree brings the
        // full sequence even if the program has ended.
        bool programEndedBeforeTheCancel;
        // 6.0 lies between SIGTERM at 5.0 s and SIGKILL at 7.0 s, so that case expects TERM but no
        // KILL.
        double descendantsEndAfter; // seconds after the interrupt; < 0: never
        std::vector<std::string> expected;
    } cases[] = {
        {"descendants ending at the interrupt",
         false,
         0.0,
         {"INT descendants of 4242", "INT 4242"}},
        {"descendants ignoring the interrupt",
         false,
         6.0,
         {"INT descendants of 4242", "INT 4242", "TERM descendants of 4242", "TERM 4242"}},
        {"descendants ignoring everything", false, -1, untilTheLastKill},
        {"descendants left behind by a program that ended", true, -1, untilTheLastKill},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(logLock_);
            log_.clear();
        }
        // Set before cancel(), which may ask about the tree at once. The cases share this flag and
        // the log, so each must finish its stop before the next begins.
        descendantsRun_ = true;
        auto handle = makeHandle();
        auto process = makeProcess();
        process->running = !c.programEndedBeforeTheCancel;
        handle->attach(process);
        handle->cancel();
        // Long enough for the stop task to reach its next sleep on a loaded machine.
        const auto idle = std::chrono::milliseconds(200);
        if (c.descendantsEndAfter == 0.0)
            descendantsRun_ = false;
        else if (c.descendantsEndAfter > 0)
            clock_->advanceInSteps(c.descendantsEndAfter, 0.1, idle);
        descendantsRun_ = c.descendantsEndAfter < 0 ? descendantsRun_.load() : false;
        // For a tree that never ends, SIGKILL starts at 7.0 s, leaving 1.0 s for rounds 0.1 s
        // apart; a much larger killRounds would need a longer advance.
        clock_->advanceInSteps(8.0, 0.1, idle);
        descendantsRun_ = false;
        EXPECT_TRUE(registryEmpties()) << c.name;
        EXPECT_EQ(log(), c.expected) << c.name;
    }
}

TEST_F(LiveProcessCancellationTest, AProgramThatAlreadyEndedIsLeftAlone) {
    auto handle = makeHandle();
    auto process = makeProcess();
    process->running = false;
    handle->attach(process);
    handle->cancel();
    EXPECT_TRUE(log().empty());
    // With neither the program nor a tree running, nothing may be registered, so the count is
    // checked without waiting.
    EXPECT_EQ(stops_.count(), 0u);
}

TEST_F(LiveProcessCancellationTest, StopAllTerminatesTheProgramsInTheirGracePeriod) {
    auto handle = makeHandle();
    auto process = makeProcess();
    process->ignoresInterrupt = true;
    handle->attach(process);
    handle->cancel();
    ASSERT_TRUE(stops_.contains(process.get()));
    // Cuts the grace short: SIGTERM is expected with the clock still at its start. The later
    // advance only wakes the stop task so that it can see the end and unregister.
    stops_.stopAll();
    EXPECT_EQ(log().back(), "TERM 4242");
    EXPECT_FALSE(process->isRunning());
    clock_->advanceInSteps(1.0, 0.1);
    EXPECT_TRUE(registryEmpties());
}

class CountingHandle final : public ProcessCancellation {
public:
    // Counts repeated cancels, which the live handle ignores, so the test can see each one passed
    // on.
    void cancel() override { ++cancels; }
    std::atomic<int> cancels = 0;
};

TEST(CancellableProcess, CancelsTheCurrentHandleAndEveryLaterOne) {
    CancellableProcess step;
    auto first = std::make_shared<CountingHandle>();
    step.attach(first);
    EXPECT_EQ(first->cancels, 0);
    step.cancel();
    EXPECT_EQ(first->cancels, 1);
    EXPECT_TRUE(step.isCanceled());

    auto second = std::make_shared<CountingHandle>();
    // The cancel is remembered, so a handle attached afterwards is cancelled during attach.
    step.attach(second);
    EXPECT_EQ(second->cancels, 1) << "attached after the cancel";
    // A repeated cancel goes to the current handle again, taking second from 1 to 2, while the
    // replaced first stays at 1.
    step.cancel();
    EXPECT_EQ(second->cancels, 2);
    EXPECT_EQ(first->cancels, 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
