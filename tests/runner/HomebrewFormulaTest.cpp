/*
 * Drives the install of a Homebrew formula and the refresh of Homebrew's index that may come
 * before it, against a scripted brew. Both procedures write into a stream that belongs to their
 * caller and leave it unfinished, so an install reports its end through its return value: an exit
 * code and whether it was canceled. The refresh runs only if a claim allows it, under a watchdog
 * on a manual clock, and its failure does not hold up the install. Tests with a brew that hangs
 * put the install on a second thread, wait until it is known to be running, and only then stop it
 * or move the clock.
 */
#include "runner/SetupRemediationRunner.h"

#include "fakes/StreamReading.h"
#include "runner/HomebrewRemedyRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::HomebrewRemedyRig;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using BrewRun = test::ScriptedBrew::Run;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Result = Runner::FormulaInstallResult;

// Sent before the update is started, so it appears even when brew then cannot start.
constexpr const char* kRefreshing = "Refreshing Homebrew's list of software…";
// Follows a refresh that failed, could not start or ran into its limit. The install goes on in
// each of these cases, so this is a notice and not an ending.
constexpr const char* kRefreshFailed =
    "Couldn't refresh Homebrew's list of software, so the install goes ahead without it. What it "
    "installs may be a slightly older version.";
// Sent by the install only. A refresh without Homebrew stays silent.
constexpr const char* kNoHomebrew =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";
// Real time, unlike the manual clock that drives the update's limit. It only bounds how long a
// broken run can block a test; a wait returns as soon as its event or result is there.
constexpr auto kPatience = std::chrono::seconds(10);

// What the procedure sent, once it has returned: its continuation is never finished by it.
std::vector<Event> sent(Runner::Stream& stream) {
    std::vector<Event> events;
    bool ended = false;
    // A wait of zero takes what is already queued and then gives up. That is complete only after
    // the procedure has returned. The flag tells an empty stream from a finished one, which the
    // loop alone cannot.
    while (auto event = stream.nextFor(std::chrono::nanoseconds(0), &ended))
        events.push_back(std::move(*event));
    EXPECT_FALSE(ended) << "the procedure finished its caller's stream";
    return events;
}

// Takes the events out of the stream, so a later call sees only what came since. An event other
// than a line fails the test, which rules out a completed or canceled sent by mistake.
std::vector<std::string> lines(Runner::Stream& stream) {
    const auto events = sent(stream);
    for (const auto& event : events)
        EXPECT_TRUE(event.as<Event::Output>()) << "sent " << event << ", not only lines";
    return test::outputLines(events);
}

TEST(HomebrewFormulaInstallTest, RelaysHomebrewAndGivesItsExitCode) {
    struct Case {
        const char* name;
        // False means that no path to brew is known. This differs from a brew that is known but
        // cannot start: both give -1, but with different lines.
        bool hasBrew;
        std::optional<BrewRun> install; // absent: brew cannot start
        Result result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"success",
         true,
         BrewRun{{"==> Pouring gh", "gh 2.60"}, 0},
         {0, false},
         {"==> Pouring gh", "gh 2.60"}},
        {"Homebrew fails",
         true,
         BrewRun{{"Error: no bottle"}, 1},
         {1, false},
         {"Error: no bottle"}},
        {"no Homebrew", false, std::nullopt, {-1, false}, {kNoHomebrew}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomebrewRemedyRig rig;
        if (c.install)
            rig.programs->on(rig.command("install gh"), {*c.install});
        auto runner = rig.runner();
        // With no path the procedure must stop before it tries to start a program, which the empty
        // list of calls confirms below.
        if (!c.hasBrew)
            runner.brewPath.reset();
        auto [stream, out] = Runner::Stream::make();
        EXPECT_EQ(runner.installFormula("gh", out), c.result);
        EXPECT_THAT(lines(stream), ElementsAreArray(c.lines));
        if (!c.hasBrew) {
            EXPECT_THAT(rig.programs->calls(), IsEmpty());
            continue;
        }
        // A catalogue token, without the separator; Homebrew never updates itself here.
        const auto calls = rig.programs->calls();
        // A single call also shows that no refresh ran: the rig grants the claim only where a test
        // asks for it.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].commandLine, rig.command("install gh"));
        // The environment is optional, so it must be present before it is looked into.
        ASSERT_TRUE(calls[0].environment);
        EXPECT_EQ(calls[0].environment->at("HOMEBREW_NO_AUTO_UPDATE"), "1");
    }
}

