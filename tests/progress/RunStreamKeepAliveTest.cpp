// The keep-alive around a remedy's stream, on a manual clock: the test plays the remedy (it feeds
// the upstream stream), moves time one tick at a time and reads what the keep-alive passes on
// after each pass of its watchdog.

#include "progress/RunStreamKeepAlive.h"

#include "fakes/FakeVolumeSpace.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "services/LiveFileSystem.h"
#include "services/PrivilegedExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;
using Event = RunStreamKeepAlive::Event;
using Stream = RunStreamKeepAlive::Stream;
using Activity = RunStreamKeepAlive::UpstreamActivity;

// 4 x 1024 x 1024 bytes, the boundary between a still disk and a working one: a change of exactly
// this size refutes a stall, and one byte less does not.
constexpr std::int64_t MiB4 = 4'194'304;

// The stopped-step lines the progress view passes for a remedy other than the login-shell
// switch.
std::string stallLine(std::int64_t seconds) {
    // Minutes are rounded down, so 600 s and 630 s both give "10 minutes". The tests check the
    // time of the stop separately, because this text can't tell the two apart.
    return "This step stopped responding for " + durationWording(seconds) +
           ", so it was stopped. You can try again, or install it yourself in a terminal.";
}
std::string capLine(std::int64_t seconds) {
    return "This step ran for " + durationWording(seconds) +
           " and was stopped, so the rest of the setup could continue. You can try again, or "
           "install it yourself in a terminal.";
}

// Free space that follows the manual clock: `at(seconds since the start)`.
class ClockedSpace final : public VolumeSpaceReading {
public:
    // Takes the clock's present time as second 0, so it has to be built before the rig moves time.
    // Only then do the seconds given to `at` equal the rig's `t`.
    ClockedSpace(std::shared_ptr<test::ManualClock> clock,
                 std::function<std::optional<std::int64_t>(std::int64_t)> at)
        : clock_(std::move(clock)), origin_(clock_->now()), at_(std::move(at)) {}
    std::optional<std::int64_t> availableCapacity(const std::string&) const override {
        return at_(wholeSeconds(Seconds(clock_->now() - origin_).count()));
    }

private:
    std::shared_ptr<test::ManualClock> clock_;
    Clock::TimePoint origin_;
    std::function<std::optional<std::int64_t>(std::int64_t)> at_;
};

struct Seen {
    double at; // virtual seconds since the stream was wrapped
    Event event;
};

// Plays both ends of a wrapped stream: the remedy that sends and the reader who receives. Call
// start() once before feed() or runFor(); both of these take events off the wrapped stream and add
// them to `seen` with the virtual time `t`. Only runFor() moves `t`, so a test that advances the
// clock directly leaves it behind.
class KeepAliveRig {
public:
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // Atomic, because the test writes it while the keep-alive reads it from its own side. The
    // closure in standard() holds a share of it, so the flag lives as long as the closure does.
    std::shared_ptr<std::atomic<bool>> dialogOpen = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Activity> activity = std::make_shared<Activity>();
    std::shared_ptr<std::atomic<int>> upstreamDropped = std::make_shared<std::atomic<int>>(0);
    std::vector<Seen> seen;
    double t = 0;
    bool ended = false;

