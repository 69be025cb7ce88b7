// Homebrew packages in a simulated Mac: a package the user typed (installed, unknown, installed
// yet missing afterwards, names holding shell and option characters), and the refresh of
// Homebrew's index before the first formula install, which a hanging `brew update` cannot stall.
// Telemetry goes to a recorder; pauses run on a manual clock.

#include "RecordingProcessRunner.h"
#include "SimMac.h"
#include "SimMacProcesses.h"

#include "fakes/EditionInForce.h"
#include "fakes/ManualClock.h"
#include "fakes/StreamReading.h"
#include "fakes/TelemetryRecorder.h"
#include "fakes/UserPackageRequested.h"
#include "flow/ProcessWideState.h"
#include "flow/RunnerProcessWideState.h"
#include "model/ProductConfig.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Runner = SetupRemediationRunner;
using Event = Runner::Event;
using Form = UserPackageInput::InputForm;

// This is both the path the runner is given and the prefix that `brewCommands` cuts off, so the
// two cannot drift apart.
constexpr const char* kBrew = "/opt/homebrew/bin/brew";
constexpr const char* kRefreshing = "Refreshing Homebrew's list of software…";
constexpr const char* kRefreshFailed =
    "Couldn't refresh Homebrew's list of software, so the install goes ahead without it. What it "
    "installs may be a slightly older version.";

// GoogleTest builds a new fixture for each test, so recorded commands, telemetry and the accepted
// refresh do not carry over from one test to the next.
class HomebrewFormulaInMac : public ::testing::Test {
protected:
    // Declared first, the edition is set up before the other members and is destroyed after them.
    const test::EditionInForce edition_{test::appsEditionNamed("Quorvane")};

    // Files and HTTP are the live services. Processes go through the recorder, so tests can
    // inspect the command lines, and the clock is manual, so a time limit passes only when a test
    // advances it.
    void SetUp() override {
        runner.brewPath = kBrew;
        runner.process = process;
        runner.fs = AppServices::live().fs;
        runner.http = AppServices::live().http;
        runner.clock = clock;
        attachProcessWideState(runner, state);
    }

    // Runs the whole remediation as the app would and collects its events, for at most 60 seconds.
    // The tests of `installFormula` use `installInBackground` instead.
    std::vector<Event> install(const std::string& name, Form form = Form::bare) {
        auto stream = runner.run(SetupRemediation::installUserFormula(name, form), "reason");
        return test::readAll(stream, 60s);
    }
    // The arguments of each brew run, in order.
    std::vector<std::string> brewCommands() const {
        auto lines = process->commandLinesOf(kBrew);
        // Removes the path and the space after it, 22 + 1 characters, so "/opt/homebrew/bin/brew
        // list --versions -- git" becomes "list --versions -- git".
        for (auto& line : lines)
            line.erase(0, std::string(kBrew).size() + 1);
        return lines;
    }
    // `installFormula` on a thread of its own, its lines collected once it returns.
    std::future<Runner::FormulaInstallResult> installInBackground(const std::string& name,
                                                                  Runner::Stream& lines) {
        // The caller keeps the reading end and can follow the lines while the install still runs.
        // The sending end is copied into the lambda, since the local one is gone when this method
        // returns.
        auto [stream, out] = Runner::Stream::make();
        lines = std::move(stream);
        // The thread uses the fixture's `runner`. A future from `std::async` waits in its
        // destructor, so a test that holds it does not leave its scope while the thread still
        // works.
        return std::async(std::launch::async,
                          [this, name, out = out] { return runner.installFormula(name, out); });
    }
    static std::vector<std::string> sentLines(Runner::Stream& stream) {
        std::vector<std::string> lines;
        // A wait of zero takes only what has already been sent and stops at the first gap. Call
        // this after the install has returned, or later lines are missed. Events other than output
        // are dropped.
        while (auto event = stream.nextFor(std::chrono::nanoseconds(0)))
            if (const auto* output = event->as<Event::Output>())
                lines.push_back(output->line);
        return lines;
    }

    test::TelemetryRecorder telemetry;
    ProcessWideState state; // fresh: nothing accepted or claimed yet
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::RecordingProcessRunner> process =
        std::make_shared<test::RecordingProcessRunner>();
    // Declared last, the runner is destroyed first, while the state, clock and process runner it
    // was given still exist.
    Runner runner;
};

