// The Homebrew runner's lock wait against the brew stand-in of a simulated Mac: a lock held by
// the brew a user runs in a terminal, watched with lsof. The runner's pauses run on a manual
// clock, advanced by the test.

#include "BrewRunnerInMacRig.h"
#include "SimMac.h"

#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "homebrew/BrewRunner.h"
#include "model/ProductConfig.h"
#include "services/AppServices.h"
#include "services/LiveFileSystem.h"
#include "services/LiveProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = BrewRunner::Event;

constexpr const char* kLsof = "/usr/sbin/lsof";
constexpr const char* kBusyNote =
    "Homebrew is busy finishing another task. Waiting for it to finish…";
constexpr const char* kGiveUp =
    "Homebrew was still busy after 5 minutes. Wait a few minutes, then try again.";

using test::outputLines;

// Real time for a poll of the runner (a brew run, lsof) to reach its next pause: generous, for a
// machine busy with other tests.
constexpr auto kPollWait = std::chrono::seconds(30);

class BrewLockInMac : public test::BrewRunnerInMacRig {
protected:
    // Starts `brew <arguments>` as a terminal would, and waits (at most 10 s) until it holds
    // the lock file.
    void startHolder(const std::string& arguments, const std::string& lockFile) {
        test::writeTextFile("/var/simmac/brew-controls", "hold\n");
        ASSERT_EQ(
            std::system((std::string(kBrew) + " " + arguments + " >/dev/null 2>&1 &").c_str()), 0);
        ASSERT_TRUE(lockHeld(lockFile, true)) << "the terminal's brew did not take " << lockFile;
    }
    // Waits (at most 10 s) until the lock file is held, or free.
    static bool lockHeld(const std::string& lockFile, bool held) {
        LiveProcessRunner live;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if ((live.run(kLsof, {"-t", lockFile}).exitCode == 0) == held)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    int lsofRuns(const std::string& lockFile) const {
        const auto lines = process->commandLinesOf(kLsof);
        return static_cast<int>(
            std::count(lines.begin(), lines.end(), std::string(kLsof) + " -t " + lockFile));
    }
};

QRVN_SIMMAC_SCENARIO(BrewLockInMac, "homebrew-mac");

TEST_F(BrewLockInMac, AHeldLockIsWatchedEveryThreeSecondsForFiveMinutes) {
    const std::string lock = "/opt/homebrew/var/homebrew/locks/uv.formula.lock";
    startHolder("upgrade uv", lock);

    // Each look at the lock is followed by a pause of 3 s, however long the look took; the
    // runner gives up on its own.
    double waited = 0;
    const auto events =
        readWhile(runner().installFormula("uv", {}, true), [&](const std::atomic<bool>& ended) {
            while (!ended && waited < 400) {
                if (clock->waitForSleepers(1, 100ms)) {
                    clock->advance(3.0);
                    waited += 3.0;
                }
            }
        });

    EXPECT_TRUE(hasNote(events, kBusyNote));
    const auto lines = outputLines(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kGiveUp);
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_EQ(brewCommands(), (std::vector<std::string>{"install -- uv"}));
    EXPECT_GE(waited, 300.0);
    EXPECT_LE(waited, 303.0);
    EXPECT_GE(lsofRuns(lock), 99);
    EXPECT_LE(lsofRuns(lock), 101);
    EXPECT_TRUE(lockHeld(lock, true)); // the terminal's brew was left alone
    EXPECT_FALSE(fs::exists("/opt/homebrew/Cellar/uv"));
}

TEST_F(BrewLockInMac, AFormulaInstallRunsAgainOnceTheLockIsFree) {
    const struct {
        const char* holder; // what the terminal runs
        const char* lock;
    } cases[] = {
        {"upgrade uv", "/opt/homebrew/var/homebrew/locks/uv.formula.lock"},
        {"vendor-install ruby", "/opt/homebrew/var/homebrew/locks/vendor-install-ruby"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        process = std::make_shared<test::RecordingProcessRunner>();
        fs::remove_all("/opt/homebrew/Cellar/uv");
        startHolder(c.holder, c.lock);

        const auto events = readWhile(runner().installFormula("uv", {}, true), [&] {
            for (int poll = 0; poll < 2; ++poll) {
                ASSERT_TRUE(clock->waitForSleeperDueIn(3.0, kPollWait));
                clock->advance(3.0);
            }
            // The second look found the lock held: the runner pauses again before the next.
            ASSERT_TRUE(clock->waitForSleeperDueIn(3.0, kPollWait));
            test::writeTextFile("/var/simmac/brew-controls", ""); // the terminal's brew finishes
            ASSERT_TRUE(lockHeld(c.lock, false));
            clock->advance(3.0);
        });

        EXPECT_TRUE(hasNote(events, kBusyNote));
        const auto lines = outputLines(events);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kGiveUp), 0);
        EXPECT_EQ(brewCommands(), (std::vector<std::string>{"install -- uv", "install -- uv"}));
        EXPECT_EQ(lsofRuns(c.lock), 3); // held, held, free
        EXPECT_EQ(events.back(), Event::completed(0));
        EXPECT_TRUE(fs::exists("/opt/homebrew/Cellar/uv"));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
