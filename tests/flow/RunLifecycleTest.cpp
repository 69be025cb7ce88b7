/*
 * Checks how a run leaves a marker in a key-value store, so that the next launch can tell whether
 * the previous run ended cleanly. beginRun looks at the marker it finds, reports it if its process
 * is no longer a live copy, and then writes its own run id and process id. quit removes the marker
 * if it still belongs to this run. Both keys must be handled together, and uptimes count from the
 * construction of RunLifecycle, not from beginRun. A fake store, event sink and clock make each
 * step visible; the last test sends through the telemetry service instead.
 */
#include "flow/RunLifecycle.h"

#include "fakes/ManualClock.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::RecordingKeyValueStore;
using Change = RecordingKeyValueStore::Change;

// Tests seed and read these two keys directly, so they must be spelled as RunLifecycle spells
// them; with another spelling a seeded marker would go unnoticed.
constexpr const char* kRunKey = "qrvn_run_in_progress";
constexpr const char* kPidKey = "qrvn_run_in_progress_pid";
// A fixed id is handed to beginRun in place of the real one, so the stored text "4242" and the
// case of a marker with this process's own id can be written down in advance.
constexpr std::int32_t kOwnPid = 4242;

// Each event as one line: its name and its properties' values.
struct RecordingEvents final : RunLifecycleEvents {
    std::vector<std::string> sent;
    void previousRunUnclean(const std::string& id) override {
        sent.push_back("previous_run_unclean " + id);
    }
    void appQuit(const std::string& screen, std::int64_t uptime) override {
        sent.push_back("app_quit " + screen + " " + std::to_string(uptime));
    }
    void windowClosed(const std::string& screen, std::int64_t uptime) override {
        sent.push_back("window_closed " + screen + " " + std::to_string(uptime));
    }
    void appLaunched() override { sent.push_back("app_launched"); }
};

// The store, events and clock are declared before lifecycle because it is constructed from them.
// Tests that need other collaborators replace the pointers and build a second RunLifecycle, as the
// first keeps the old ones.
class RunLifecycleTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingKeyValueStore> store = std::make_shared<RecordingKeyValueStore>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    RunLifecycle lifecycle{store, events, clock};
    std::vector<std::int32_t> askedAbout; // the ids isRunningCopy was asked about

    // Until a test says otherwise no process id counts as a live copy, so a marker left by another
    // run is taken for an unclean end.
    RunLifecycleTest() { scriptLiveCopies({}); }

    void scriptLiveCopies(std::vector<std::int32_t> live) {
        // The list is captured by value because the callback outlives this call. It also logs each
        // id, which lets tests check that the stored text was parsed to the right number.
        lifecycle.isRunningCopy = [this, live](std::int32_t pid) {
            askedAbout.push_back(pid);
            return std::find(live.begin(), live.end(), pid) != live.end();
        };
    }
    // Seeded values do not appear in store->changes(), so that list holds only what the lifecycle
    // wrote itself. Passing no pid leaves the second key absent, which differs from an empty text.
    void seedMarker(const std::string& runID, std::optional<std::string> pid) {
        store->seed(kRunKey, runID);
        if (pid)
            store->seed(kPidKey, *pid);
    }
    void begin(const std::string& runID = "new-run", std::string screen = "stage_homebrew") {
        // The screen is handed over as a callback, not as text, so that an event can name the
        // screen shown when it is sent.
        lifecycle.beginRun(
            runID, [screen] { return screen; }, kOwnPid);
    }
};

TEST_F(RunLifecycleTest, EmptyDefaultsReportNothingAndGetThisRunsMarker) {
    begin();
    EXPECT_TRUE(events->sent.empty());
    // The order is part of the check: first the run id, then the process id, and nothing else is
    // written.
    EXPECT_EQ(store->changes(), (std::vector<Change>{{kRunKey, KeyValue(std::string("new-run"))},
                                                     {kPidKey, KeyValue(std::string("4242"))}}));
    EXPECT_EQ(lifecycle.armedRunID(), "new-run");
    // With no marker there is no process to ask about, so the callback is not used.
    EXPECT_TRUE(askedAbout.empty());
}

TEST_F(RunLifecycleTest, AnotherRunsMarkerWithADeadProcessIsReportedOnceAndReplaced) {
    seedMarker("old-run", "977");
    begin();
    EXPECT_EQ(events->sent, std::vector<std::string>{"previous_run_unclean old-run"});
    EXPECT_EQ(askedAbout, std::vector<std::int32_t>{977});
    EXPECT_EQ(store->string(kRunKey), "new-run");
    EXPECT_EQ(store->string(kPidKey), "4242");
}

TEST_F(RunLifecycleTest, ALiveCopysMarkerIsNotReportedButTakenOver) {
    // The process of the marker still runs, so its run has not ended uncleanly. The new run
    // overwrites the marker all the same, as there is only one slot.
    scriptLiveCopies({977});
    seedMarker("old-run", "977");
    begin();
    EXPECT_TRUE(events->sent.empty());
    EXPECT_EQ(store->string(kRunKey), "new-run");
    EXPECT_EQ(store->string(kPidKey), "4242");
}