// The code -1 is shared with the case of no Homebrew, so the line sent is what tells the two
// apart. Only its beginning is compared, as the reason follows it.
TEST(HomebrewFormulaInstallTest, ABrewThatCannotStartGivesMinusOneAfterItsLine) {
    HomebrewRemedyRig rig; // nothing scripted: brew cannot start
    auto [stream, out] = Runner::Stream::make();
    EXPECT_EQ(rig.runner().installFormula("gh", out), (Result{-1, false}));
    EXPECT_THAT(lines(stream), ElementsAre(StartsWith("Homebrew couldn't start: ")));
}

// The claim is asked for exactly once per install, whatever the answer. When it is refused the
// user sees no sign of a refresh, not even the starting line.
TEST(HomebrewFormulaInstallTest, RefreshesTheIndexFirstOnlyWhenTheClaimAllows) {
    for (const bool claimable : {true, false}) {
        SCOPED_TRACE(claimable ? "claimed" : "not claimed");
        HomebrewRemedyRig rig;
        *rig.refreshClaimable = claimable;
        // Scripted in both rounds, so a missing update in the second one comes from the refused
        // claim and not from a missing script.
        rig.programs->on(rig.command("update"), {{{"Updated 2 taps."}, 0}});
        rig.programs->on(rig.command("install gh"), {{{"==> Pouring gh"}, 0}});
        auto [stream, out] = Runner::Stream::make();
        EXPECT_EQ(rig.runner().installFormula("gh", out), (Result{0, false}));
        EXPECT_EQ(*rig.claims, 1);
        if (claimable) {
            EXPECT_THAT(lines(stream),
                        ElementsAre(kRefreshing, "Updated 2 taps.", "==> Pouring gh"));
            EXPECT_THAT(rig.commandLines(),
                        ElementsAre(rig.command("update"), rig.command("install gh")));
        } else {
            EXPECT_THAT(lines(stream), ElementsAre("==> Pouring gh"));
            EXPECT_THAT(rig.commandLines(), ElementsAre(rig.command("install gh")));
        }
    }
}

TEST(HomebrewFormulaInstallTest, AStopEndsTheInstallAsCanceledAndStopsHomebrew) {
    HomebrewRemedyRig rig;
    rig.programs->on(rig.command("install gh"), {{{"==> Downloading gh"}, 0, /*hangs=*/true}});
    auto [stream, out] = Runner::Stream::make();
    std::stop_source stop;
    // out comes from a structured binding and is copied in under its own name; the rest is
    // captured by reference. The future is declared after those objects, and one from std::async
    // waits for its task on destruction, so the task cannot outlive them.
    auto result = std::async(std::launch::async, [&, out = out] {
        return rig.runner().installFormula("gh", out, stop.get_token());
    });
    // Receiving the line proves that brew is running. A stop requested earlier could end the
    // install before it started and would not test stopping brew.
    auto first = stream.nextFor(kPatience);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Event::output("==> Downloading gh")); // Homebrew is running
    stop.request_stop();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    // The exit code is 0 although nothing was installed. A caller has to look at the canceled flag
    // before it takes 0 for success.
    EXPECT_EQ(result.get(), (Result{0, true}));
    EXPECT_EQ(rig.programs->stoppedRuns(), 1);
    EXPECT_THAT(lines(stream), IsEmpty()); // neither `completed` nor `canceled`
}

TEST(HomebrewFormulaInstallTest, AStopDuringTheRefreshStartsNoInstall) {
    HomebrewRemedyRig rig;
    *rig.refreshClaimable = true;
    rig.programs->on(rig.command("update"), {{{"Updating Homebrew..."}, 0, /*hangs=*/true}});
    rig.programs->on(rig.command("install gh"), {{{}, 0}});
    auto [stream, out] = Runner::Stream::make();
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&, out = out] {
        return rig.runner().installFormula("gh", out, stop.get_token());
    });
    // The watchdog asleep on the clock shows that the refresh has begun, without reading a line
    // from the stream.
    ASSERT_TRUE(rig.clock->waitForSleeperDueIn(Runner::brewUpdateTimeLimit)); // update running
    stop.request_stop();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(result.get(), (Result{0, true}));
    EXPECT_EQ(rig.programs->stoppedRuns(), 1);
    // The install is scripted to succeed, so its absence here can only come from the stop. This is
    // the difference from the time limit, after which the install goes on.
    EXPECT_THAT(rig.commandLines(), ElementsAre(rig.command("update")));
}