    // The step run loop's keep-alive, over the given free space (none: it cannot be read).
    RunStreamKeepAlive standard(std::shared_ptr<const VolumeSpaceReading> space) const {
        // The heartbeat, stall, cap, tick and probe intervals keep their defaults. The tests below
        // rest on 15 s, 600 s, 1800 s, 1 s and 30 s, so a changed default shows up as a shifted
        // time.
        RunStreamKeepAlive keepAlive;
        keepAlive.gate = StallGate{.space = std::move(space), .path = "/Users/ada"};
        keepAlive.awaitingPassword = [open = dialogOpen] { return open->load(); };
        keepAlive.heartbeatLine = keepAliveHeartbeatLine;
        keepAlive.timeoutLine = stallLine;
        keepAlive.capLine = capLine;
        keepAlive.passwordWaitLine = passwordWaitLine;
        // The false keeps the ending that offers an install in a terminal; with true that offer is
        // left out.
        keepAlive.passwordStopLine = [](std::int64_t m) { return passwordStopLine(m, false); };
        keepAlive.clock = clock;
        return keepAlive;
    }
    std::shared_ptr<const VolumeSpaceReading> stillSpace() const {
        // Free space that never changes, so the gate sees no movement and a long silence is
        // confirmed as a stall.
        return std::make_shared<test::FakeVolumeSpace>(100'000'000'000);
    }

    void start(const RunStreamKeepAlive& keepAlive) {
        auto [stream, continuation] = Stream::make();
        upstream = continuation;
        // Set before wrap() gets the stream, so that even the earliest drop is counted. The
        // handler holds its own share of the counter and doesn't depend on the rig being alive.
        upstream->setOnTermination([dropped = upstreamDropped] { ++*dropped; });
        wrapped = keepAlive.wrap(std::move(stream), activity);
        // Time may move only once the watchdog sleeps on the clock. An advance before that would
        // wake nobody, and the times the tests expect would shift.
        ASSERT_TRUE(clock->waitForSleepers(1)) << "the watchdog never slept";
    }

    ~KeepAliveRig() {
        // Cancelling ends the watchdog, and the wait gives it up to 2 s to leave the clock before
        // the members go. The result is not checked here, so tests that care call watchdogGone()
        // themselves.
        wrapped.cancel();
        watchdogGone();
    }

    // The remedy sends an event; returns once the keep-alive has passed it on.
    void feed(const Event& event) {
        // Takes exactly one event back, so nothing else may be queued at this point or the older
        // event would be recorded as the answer. runFor() leaves the queue drained, also when it
        // calls `each`.
        upstream->send(event);
        auto forwarded = wrapped.nextFor(5s);
        ASSERT_TRUE(forwarded) << "not passed on: " << event;
        seen.push_back({t, *forwarded});
    }

    // Moves time on one tick (1 s) at a time, up to `seconds` or the stream's end; `each` runs
    // after every pass with the time reached.
    void runFor(double seconds, const std::function<void(std::int64_t)>& each = {}) {
        // `seconds` counts from the present time and not from the start: runFor(100) followed by
        // runFor(700) ends at 800. The loop also stops early at the stream's end, so `t` then
        // holds the time of the stop.
        for (double done = 0; done < seconds && !ended; done += 1) {
            ASSERT_TRUE(clock->waitForSleepers(1)) << "the watchdog stopped at " << t;
            clock->advance(1.0);
            t += 1;
            settle();
            if (each && !ended)
                each(static_cast<std::int64_t>(t));
        }
    }

    std::vector<double> heartbeatTimes() const {
        // Includes heartbeats the remedy sent itself, because both kinds arrive as the same event.
        std::vector<double> times;
        for (const auto& s : seen)
            if (s.event.as<Event::Heartbeat>())
                times.push_back(s.at);
        return times;
    }
    std::optional<std::string> heartbeatAt(double at) const {
        // Comparing doubles for equality works here because `t` grows in steps of 1.0 and stays a
        // whole number.
        for (const auto& s : seen)
            if (const auto* h = s.event.as<Event::Heartbeat>(); h && s.at == at)
                return h->text;
        return std::nullopt;
    }
    // The last two events and when they came, for a stop.
    std::vector<Event> lastEvents(std::size_t count) const {
        std::vector<Event> events;
        // With fewer events than asked for it starts at 0, as the unsigned subtraction would wrap.
        for (auto i = seen.size() > count ? seen.size() - count : 0; i < seen.size(); ++i)
            events.push_back(seen[i].event);
        return events;
    }

    // Whether the remedy's stream was dropped once (the forwarder may see the stop a moment
    // later); waits at most 2 s.
    bool upstreamDroppedOnce() const {
        for (int i = 0; i < 2000 && *upstreamDropped == 0; ++i)
            std::this_thread::sleep_for(1ms);
        // Exactly one: a second drop of the same stream fails the test as well.
        return *upstreamDropped == 1;
    }

    // Whether the watchdog no longer sleeps on the clock (it has ended); waits at most 2 s.
    bool watchdogGone() const {
        for (int i = 0; i < 2000 && clock->sleepers() > 0; ++i)
            std::this_thread::sleep_for(1ms);
        return clock->sleepers() == 0;
    }

    std::optional<Stream::Continuation> upstream;
    // An unused stream until start() replaces it, so the destructor has something to cancel even
    // if start() was never called.
    Stream wrapped = Stream::make().first;

private:
    // Reads what the pass passed on; the pass is over once the watchdog sleeps again or the
    // stream has ended.
    void settle() {
        // Queued events are taken first, then the end of the stream is checked, and only then
        // whether the watchdog sleeps. Looking at the watchdog first could end the pass with
        // events still unread.
        for (;;) {
            bool streamEnded = false;
            if (auto event = wrapped.nextFor(0ms, &streamEnded)) {
                seen.push_back({t, *event});
                continue;
            }
            if (streamEnded) {
                ended = true;
                return;
            }
            if (clock->sleepers() >= 1) {
                // The watchdog may have sent an event after the empty read above and gone to sleep
                // before the sleeper check. Without this second read that event would be recorded
                // one tick too late.
                while (auto event = wrapped.nextFor(0ms))
                    seen.push_back({t, *event});
                return;
            }
            std::this_thread::sleep_for(20us);
        }
    }
};

bool isTerminal(const Event& e) {
    return e.as<Event::Completed>() || e.as<Event::Canceled>();
}

TEST(RunStreamKeepAlive, ASilentStepGetsAHeartbeatEveryFifteenSecondsWordedByTheTimeSoFar) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    rig.runFor(125);