QRVN_SIMMAC_SCENARIO(HomebrewFormulaInMac, "homebrew-mac");

TEST_F(HomebrewFormulaInMac, AnInstalledPackageNeedsNothing) {
    // The two events are the complete list, so no "Installing" line may appear for a package that
    // is already there.
    EXPECT_THAT(install("git", Form::withBrewPrefix),
                ElementsAre(Event::output("git is already installed. Nothing to do."),
                            Event::completed(0)));
    // One lookup is the only brew command: finding the package ends the run before any install.
    EXPECT_THAT(brewCommands(), ElementsAre("list --versions -- git"));
    EXPECT_EQ(telemetry.only("user_package_requested"),
              test::userPackageRequested("git", "with_brew_prefix", "already_installed", false));
}

TEST_F(HomebrewFormulaInMac, AnUnknownNameGetsHomebrewsSuggestionOrTheSearchPage) {
    struct Case {
        std::string name;
        std::string secondLine;
    };
    // The first name is close to a real package, so Homebrew offers a suggestion. The second
    // resembles nothing, and the user is sent to the search page.
    const Case cases[] = {
        {"gti", "Did you mean git?"},
        {"quuxfrobnicator", "Check the spelling, or search for it at https://formulae.brew.sh, "
                            "then try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case keeps the first name's event out of the second name's check.
        test::TelemetryRecorder recorder;
        EXPECT_THAT(install(c.name),
                    ElementsAre(Event::output("Homebrew has no package called " + c.name + "."),
                                Event::output(c.secondLine), Event::completed(1)));
        EXPECT_EQ(recorder.only("user_package_requested"),
                  test::userPackageRequested(c.name, "bare", "no_such_package", false));
        // The process runner is shared by both cases and its list keeps growing, so the check
        // looks for an install of this name instead of comparing the whole list.
        EXPECT_THAT(brewCommands(), Not(Contains("install -- " + c.name)));
    }
}

TEST_F(HomebrewFormulaInMac, InstallsAPackageAndChecksThatItIsThere) {
    const auto events = install("gh");
    EXPECT_EQ(events.front(), Event::output("Installing gh with Homebrew…"));
    EXPECT_THAT(test::outputLines(events), Contains("==> Pouring gh"));
    // The last event is the completion, so the one at `size() - 2` is the final line the user
    // reads. With five events that is index 3.
    EXPECT_EQ(events.at(events.size() - 2), Event::output("Checked: gh is installed."));
    EXPECT_EQ(events.back(), Event::completed(0));
    EXPECT_TRUE(fs::exists("/opt/homebrew/bin/gh"));
    // Other brew commands, such as the lookup before the install, may stand in the list too.
    EXPECT_THAT(brewCommands(), Contains("install -- gh"));
    EXPECT_EQ(telemetry.only("user_package_requested"),
              test::userPackageRequested("gh", "bare", "installed", false));
}

TEST_F(HomebrewFormulaInMac, ASuccessThatLeavesNothingIsAFailure) {
    // The simulated brew reads this file when it runs, so it has to be written before the install.
    // For node it prints the usual lines and reports success but leaves no package behind.
    test::writeTextFile("/var/simmac/brew-controls", "fail node leaves-nothing\n");
    const auto events = install("node");
    EXPECT_THAT(test::outputLines(events), Contains("==> Pouring node"));
    EXPECT_EQ(events.at(events.size() - 2),
              Event::output("Homebrew reported success, but node doesn't appear to be installed."));
    // The runner's own check outweighs brew's exit status: brew succeeded, yet the run completes
    // with 1.
    EXPECT_EQ(events.back(), Event::completed(1));
    EXPECT_EQ(telemetry.only("user_package_requested"),
              test::userPackageRequested("node", "bare", "verify_failed", false));
}

TEST_F(HomebrewFormulaInMac, ShellAndOptionCharactersInANameReachNoCommandLine) {
    // Each name is risky in its own way: "-x" looks like an option, ";" would separate two shell
    // commands, and "$(id)" would run one.
    for (const std::string name : {"-x", "a;b", "$(id)"}) {
        SCOPED_TRACE(name);
        const auto events = install(name);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), Event::completed(1));
    }
    // Only brew ran, and each time the name was its one argument after "--".
    for (const auto& line : process->commandLines()) {
        // `rfind` with position 0 can match only at the start, so this requires the line to begin
        // with brew's path and a space.
        ASSERT_EQ(line.rfind(std::string(kBrew) + " ", 0), 0u) << line;
        // The name has to end the line right after " -- ". Split at the ";", "a;b" would end it
        // with " -- a" and fail.
        const bool asOneArgument =
            line.ends_with(" -- -x") || line.ends_with(" -- a;b") || line.ends_with(" -- $(id)");
        EXPECT_TRUE(asOneArgument) << line;
    }
    EXPECT_FALSE(fs::exists("/opt/homebrew/Cellar/-x"));
}