// Whatever brew prints is relayed, and the notice comes after it if the exit code is not 0 or brew
// could not start. A successful update adds nothing of its own at the end.
TEST(HomebrewIndexRefreshTest, AnUpdateThatEndsInTimeAddsTheNoticeOnlyWhenItFailed) {
    struct Case {
        const char* name;
        std::optional<BrewRun> update; // absent: brew cannot start
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"updated",
         BrewRun{{"Updated 1 tap (homebrew/core).", "==> New Formulae"}, 0},
         {kRefreshing, "Updated 1 tap (homebrew/core).", "==> New Formulae"}},
        {"fails",
         BrewRun{{"Error: Failed to update tap"}, 1},
         {kRefreshing, "Error: Failed to update tap", kRefreshFailed}},
        {"cannot start", std::nullopt, {kRefreshing, kRefreshFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomebrewRemedyRig rig;
        if (c.update)
            rig.programs->on(rig.command("update"), {*c.update});
        auto [stream, out] = Runner::Stream::make();
        rig.runner().refreshHomebrewIndex(out);
        EXPECT_THAT(lines(stream), ElementsAreArray(c.lines));
        // An attempt that could not start is recorded as a call too, so this holds in all three
        // cases.
        EXPECT_THAT(rig.commandLines(), ElementsAre(rig.command("update")));
        EXPECT_EQ(rig.clock->sleepers(), 0); // the watchdog went with the update
    }
}

TEST(HomebrewIndexRefreshTest, WithoutHomebrewNothingHappens) {
    HomebrewRemedyRig rig;
    auto runner = rig.runner();
    runner.brewPath.reset();
    auto [stream, out] = Runner::Stream::make();
    runner.refreshHomebrewIndex(out);
    EXPECT_THAT(sent(stream), IsEmpty());
    EXPECT_THAT(rig.programs->calls(), IsEmpty());
}

// One second before the limit the update must still be running; at the limit it is stopped. The
// two steps of limit - 1 and 1 show that it is not cut off early.
TEST(HomebrewIndexRefreshTest, AnUpdateStillRunningAtTheLimitIsStoppedAndTheInstallGoesOn) {
    HomebrewRemedyRig rig;
    *rig.refreshClaimable = true;
    rig.programs->on(rig.command("update"), {{{"Updating Homebrew..."}, 0, /*hangs=*/true}});
    rig.programs->on(rig.command("install gh"), {{{"==> Pouring gh"}, 0}});
    auto [stream, out] = Runner::Stream::make();
    auto result = std::async(std::launch::async,
                             [&, out = out] { return rig.runner().installFormula("gh", out); });
    // Advancing before the watchdog sleeps would leave it waiting for a full limit counted from
    // the new time.
    ASSERT_TRUE(rig.clock->waitForSleeperDueIn(Runner::brewUpdateTimeLimit));
    rig.clock->advance(Runner::brewUpdateTimeLimit - 1);
    // Not yet: the watchdog still waits its last second, and the update still runs.
    ASSERT_TRUE(rig.clock->waitForSleeperDueIn(1));
    EXPECT_EQ(rig.programs->stoppedRuns(), 0);
    rig.clock->advance(1);
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    // Stopping the update by its limit does not count as canceled: the result is the install's
    // own, and the one stopped run is the update.
    EXPECT_EQ(result.get(), (Result{0, false}));
    EXPECT_EQ(rig.programs->stoppedRuns(), 1);
    EXPECT_THAT(lines(stream),
                ElementsAre(kRefreshing, "Updating Homebrew...", kRefreshFailed, "==> Pouring gh"));
}

TEST(HomebrewIndexRefreshTest, AnUpdateThatEndedEarlyLeavesNoWatchdogBehind) {
    // The update ends at once; the install then runs on. Time passing the update's limit while
    // it runs stops nothing.
    HomebrewRemedyRig rig;
    *rig.refreshClaimable = true;
    rig.programs->on(rig.command("update"), {{{"Already up-to-date."}, 0}});
    rig.programs->on(rig.command("install gh"), {{{"==> Downloading gh"}, 0, /*hangs=*/true}});
    auto [stream, out] = Runner::Stream::make();
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&, out = out] {
        return rig.runner().installFormula("gh", out, stop.get_token());
    });
    std::vector<std::string> seen;
    // Reads until three lines have come, and gives up on a timeout or another kind of event. The
    // third line belongs to the install, so the update is certainly over by then.
    while (seen.size() < 3)
        if (auto event = stream.nextFor(kPatience); event && event->as<Event::Output>())
            seen.push_back(event->as<Event::Output>()->line);
        else
            break;
    EXPECT_THAT(seen, ElementsAre(kRefreshing, "Already up-to-date.", "==> Downloading gh"));
    EXPECT_EQ(rig.clock->sleepers(), 0);
    // A leftover watchdog would be due well within twice the limit and would stop a run. The
    // install hangs, so there is a running program for it to hit.
    rig.clock->advance(2 * Runner::brewUpdateTimeLimit);
    EXPECT_EQ(rig.programs->stoppedRuns(), 0);
    // Polls without waiting: the task must not have returned, as the install ends only by the stop
    // requested next.
    EXPECT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(result.get(), (Result{0, true}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