    std::vector<double> expected;
    for (double at = 15; at <= 120; at += 15)
        expected.push_back(at);
    EXPECT_EQ(rig.heartbeatTimes(), expected);
    EXPECT_EQ(rig.heartbeatAt(15), "Still working, 15 seconds so far. Some steps take several "
                                   "minutes. Keep this window open.");
    // The times are chosen around the rounding: 105 s still reads "1 minute", and 120 s is the
    // first to read "2 minutes". The duration text serves only as the failure message.
    const struct {
        double at;
        const char* duration;
    } wordings[] = {{45, "45 seconds"}, {60, "1 minute"}, {105, "1 minute"}, {120, "2 minutes"}};
    for (const auto& w : wordings)
        EXPECT_EQ(rig.heartbeatAt(w.at), keepAliveHeartbeatLine(w.at)) << w.duration;
    EXPECT_EQ(rig.heartbeatAt(60),
              "Still working, 1 minute so far. Some steps take several minutes. Keep this window "
              "open.");
    EXPECT_FALSE(rig.ended);
}

TEST(RunStreamKeepAlive, AStepPrintingEveryFourteenSecondsIsOnlyStoppedByTheCap) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    // A line every 14 s restarts the silence one second before a heartbeat is due, so none
    // appears. The cap runs from the start whatever the step prints: the last line comes at 1792
    // and the stop at 1800.
    rig.runFor(1900, [&](std::int64_t t) {
        if (t % 14 == 0)
            rig.feed(Event::output("line " + std::to_string(t)));
    });

    EXPECT_TRUE(rig.heartbeatTimes().empty());
    ASSERT_TRUE(rig.ended);
    EXPECT_EQ(rig.t, 1800);
    EXPECT_EQ(rig.lastEvents(2),
              (std::vector<Event>{Event::output("This step ran for 30 minutes and was stopped, so "
                                                "the rest of the setup could continue. You can "
                                                "try again, or install it yourself in a terminal."),
                                  Event::completed(-1)}));
    EXPECT_TRUE(rig.upstreamDroppedOnce()) << "the remedy's stream is dropped, which stops it";
    EXPECT_TRUE(rig.watchdogGone());
}