TEST_F(HomebrewFormulaInMac, OnlyTheFirstInstallAfterAcceptanceRefreshesTheIndex) {
    // Acceptance is given once, before the loop, and the first install uses it up.
    runner.acceptBrewIndexRefresh();
    for (const std::string name : {"gh", "uv"}) {
        SCOPED_TRACE(name);
        // The stream has to exist before it can be passed by reference. This empty one is replaced
        // inside `installInBackground`.
        Runner::Stream lines = Runner::Stream::make().first;
        auto result = installInBackground(name, lines);
        ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(result.get(), (Runner::FormulaInstallResult{0, false}));
        const auto sent = sentLines(lines);
        if (name == "gh") {
            // The range below takes three elements, so fewer lines must stop the test here.
            ASSERT_GE(sent.size(), 3u);
            EXPECT_THAT(
                std::vector(sent.begin(), sent.begin() + 3),
                ElementsAre(kRefreshing, "==> Updating Homebrew...", "Already up-to-date."));
        } else {
            EXPECT_THAT(sent, Not(Contains(kRefreshing)));
        }
    }
    // The full list shows one update before both installs and none between them. `installFormula`
    // passes the name without "--", unlike the path for names the user typed.
    EXPECT_THAT(brewCommands(), ElementsAre("update", "install gh", "install uv"));
}

TEST_F(HomebrewFormulaInMac, AHangingUpdateIsStoppedAtItsLimitAndTheInstallGoesOn) {
    test::writeTextFile("/var/simmac/brew-controls", "update hangs\n");
    runner.acceptBrewIndexRefresh();
    Runner::Stream lines = Runner::Stream::make().first;
    auto result = installInBackground("gh", lines);
    // The update has begun and hangs.
    for (int read = 0; read < 2; ++read) {
        // The first line comes from the runner and the second from brew itself, so after both the
        // update process is known to have started.
        auto event = lines.nextFor(30s);
        ASSERT_TRUE(event);
        EXPECT_EQ(*event, Event::output(read == 0 ? kRefreshing : "==> Updating Homebrew..."));
    }
    // Advancing the clock before the runner sleeps on it would be lost: the limit would count from
    // the later time and not fall due. So the test first waits for that sleeper.
    ASSERT_TRUE(clock->waitForSleeperDueIn(Runner::brewUpdateTimeLimit, 30s));
    // Seeing the process now gives meaning to the check at the end that it is gone.
    EXPECT_TRUE(test::processRuns("brew update"));
    clock->advance(Runner::brewUpdateTimeLimit);
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    // A failed refresh does not touch the install's result, which is the same as after a good
    // update.
    EXPECT_EQ(result.get(), (Runner::FormulaInstallResult{0, false}));
    const auto sent = sentLines(lines);
    ASSERT_FALSE(sent.empty());
    // Two lines were already read above, so the first one left is the message about the stopped
    // refresh.
    EXPECT_EQ(sent.front(), kRefreshFailed);
    EXPECT_TRUE(fs::exists("/opt/homebrew/bin/gh"));
    // The update and what it started are gone (the stop finishes within its grace).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Real processes end in real time, so this loop uses the system's steady clock and not the
    // manual one. It leaves early once they are gone, and the check below decides.
    while (test::processRuns("brew update") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(test::processRuns("brew update"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
