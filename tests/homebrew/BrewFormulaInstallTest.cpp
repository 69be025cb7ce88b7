/*
 * Checks that a formula install builds the right command and environment, and that its event
 * stream ends with the right status. A BrewRunnerRig stands in for brew: a test scripts the
 * answers first, then calls installFormula and reads the returned stream, which gives output lines
 * and finally a completed event with the exit status. The tests go on to a brew that cannot start,
 * a plain failure, a lock held by another brew, and a reader who cancels.
 */
#include "homebrew/BrewRunner.h"

#include "fakes/StreamReading.h"
#include "homebrew/BrewRunnerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::BrewRunnerRig;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using BrewRun = test::ScriptedBrew::Run;
using Event = BrewRunner::Event;

Event output(std::string line) {
    return Event::output(std::move(line));
}

TEST(BrewFormulaInstallTest, BuildsTheCommandFromTheNameTheFlagAndTheEnvironment) {
    struct Case {
        const char* name;
        std::string formula;
        // True puts `--` before the formula, so a typed name such as `-x` reaches brew as a name
        // and not as an option.
        bool separator;
        Environment extra;
        std::string commandLine;
        Environment expected; // variables the command must see
    };
    const Case cases[] = {
        {"a typed name behind the separator",
         "-x",
         true,
         {},
         "install -- -x",
         {{"HOMEBREW_NO_AUTO_UPDATE", "1"}}},
        {"a known name without it",
         "wget",
         false,
         {},
         "install wget",
         {{"HOMEBREW_NO_AUTO_UPDATE", "1"}}},
        {"auto-update asked for by the caller",
         "wget",
         false,
         {{"HOMEBREW_NO_AUTO_UPDATE", "0"}},
         "install wget",
         {{"HOMEBREW_NO_AUTO_UPDATE", "1"}}},
        {"a password session",
         "wget",
         true,
         {{"PATH", "/tmp/bkw-priv-2:/usr/bin"}, {"SUDO_ASKPASS", "/tmp/bkw-priv-2/askpass.sh"}},
         "install -- wget",
         {{"PATH", "/tmp/bkw-priv-2:/usr/bin"}, {"SUDO_ASKPASS", "/tmp/bkw-priv-2/askpass.sh"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        rig.programs->on(rig.command(c.commandLine), {{{"==> Pouring"}, 0}});
        auto stream = rig.runner().installFormula(c.formula, c.extra, c.separator);
        EXPECT_THAT(test::readAll(stream), ElementsAre(output("==> Pouring"), Event::completed(0)));
        const auto calls = rig.programs->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].commandLine, rig.command(c.commandLine));
        ASSERT_TRUE(calls[0].environment);
        // Compares the listed variables and ignores others. A caller's HOMEBREW_NO_AUTO_UPDATE of
        // 0 must come out as 1, so the runner's own value wins over `extra`.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(calls[0].environment->at(key), value) << key;
    }
}

TEST(BrewFormulaInstallTest, ABrewThatCannotStartEndsWithMinusOne) {
    BrewRunnerRig rig;
    // No run is scripted, so the start itself fails. The reader still gets a proper ending: a line
    // of explanation, then -1.
    auto stream = rig.runner().installFormula("wget", {}, true);
    const auto events = test::readAll(stream);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].as<Event::Output>());
    EXPECT_THAT(events[0].as<Event::Output>()->line, StartsWith("Homebrew couldn't start: "));
    EXPECT_EQ(events[1], Event::completed(-1));
}

TEST(BrewFormulaInstallTest, AFailureWithoutALockEndsWithHomebrewsStatus) {
    BrewRunnerRig rig;
    // The text names no lock, so status 1 goes straight to the reader. Nobody moves the clock
    // here, so the runner must not wait.
    rig.programs->on(rig.command("install -- wget"), {{{"Error: wget: no bottle"}, 1}});
    auto stream = rig.runner().installFormula("wget", {}, true);
    EXPECT_THAT(test::readAll(stream),
                ElementsAre(output("Error: wget: no bottle"), Event::completed(1)));
}

TEST(BrewFormulaInstallTest, WaitsForAnotherBrewThenRunsAgain) {
    BrewRunnerRig rig;
    // The same command gets two runs: the first fails on the lock, the second succeeds. No lock
    // file is added to the rig, so one poll of 3 s is enough before the rerun.
    rig.programs->on(rig.command("install -- wget"),
                     {{{"Error: Another `brew update` process is already running.",
                        "Please wait for it to finish or terminate it to continue."},
                       1},
                      {{"==> Pouring wget"}, 0}});
    auto stream = rig.runner().installFormula("wget", {}, true);
    // Time may move only once the runner sleeps; advanced earlier, the 3 s would be spent before
    // the sleep began.
    ASSERT_TRUE(rig.clock->waitForSleeperDueIn(3.0));
    rig.clock->advance(3.0);
    EXPECT_THAT(test::readAll(stream),
                ElementsAre(output("Error: Another `brew update` process is already running."),
                            output("Please wait for it to finish or terminate it to continue."),
                            output(""),
                            output("Homebrew is busy finishing another task. Waiting for it to "
                                   "finish…"),
                            output("==> Pouring wget"), Event::completed(0)));
}

TEST(BrewFormulaInstallTest, AReaderWhoLeavesStopsTheRunningBrew) {
    BrewRunnerRig rig;
    rig.programs->on(rig.command("install -- wget"), {{{"==> Downloading"}, 0, /*hangs=*/true}});
    auto stream = rig.runner().installFormula("wget", {}, true);
    // Reading the first line proves that brew is running before the cancel.
    ASSERT_EQ(stream.next(), output("==> Downloading"));
    stream.cancel();
    // The stop may be recorded after cancel() returns, so the test polls in real time, for about
    // 10 s at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rig.programs->stoppedRuns() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(rig.programs->stoppedRuns(), 1);
    EXPECT_EQ(rig.programs->calls().size(), 1u) << "nothing started after the stop";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