TEST(RunStreamKeepAlive, ASilenceIsStoppedOnlyWhenTheDiskMovesLessThanFourMiBInThirtySeconds) {
    // A stop needs two looks at the disk. At 600 s the gate takes its baseline, and at 630 s it
    // compares: 21 steps less 20 steps of MiB4 - 1 is 4,194,303 bytes, which is too little, while
    // 4 MiB every 30 s just suffices. In that near-miss case s / 30 is divided first, so the space
    // changes in whole steps. An unreadable volume gives no evidence of work and is stopped at the
    // first look.
    const struct {
        const char* name;
        std::function<std::optional<std::int64_t>(std::int64_t)> space;
        std::optional<double> stoppedAt;
    } cases[] = {
        {"still", [](std::int64_t) { return 100'000'000'000; }, 630},
        {"4 MiB every 30 s", [](std::int64_t s) { return 100'000'000'000 - s * MiB4 / 30; },
         std::nullopt},
        {"4 MiB freed every 30 s", [](std::int64_t s) { return 1'000'000 + s * MiB4 / 30; },
         std::nullopt},
        {"1 byte short of 4 MiB every 30 s",
         [](std::int64_t s) { return 100'000'000'000 - s / 30 * (MiB4 - 1); }, 630},
        {"unreadable", [](std::int64_t) { return std::nullopt; }, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveRig rig;
        rig.start(rig.standard(std::make_shared<ClockedSpace>(rig.clock, c.space)));
        rig.runFor(900);

        if (!c.stoppedAt) {
            EXPECT_FALSE(rig.ended);
            // 900 s at one heartbeat every 15 s.
            EXPECT_EQ(rig.heartbeatTimes().size(), 60u) << "heartbeats go on";
            continue;
        }
        ASSERT_TRUE(rig.ended);
        EXPECT_EQ(rig.t, *c.stoppedAt);
        EXPECT_EQ(rig.lastEvents(2), (std::vector<Event>{Event::output(stallLine(*c.stoppedAt)),
                                                         Event::completed(-1)}));
        // The stop takes the place of the heartbeat due at the same second: 630 / 15 - 1 is 41,
        // and 600 / 15 - 1 is 39.
        EXPECT_EQ(rig.heartbeatTimes().size(), static_cast<std::size_t>(*c.stoppedAt / 15 - 1))
            << "heartbeats every 15 s until the stop";
        EXPECT_TRUE(rig.upstreamDroppedOnce());
    }
    EXPECT_EQ(stallLine(630), "This step stopped responding for 10 minutes, so it was stopped. "
                              "You can try again, or install it yourself in a terminal.");
}

TEST(RunStreamKeepAlive, UpstreamEventsRestartTheStallClockAndTheGateKeepsItsLastReading) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    rig.runFor(610); // the gate took its first reading at 600
    // This event is no output, yet it restarts the silence at 610, so the next 600 s end at 1210.
    // The gate's reading is then 610 s old, well past the 30 s it needs for a comparison.
    rig.feed(Event::caskInstallRunning("zed"));
    rig.runFor(1000);

    ASSERT_TRUE(rig.ended);
    // The next silence compares against the reading of 600: confirmed at its first look.
    EXPECT_EQ(rig.t, 1210);
    // The line gives the length of the last silence, 600 s, and not the 1210 s the step has run.
    EXPECT_EQ(rig.lastEvents(2),
              (std::vector<Event>{Event::output(stallLine(600)), Event::completed(-1)}));
}

TEST(RunStreamKeepAlive, ThePasswordDialogIsAnnouncedAndHoldsOffTheStallUntilItCloses) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    rig.runFor(100);
    *rig.dialogOpen = true;
    rig.runFor(700); // to 800, long past a silence of 600 s
    ASSERT_FALSE(rig.ended) << "no stall while the dialog is open";

    std::vector<double> notices;
    // The notice arrives as an ordinary heartbeat event, so only its text tells it from "Still
    // working".
    for (const auto& s : rig.seen)
        if (const auto* h = s.event.as<Event::Heartbeat>(); h && h->text == passwordWaitLine())
            notices.push_back(s.at);
    ASSERT_GE(notices.size(), 3u);
    EXPECT_EQ(notices[0], 101) << "on the next pass";
    EXPECT_EQ(notices[1], 116);
    EXPECT_EQ(notices[2], 131);
    EXPECT_EQ(passwordWaitLine(), "Waiting for your Mac password. Type the password you use to "
                                  "log in to this Mac in the box that appeared. Can't see the "
                                  "box? It may be behind another window.");

    *rig.dialogOpen = false; // seen at 801: the stall clock starts again there
    rig.runFor(1000);
    ASSERT_TRUE(rig.ended);
    // The new silence reaches 600 s at 1401, where the gate takes its first reading, and the look
    // at 1431 confirms the stall. That is well before the cap at 1800.
    EXPECT_EQ(rig.t, 801 + 630);
    EXPECT_EQ(rig.lastEvents(2),
              (std::vector<Event>{Event::output(stallLine(630)), Event::completed(-1)}));
}

TEST(RunStreamKeepAlive, TheCapDuringAPasswordWaitSaysHowManyMinutesItWaited) {
    const struct {
        double dialogFrom;
        std::int64_t minutes;
    } cases[] = {{1500, 5}, {1741, 1}, {1770, 1}, {1679, 2}};
    // The wait is measured up to the cap at 1800 and given in whole minutes, but never less than
    // one. From 1500 it is 300 s, or 5 minutes; from 1679 it is 121 s, rounded down to 2; from
    // 1741 it is 59 s, raised from 0 to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogFrom);
        KeepAliveRig rig;
        rig.start(rig.standard(rig.stillSpace()));
        rig.runFor(1900, [&](std::int64_t t) {
            // Output every 10 s keeps the step from being stopped as stalled before the dialog
            // opens.
            if (t < c.dialogFrom && t % 10 == 0)
                rig.feed(Event::output("working"));
            // Runs after the pass at `t`, so the flag is set one tick early and the pass at
            // dialogFrom is the first to see it.
            if (t + 1 == c.dialogFrom)
                *rig.dialogOpen = true;
        });
        ASSERT_TRUE(rig.ended);
        EXPECT_EQ(rig.t, 1800);
        EXPECT_EQ(rig.lastEvents(2),
                  (std::vector<Event>{Event::output(passwordStopLine(c.minutes, false)),
                                      Event::completed(-1)}));
    }
    EXPECT_EQ(passwordStopLine(5, false),
              "This step waited 5 minutes for your Mac password and was stopped. You can try "
              "again and type your password when the box appears, or install it yourself in a "
              "terminal.");
    EXPECT_EQ(passwordStopLine(1, true),
              "This step waited 1 minutes for your Mac password and was stopped. You can try "
              "again and type your password when the box appears.");
}

TEST(RunStreamKeepAlive, AnUpstreamEndPassesThroughAndNothingFollowsIt) {
    const struct {
        const char* name;
        std::optional<Event> last; // none: the upstream stream just ends
    } cases[] = {{"completed 3", Event::completed(3)},
                 {"completed 0", Event::completed(0)},
                 {"canceled", Event::canceled()},
                 {"no completion", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveRig rig;
        rig.start(rig.standard(rig.stillSpace()));
        rig.runFor(20);
        rig.feed(Event::output("done soon"));
        if (c.last)
            rig.upstream->send(*c.last);
        rig.upstream->finish();
        // The heartbeat at 15 and the output line were already taken by runFor() and feed(), so
        // only what follows them is left here.
        const auto rest = test::readAll(rig.wrapped, 5s);
        EXPECT_TRUE(rig.watchdogGone());
        if (c.last) {
            EXPECT_EQ(rest, std::vector<Event>{*c.last}) << "passed through, nothing after it";
        } else {
            EXPECT_TRUE(rest.empty()) << "no completion is made up";
            EXPECT_EQ(*rig.upstreamDropped, 0) << "a finished remedy needs no stop";
        }
    }
}

TEST(RunStreamKeepAlive, ARunnerHeartbeatIsActivityButOnlyOutputIsTheStepsLastOutput) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    // Taken before time moves, so origin + 30s below is the moment the rig's `t` reads 30.
    const auto origin = rig.clock->now();
    rig.runFor(10);
    rig.feed(Event::heartbeat("Still downloading…"));
    rig.runFor(20); // to 30
    EXPECT_EQ(rig.heartbeatTimes(), (std::vector<double>{10, 25}))
        << "the runner's own, then the keep-alive's 15 s after it";
    // A heartbeat restarts the silence but leaves the time of the last output unset.
    EXPECT_FALSE(rig.activity->last());

    rig.feed(Event::output("==> Pouring git"));
    EXPECT_EQ(rig.activity->last(), origin + 30s);
    // Passed on like the other events, yet the last output time stays where the output line put
    // it.
    rig.feed(Event::passwordAsked(1));
    EXPECT_EQ(rig.activity->last(), origin + 30s);
}

TEST(RunStreamKeepAlive, AStopRacingALateCompletionEndsWithOneTerminalEventLast) {
    // Which side wins depends on thread timing, so the race is run many times, with a new rig for
    // each round.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        KeepAliveRig rig;
        auto keepAlive = rig.standard(nullptr); // unreadable: the first look stops
        keepAlive.stallTimeout = 1;
        rig.start(keepAlive);
        // The remedy takes a moment to stop, which holds the stop between its completion and
        // the stream's end: a completion forwarded then would follow it.
        rig.upstream->setOnTermination([] { std::this_thread::sleep_for(2ms); });
        // Advances the clock directly, because runFor() would take events off the stream that the
        // check below wants to read in full. One second reaches the shortened stall time-out while
        // the remedy sends its completion.
        std::thread clockMover([&] { rig.clock->advance(1.0); });
        rig.upstream->send(Event::output("last words"));
        rig.upstream->send(Event::completed(143));
        clockMover.join();
        const auto events = test::readAll(rig.wrapped, 5s);

        ASSERT_FALSE(events.empty());
        int terminals = 0;
        for (const auto& e : events)
            terminals += isTerminal(e);
        EXPECT_EQ(terminals, 1);
        EXPECT_TRUE(isTerminal(events.back()));
        // Both outcomes are allowed. If the remedy's 143 got through first there is no stop line;
        // -1 means the keep-alive stopped the step, and its explanation must then come directly
        // before.
        if (events.back() == Event::completed(-1)) {
            ASSERT_GE(events.size(), 2u);
            const auto* line = events[events.size() - 2].as<Event::Output>();
            ASSERT_TRUE(line);
            EXPECT_TRUE(line->line.starts_with("This step stopped responding for "));
        }
        EXPECT_TRUE(rig.watchdogGone());
    }
}

TEST(RunStreamKeepAlive, AReaderWhoLeavesStopsTheRemedyAndTheWatchdog) {
    KeepAliveRig rig;
    rig.start(rig.standard(rig.stillSpace()));
    rig.runFor(3);
    rig.wrapped.cancel();
    EXPECT_TRUE(rig.upstreamDroppedOnce());
    // The rig's destructor waits for this too but ignores the result, so it has to be checked
    // here.
    EXPECT_TRUE(rig.watchdogGone());
}

TEST(RunStreamKeepAlive, TheChecksTurnOffAtZero) {
    KeepAliveRig rig;
    auto keepAlive = rig.standard(nullptr);
    keepAlive.heartbeat = 0;
    keepAlive.stallTimeout = 0;
    keepAlive.absoluteTimeout = 0;
    rig.start(keepAlive);
    // Goes past the first heartbeat at 15 s, the stall at 600 s and the cap at 1800 s. With no
    // reader a stall check would stop at its first look, so an empty `seen` shows all three are
    // off.
    rig.runFor(2000);
    EXPECT_FALSE(rig.ended);
    EXPECT_TRUE(rig.seen.empty());
}

TEST(RunStreamKeepAlive, ACancelledRunIsOneCanceledEvent) {
    auto stream = cancelledRunStream();
    EXPECT_EQ(test::readAll(stream, 1s), (std::vector<Event>{Event::canceled()}));
}

TEST(DurationWording, SaysSecondsUnderAMinuteThenWholeMinutes) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "0 seconds"},    {1, "1 second"},     {2, "2 seconds"},   {59, "59 seconds"},
                 {60, "1 minute"},    {119, "1 minute"},   {120, "2 minutes"}, {179, "2 minutes"},
                 {630, "10 minutes"}, {1800, "30 minutes"}};
    for (const auto& c : cases)
        EXPECT_EQ(durationWording(c.seconds), c.text) << c.seconds;
}

