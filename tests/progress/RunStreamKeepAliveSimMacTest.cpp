// The keep-alive around a real remedy's stream in a simulated Mac: a Homebrew formula install
// whose brew hangs, watched with a short stall time-out over the live free-space reader.

#include "simmac/SimMac.h"
#include "simmac/SimMacProcesses.h"

#include "fakes/EditionInForce.h"
#include "fakes/StreamReading.h"
#include "progress/RunStreamKeepAlive.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "services/LiveVolumeSpace.h"
#include "services/ProcessStops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;

// The seconds depend on real time in this test, so the check below compares only the start of this
// line.
std::string stallLine(std::int64_t seconds) {
    return "This step stopped responding for " + durationWording(seconds) +
           ", so it was stopped. You can try again, or install it yourself in a terminal.";
}

// Whether `done` holds within `limit` of real time.
template <class F> bool within(std::chrono::milliseconds limit, F done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Asks once more after the deadline, so a condition that came true during the last sleep still
    // counts.
    return done();
}

class KeepAliveInMac : public ::testing::Test {
protected:
    const test::EditionInForce edition_{test::appsEditionNamed("Quorvane")};
};

QRVN_SIMMAC_SCENARIO(KeepAliveInMac, "homebrew-mac");

TEST_F(KeepAliveInMac, AHungInstallIsStoppedAndItsProgramsEndWithinTheGrace) {
    // Has to be written before the run starts brew, which would otherwise not find the instruction
    // to hang.
    test::writeTextFile("/var/simmac/brew-controls", "install hangs yt-dlp\n");
    const auto& live = AppServices::live();
    Runner runner;
    runner.process = live.processRunner;
    runner.fs = live.fs;
    runner.http = live.http;
    runner.brewPath = "/opt/homebrew/bin/brew";

    RunStreamKeepAlive keepAlive;
    // Zero turns the heartbeats off. The cap of 60 s lies beyond the 30 s allowed for reading the
    // events, so a stop seen by this test comes from the stall check.
    keepAlive.heartbeat = 0;
    keepAlive.stallTimeout = 1;
    keepAlive.absoluteTimeout = 60;
    keepAlive.tick = 0.1;
    // On a still disk the first look, after about 1 s of silence, only sets the baseline, and one
    // 0.5 s later confirms the stall. A stop is therefore due after roughly 1.5 s, or later if
    // something else on the live volume moves 4 MiB in between.
    keepAlive.gate = StallGate{.space = std::make_shared<LiveVolumeSpace>(),
                               .path = test::homeFolder().string(),
                               .probeInterval = 0.5};
    keepAlive.timeoutLine = stallLine;
    keepAlive.capLine = [](std::int64_t) { return std::string("capped"); };
    keepAlive.clock = Clock::system();

    auto stream = keepAlive.wrap(runner.run(
        SetupRemediation::installUserFormula("yt-dlp", UserPackageInput::InputForm::bare),
        "reason"));
    const auto events = test::readAll(stream, 30s);

    const auto lines = test::outputLines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "==> Fetching yt-dlp"), lines.end())
        << "brew ran and hung";
    // The size is unsigned, so with fewer than two events the index size() - 2 below would wrap
    // round to a huge number.
    ASSERT_GE(events.size(), 2u);
    const auto* stop = events[events.size() - 2].as<Event::Output>();
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->line.starts_with("This step stopped responding for ")) << stop->line;
    EXPECT_EQ(events.back(), Event::completed(-1));

    // Stopping sends SIGINT, then SIGTERM 5.0 s on and SIGKILL 2.0 s after that.
    EXPECT_TRUE(within(8s, [] { return !test::processRuns("install yt-dlp"); }))
        << "brew still runs";
    // The count of pending stops has to return to zero as well. This wait gets its own 8 s, one
    // more than the 5.0 s and 2.0 s of the full signal sequence.
    EXPECT_TRUE(within(8s, [] { return ProcessStops::shared().count() == 0; }));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