// Every process id counts as a live copy here: a report shows that the marker's id text itself
// was found unusable.
TEST_F(RunLifecycleTest, AMarkerWithoutAUsableProcessIdIsReported) {
    struct Case {
        const char* name;
        std::optional<std::string> pid;
        bool reported;
    };
    // The text must be a whole decimal number from 1 to 2147483647; a leading plus and leading
    // zeros are accepted. 4294967296 is 2^32 and would become 0 if cut to 32 bits, so it has to be
    // rejected, not shortened. The own id 4242 is reported because the process now holding it is
    // this one, which means the earlier run's process is gone.
    const Case cases[] = {
        {"no process id", std::nullopt, true},
        {"empty", "", true},
        {"not a number", "abc", true},
        {"digits then text", "977x", true},
        {"a blank before the digits", " 977", true},
        {"a sign alone", "+", true},
        {"beyond 32 bits unsigned", "4294967296", true},
        {"one past the largest id", "2147483648", true},
        {"this process's own id", "4242", true},
        {"zero", "0", true},
        {"negative", "-977", true},
        {"the largest id", "2147483647", false},
        {"a plus sign", "+977", false},
        {"leading zeros", "000977", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The members are replaced before seedMarker is called, because it writes through store;
        // the other way round, the marker would land in the store of the previous case.
        store = std::make_shared<RecordingKeyValueStore>();
        events = std::make_shared<RecordingEvents>();
        RunLifecycle fresh{store, events, clock};
        fresh.isRunningCopy = [](std::int32_t) { return true; };
        seedMarker("old-run", c.pid);
        fresh.beginRun(
            "new-run", [] { return std::string("welcome"); }, kOwnPid);
        EXPECT_EQ(events->sent, c.reported
                                    ? std::vector<std::string>{"previous_run_unclean old-run"}
                                    : std::vector<std::string>{});
        EXPECT_EQ(store->string(kRunKey), "new-run");
        EXPECT_EQ(store->string(kPidKey), "4242");
    }
}

TEST_F(RunLifecycleTest, AMarkerOfThisRunOrAnEmptyOneIsNotReported) {
    // A marker with this run's own id says nothing about an earlier run, and an empty id names no
    // run that could be reported. The new marker is written in both cases.
    for (const char* previous : {"new-run", ""}) {
        SCOPED_TRACE(previous);
        store = std::make_shared<RecordingKeyValueStore>();
        events = std::make_shared<RecordingEvents>();
        RunLifecycle fresh{store, events, clock};
        seedMarker(previous, "977");
        fresh.beginRun(
            "new-run", [] { return std::string("welcome"); }, kOwnPid);
        EXPECT_TRUE(events->sent.empty());
        EXPECT_EQ(store->string(kRunKey), "new-run");
    }
}

TEST_F(RunLifecycleTest, QuitRemovesThisRunsMarkerAndReportsOnce) {
    begin("new-run", "stage_java");
    // Uptimes are cut to whole seconds, not rounded: 61.9 is reported as 61.
    clock->advance(61.9);
    lifecycle.quit();
    lifecycle.quit();
    EXPECT_EQ(events->sent, std::vector<std::string>{"app_quit stage_java 61"});
    EXPECT_FALSE(store->contains(kRunKey));
    EXPECT_FALSE(store->contains(kPidKey));
    const auto changes = store->changes();
    // Two writes by beginRun and two removals by the first quit. The second quit adds neither a
    // change nor an event.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[2], (Change{kRunKey, std::nullopt}));
    EXPECT_EQ(changes[3], (Change{kPidKey, std::nullopt}));
}

TEST_F(RunLifecycleTest, QuitLeavesAMarkerThatAnotherCopyTookOver) {
    begin();
    // Another copy takes the marker over after this run has started. quit compares the stored run
    // id with its own and removes nothing, since otherwise the other copy's unclean end would go
    // unnoticed.
    store->seed(kRunKey, std::string("other-copy"));
    store->seed(kPidKey, std::string("5151"));
    lifecycle.quit();
    EXPECT_EQ(store->string(kRunKey), "other-copy");
    EXPECT_EQ(store->string(kPidKey), "5151");
    EXPECT_EQ(events->sent, std::vector<std::string>{"app_quit stage_homebrew 0"});
}

TEST_F(RunLifecycleTest, QuitWithoutARunReportsTheWelcomeScreenAndLeavesDefaultsAlone) {
    seedMarker("old-run", "977");
    // No run has begun, so there is no screen callback and "welcome" is used instead. The 3
    // seconds show that uptime is counted without beginRun, and the old marker stays for a later
    // run to judge.
    clock->advance(3.0);
    lifecycle.quit();
    EXPECT_EQ(events->sent, std::vector<std::string>{"app_quit welcome 3"});
    EXPECT_TRUE(store->changes().empty());
    EXPECT_EQ(store->string(kRunKey), "old-run");
}

TEST_F(RunLifecycleTest, OnlyTheFirstMainWindowToCloseIsReported) {
    struct Window {
        const char* name;
        bool isSheet, hasParent, canBecomeMain;
    };
    // A window counts only if it is no sheet, has no parent and can become main. The first three
    // rows each break one of these conditions and the last breaks two.
    const Window ignored[] = {
        {"a sheet", true, false, true},
        {"a child window", false, true, true},
        {"a panel that cannot become main", false, false, false},
        {"a sheet of a child window", true, true, true},
    };
    begin("new-run", "stage_python");
    clock->advance(12.5);
    for (const auto& w : ignored) {
        lifecycle.noteMainWindowClosed(w.isSheet, w.hasParent, w.canBecomeMain);
        EXPECT_TRUE(events->sent.empty()) << w.name;
    }
    // The ignored windows have not used up the single report, so this close still sends it, and
    // the next one does not.
    lifecycle.noteMainWindowClosed(false, false, true);
    lifecycle.noteMainWindowClosed(false, false, true);
    EXPECT_EQ(events->sent, std::vector<std::string>{"window_closed stage_python 12"});
    EXPECT_TRUE(lifecycle.didEmitWindowClosed());
    EXPECT_EQ(store->string(kRunKey), "new-run"); // closing a window leaves the marker
}

TEST_F(RunLifecycleTest, ObserversAreRegisteredByTheFirstRunOnly) {
    int registrations = 0;
    lifecycle.registerObservers = [&] { ++registrations; };
    EXPECT_FALSE(lifecycle.didRegisterObserver());
    begin("run-a", "welcome");
    // The second call neither registers again nor reports, but it does replace the screen
    // callback, as currentScreen() shows below.
    begin("run-a", "setup_workflow");
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(lifecycle.didRegisterObserver());
    EXPECT_EQ(lifecycle.currentScreen(), "setup_workflow");
    EXPECT_TRUE(events->sent.empty()); // its own run's marker is no unclean run
}

TEST_F(RunLifecycleTest, TheLaunchWithoutAProfileIsABareAppLaunched) {
    lifecycle.trackBareLaunch();
    EXPECT_EQ(events->sent, std::vector<std::string>{"app_launched"});
    // A bare launch leaves no marker, so it cannot be reported later as an unclean run.
    EXPECT_TRUE(store->changes().empty());
}

TEST_F(RunLifecycleTest, UptimesAndAppearancesCountFromTheLaunch) {
    // The clock has not moved since the fixture was built, so the launch time taken in the
    // constructor must still equal now.
    EXPECT_EQ(lifecycle.launchDate(), clock->now());
    EXPECT_EQ(lifecycle.lastAppearance, lifecycle.launchDate());
    EXPECT_FALSE(lifecycle.didEmitLaunch);
}

TEST_F(RunLifecycleTest, TheInFlightCountNeverDropsBelowZero) {
    // An end without a start is ignored, not stored as a debt: if the count fell to -1, the two
    // starts below would give 1 instead of 2. From there the ends give 1, 0 and again 0.
    lifecycle.stepRunEnded();
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    lifecycle.stepRunStarted();
    lifecycle.stepRunStarted();
    lifecycle.stepRunEnded();
    EXPECT_EQ(lifecycle.inFlightCount, 1);
    lifecycle.stepRunEnded();
    lifecycle.stepRunEnded();
    EXPECT_EQ(lifecycle.inFlightCount, 0);
}

// The shared instance's events leave as usage telemetry, with the properties the catalogue names.
TEST(TelemetryRunLifecycleEventsTest, EachEventReachesTheTelemetryService) {
    test::TelemetryRecorder telemetry;
    auto clock = std::make_shared<test::ManualClock>();
    auto store = std::make_shared<RecordingKeyValueStore>();
    RunLifecycle lifecycle(store, std::make_shared<TelemetryRunLifecycleEvents>(), clock);
    // Process 77 counts as gone, so the seeded marker leads to previous_run_unclean during
    // beginRun.
    lifecycle.isRunningCopy = [](std::int32_t) { return false; };
    store->seed(kRunKey, "old-run");
    store->seed(kPidKey, "77");
    lifecycle.trackBareLaunch();
    lifecycle.beginRun(
        "new-run", [] { return std::string("stage_git"); }, kOwnPid);
    clock->advance(std::chrono::milliseconds(12'900));
    lifecycle.noteMainWindowClosed(false, false, true);
    lifecycle.quit();

    const auto events = telemetry.events();
    std::vector<std::string> names;
    for (const auto& event : events)
        names.push_back(event.name);
    EXPECT_EQ(names, (std::vector<std::string>{"app_launched", "previous_run_unclean",
                                               "window_closed", "app_quit"}));
    EXPECT_TRUE(events.at(0).data.empty());
    EXPECT_EQ(events.at(1).data.at("previous_run_id"), JSONValue::string("old-run"));
    // The clock stands still between the window closing and the quit, so both events carry the
    // same uptime, 12.9 seconds cut to the integer 12.
    for (std::size_t index : {2u, 3u}) {
        EXPECT_EQ(events.at(index).data.at("last_screen"), JSONValue::string("stage_git"));
        EXPECT_EQ(events.at(index).data.at("uptime_s"), JSONValue::integer(12));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