TEST(WholeSeconds, TruncatesTowardZeroAndNeverOverflows) {
    EXPECT_EQ(wholeSeconds(59.999), 59);
    EXPECT_EQ(wholeSeconds(-0.5), 0);
    EXPECT_EQ(wholeSeconds(-1.5), -1);
    EXPECT_EQ(wholeSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting an infinite or too large double to an integer is undefined in C++, so the
    // function has to handle these values before the cast. Only the sign of the result is pinned.
    EXPECT_GT(wholeSeconds(std::numeric_limits<double>::infinity()), 0);
    EXPECT_LT(wholeSeconds(-std::numeric_limits<double>::infinity()), 0);
}

// The gate keeps its baseline until an interval has passed. The look at 29.9 s leaves the reading
// of 0 s in place, so the one at 30 s can confirm. Movement sets a new baseline: 4 MiB used by 30
// s refutes the stall, and the look at 60 s compares with the reading of 30 s. After a failed
// reading the one at 31 s starts over, and 40 s is only 9 s later.
TEST(StallGate, ConfirmsAStallOnlyWhenTheDiskStaysStillForAProbeInterval) {
    using test::FakeVolumeSpace;
    const Clock::TimePoint t0{std::chrono::hours(5)};
    const struct {
        const char* name;
        std::vector<std::pair<double, std::optional<std::int64_t>>> readings; // (s, bytes)
        // One answer per reading, in the same order.
        std::vector<bool> confirms;
    } cases[] = {
        {"the first reading only sets the baseline", {{0, 1000}}, {false}},
        {"still for 30 s", {{0, 1000}, {30, 1000}}, {false, true}},
        {"too soon to compare", {{0, 1000}, {29.9, 1000}, {30, 1000}}, {false, false, true}},
        {"just under 4 MiB", {{0, MiB4}, {30, 1}}, {false, true}},
        {"4 MiB used", {{0, MiB4}, {30, 0}, {60, 0}}, {false, false, true}},
        {"4 MiB freed", {{0, 0}, {30, MiB4}}, {false, false}},
        {"a failed reading confirms and clears the baseline",
         {{0, 1000}, {30, std::nullopt}, {31, 1000}, {40, 1000}},
         {false, true, false, false}},
        {"readings at the ends of the range",
         {{0, std::numeric_limits<std::int64_t>::min()},
          {30, std::numeric_limits<std::int64_t>::max()}},
         {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate remembers its last reading, so each case needs its own.
        auto space = std::make_shared<FakeVolumeSpace>();
        StallGate gate{.space = space, .path = "/Users/ada"};
        std::vector<bool> confirms;
        for (const auto& [at, bytes] : c.readings) {
            space->setAvailable(bytes);
            // The cast brings fractional times such as 29.9 s to the duration type the clock's
            // time points use.
            confirms.push_back(gate.confirmsStall(
                t0 + std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(at))));
        }
        EXPECT_EQ(confirms, c.confirms);
        EXPECT_EQ(space->asked().front(), "/Users/ada");
    }
}

class PromptMarker : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        // A folder left behind by an earlier process with the same id is removed before use.
        folder = std::filesystem::temp_directory_path() /
                 ("qrvn-marker-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path marker() const { return folder / PrivilegedExecutor::markerName; }
    void write(const std::filesystem::path& path) { std::ofstream(path) << "/tmp/bkw-priv-1\n"; }
    bool open(unsigned owner) const { return promptMarkerIsOpen(fs, folder, owner); }

    std::filesystem::path folder;
    LiveFileSystem fs;
    // The effective user id, because that is the owner the system gives to files this process
    // creates.
    const unsigned me = static_cast<unsigned>(::geteuid());
};

TEST_F(PromptMarker, CountsOnlyTheUsersOwnMarkerFileInTheFolder) {
    EXPECT_FALSE(open(me)) << "no marker";
    write(marker());
    EXPECT_TRUE(open(me));
    // Asking on behalf of another id makes the test's own file a stranger's, which needs no right
    // to change a file's owner.
    EXPECT_FALSE(open(me + 1)) << "a marker planted by another account";
}

TEST_F(PromptMarker, ALinkOrAFolderAtTheMarkersNameIsNoMarker) {
    // The link's target is an ordinary file of the same user, so a refusal can only be due to the
    // link itself. A check that followed links would accept it.
    write(folder / "elsewhere");
    std::filesystem::create_symlink(folder / "elsewhere", marker());
    EXPECT_FALSE(open(me));
    // Removes the link and not the file it points to, which frees the name for the folder.
    std::filesystem::remove(marker());
    std::filesystem::create_directory(marker());
    EXPECT_FALSE(open(me));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
