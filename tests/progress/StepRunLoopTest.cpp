// The step run loop on a manual clock and dispatcher, over scripted event streams: the order of
// a run's remedies, how each ending is classified and reported, the escalation card and its
// options, and the stops that cancel, restart and quit reach.

#include "progress/StepRunLoop.h"

#include "downloads/DirectDownloadInstaller.h"
#include "fakes/ManualClock.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/ProcessTestHelpers.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "progress/FailureDetail.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"
#include "services/ProcessStops.h"
#include "services/StreamLineAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;
using Event = SetupRemediationRunner::Event;
using Stream = SetupRemediationRunner::Stream;
using Outcome = StepRunLoop::Outcome;
using Option = InstallEscalation::Option;

// Takes every report from RunLifecycle and discards it. The tests read lifecycle.inFlightCount
// instead, so nothing here needs recording; a test that cares about one of these reports needs a
// sink of its own.
struct SilentLifecycleEvents final : RunLifecycleEvents {
    void previousRunUnclean(const std::string&) override {}
    void appQuit(const std::string&, std::int64_t) override {}
    void windowClosed(const std::string&, std::int64_t) override {}
    void appLaunched() override {}
};

// What one start of a remedy's stream sends; an open script leaves the stream running.
struct Script {
    // Sent in order by startRemedy before it hands the stream back, so the loop reads them from a
    // stream that was filled beforehand rather than live.
    std::vector<Event> events;
    // When false, the continuation is kept in `running` and the run stays alive until the test
    // sends a completion, cancels, drops the loop or lets the clock run far enough.
    bool finish = true;
};

// Gives "" both for an absent key and for a value that is not a string, so a test can't tell those
// from an empty string. names() relies on this to leave off the reason of events that have none.
std::string str(const JSONProperties& data, const std::string& key) {
    const auto found = data.find(key);
    const auto* text = found == data.end() ? nullptr : found->second.as<JSONValue::String>();
    return text ? text->value : "";
}
// Gives -999 for an absent key or a value that is not an Int. No test expects that number, so a
// missing field fails its comparison instead of passing as a real 0 or -1.
std::int64_t integer(const JSONProperties& data, const std::string& key) {
    const auto found = data.find(key);
    const auto* number = found == data.end() ? nullptr : found->second.as<JSONValue::Int>();
    return number ? number->value : -999;
}

// Ties the loop to fakes the test can steer. A started remedy takes its events from `scripts`,
// stream workers post what they read to `main`, and nothing posted runs until the test calls
// runDue or advance, mostly through settle. GoogleTest builds a new fixture for each TEST_F, but
// tests that loop over cases share one, so they must clear or re-seed whatever the previous case
// left.
class StepRunLoopTest : public ::testing::Test {
protected:
    // Not part of the environment built below, unlike the other fakes. It gathers events over the
    // whole test, so a test with several cases notes the count before each one and compares only
    // what came after.
    test::TelemetryRecorder telemetry;
    // Must stay declared above the dispatcher and the lifecycle: members are initialized in
    // declaration order, and both are built from this clock so that timers and elapsed times
    // agree.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualDispatcher> main = std::make_shared<test::ManualDispatcher>(clock);
    RunLifecycle lifecycle{std::make_shared<test::RecordingKeyValueStore>(),
                           std::make_shared<SilentLifecycleEvents>(), clock};
    ProcessWideState processState;
    RunningStepRegistry registry;

    // Each start of a remedy takes the front script off its queue. Two scripts under one id
    // therefore describe a first attempt and its restart, and once the queue is empty further
    // starts simply succeed.
    std::map<std::string, std::deque<Script>> scripts; // by remedy id; default: completed(0)
    std::vector<std::string> started;                  // remedy ids, in start order
    // In start order, and only for scripts with finish set to false. Tests use front() to feed a
    // live step or to see that its stream was terminated.
    std::vector<Stream::Continuation> running;         // streams left open
    // Post-install checks that find their thing missing, with the sentence.
    std::vector<std::pair<PostInstallCheck, std::string>> missing;
    // Any value above zero tells the loop that programs from an earlier run are still being
    // stopped, which holds back the next remedy until a test sets it to 0 and advances the clock.
    int stopsPending = 0;
    bool dialogOpen = false;
    std::vector<std::string> clipboard;
    std::vector<std::string> opened;
    // One entry for each call of the loop's finish callback, so its size also shows that an ending
    // was reported just once. Cancel and skip fill it directly; a run that ended by itself is
    // reported through pressContinue.
    std::vector<std::pair<Outcome, std::optional<StepRunLoop::FailureDetail>>> finished;

    // Builds a fresh environment at each call, so a test may replace one hook before making its
    // loop. The hooks capture the fixture and the environment holds plain pointers to its members,
    // so a loop must not outlive the test body.
    StepRunEnvironment environment() {
        StepRunEnvironment env;
        env.main = main;
        env.clock = clock;
        env.lifecycle = &lifecycle;
        env.processState = &processState;
        env.registry = &registry;
        env.homeFolder = "/Users/tester";
        env.copyToClipboard = [this](const std::string& text) { clipboard.push_back(text); };
        env.openInBrowser = [this](const std::string& address) { opened.push_back(address); };
        // Plays the remedy: picks its script, records the start, sends the events and then either
        // finishes the stream or leaves it open. It runs no program, so the time a step takes is
        // whatever the test makes it.
        env.startRemedy = [this](const SetupRemediation& remedy, const std::string&) {
            auto [stream, continuation] = Stream::make();
            Script script{{Event::completed(0)}, true};
            auto& queue = scripts[remedy.id()];
            if (!queue.empty()) {
                // Copied before the pop, since a reference to the front element would dangle once
                // pop_front removes it.
                script = queue.front();
                queue.pop_front();
            }
            started.push_back(remedy.id());
            for (const auto& event : script.events)
                continuation.send(event);
            if (script.finish)
                continuation.finish();
            else
                running.push_back(continuation);
            // The explicit move is needed because `stream` is a structured binding, which a plain
            // return would not move implicitly.
            return std::move(stream);
        };
        env.stopsPending = [this] { return stopsPending > 0; };
        env.passwordDialogOpen = [this] { return dialogOpen; };
        env.deletePromptMarker = [] {};
        // An answer with a sentence means the check failed and becomes the step's failure; nullopt
        // means the installed thing was found. Checks are matched by value, so a test registers
        // the remedy's own postInstallCheck().
        env.postInstallCheck = [this](const PostInstallCheck& check) -> std::optional<std::string> {
            for (const auto& [what, sentence] : missing)
                if (what == check)
                    return sentence;
            return std::nullopt;
        };
        // Answers a definite false, not nullopt, so a cask install in a default run gets a settled
        // "no". The test of late answers replaces this hook.
        env.isResumable = [](const std::string&) -> std::optional<bool> { return false; };
        return env;
    }

    // Makes a loop over the fixture's environment without starting it; a test still has to call
    // appear(). By default the run stops at its first failure, and only continuesPastFailure lets
    // later remedies start after one.
    std::shared_ptr<StepRunLoop> makeLoop(std::vector<SetupRemediation> remedies,
                                          bool continuesPastFailure = false,
                                          std::vector<std::string> notices = {}) {
        StepProgressModel model;
        model.title = "Installing";
        model.remediations = std::move(remedies);
        model.notices = std::move(notices);
        model.continuesPastFailure = continuesPastFailure;
        model.isAdministrator = true;
        return StepRunLoop::make(std::move(model), environment(),
                                 [this](Outcome outcome, const auto& detail) {
                                     finished.emplace_back(outcome, detail);
                                 });
    }

    // Runs posted work until `done` holds (real time, bounded: the stream workers are threads).
    template <class Done> bool settle(Done done) {
        // Up to 5000 rounds with a 1 ms sleep each, so a condition that is not met fails after
        // roughly five seconds instead of hanging. Work is run before `done` is asked, which means
        // even a predicate that is true from the start drains the due work once. It does not
        // advance the manual clock.
        for (int i = 0; i < 5000; ++i) {
            main->runDue();
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Waits for the run's task, not for the whole procedure: after "try again" the old task ends
    // first and the new attempt begins later, so that test waits for the exit code instead.
    bool settleEnded(const StepRunLoop& loop) {
        return settle([&] { return !loop.isRunTaskAlive(); });
    }
    // Advances in 5 s steps (the ticker's) up to `seconds` after now, settling in between.
    void advanceTo(double seconds, const StepRunLoop& loop) {
        // The argument counts from the present moment, not from the start of the test:
        // advanceTo(355) followed by advanceTo(5) leaves the clock 360 s on.
        const auto target =
            clock->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds));
        // A single large jump would not give the stream workers and the posted work a turn between
        // ticks. The last step is cut to what remains: 12 s goes as 5, 5 and 2, so the clock lands
        // exactly on the target.
        while (clock->now() < target) {
            main->advance(
                std::min(5.0, std::chrono::duration<double>(target - clock->now()).count()));
            settle([&] { return true; });
        }
        (void)loop;
    }

    // The remedy and install events from the `from`th event on, with their reasons.
    std::vector<std::string> names(std::size_t from = 0) {
        // Each entry is the event's name, followed by a space and the reason if it has one, as in
        // "remediation_failed nonzero_exit". Events with other prefixes are left out, so unrelated
        // telemetry doesn't disturb comparisons of order.
        std::vector<std::string> out;
        const auto events = telemetry.events();
        for (std::size_t i = from; i < events.size(); ++i)
            if (const auto& event = events[i];
                event.name.rfind("remediation_", 0) == 0 || event.name.rfind("install_", 0) == 0)
                out.push_back(event.name + (str(event.data, "reason").empty()
                                                ? ""
                                                : " " + str(event.data, "reason")));
        return out;
    }
    // Searches everything recorded since the test began, in order, so at(1) is the second such
    // event of the whole test and not of the current case.
    std::vector<test::TelemetryRecorder::Recorded> named(const std::string& name) {
        std::vector<test::TelemetryRecorder::Recorded> out;
        for (const auto& event : telemetry.events())
            if (event.name == name)
                out.push_back(event);
        return out;
    }
};

TEST_F(StepRunLoopTest, NoRemediesEndAtOnceWithSuccessAndASecondRunDoesNothing) {
    auto loop = makeLoop({});
    loop->appear();
    // Checked without settling: with nothing to run, appear() has to set the exit code before it
    // returns and must not leave a task behind.
    EXPECT_EQ(loop->model().exitCode, std::optional<std::int32_t>(0));
    EXPECT_FALSE(loop->isRunTaskAlive());
    EXPECT_EQ(lifecycle.inFlightCount, 0);

    // Tries both ways into a run after it has ended, the direct call and a second appearance.
    // Neither may count as in flight, add lines or send events.
    loop->runRemediations(0, 0, {});
    loop->appear();
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    EXPECT_TRUE(loop->model().lines.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(names().empty());

    loop->pressContinue();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, Outcome::success);
    EXPECT_FALSE(finished[0].second);
}

TEST_F(StepRunLoopTest, NoticesAreSeededOnceBeforeAnyOutput) {
    scripts["homebrew"] = {Script{{Event::output("installing"), Event::completed(0)}}};
    auto loop = makeLoop({SetupRemediation::installHomebrew()}, false, {"first", "second"});
    loop->appear();
    ASSERT_TRUE(settleEnded(*loop));
    // Stands for the panel going away and coming back after the run. The three lines and the
    // single start below show that a second appearance neither repeats the notices nor runs the
    // remedy again.
    loop->disappear();
    loop->appear();
    EXPECT_EQ(loop->model().lines, (std::vector<std::string>{"first", "second", "installing"}));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(StepRunLoopTest, AFailedMiseInstallSkipsItsRuntimesOnlyWhenTheRunContinues) {
    const std::string skipNode = "Skipped " +
                                 SetupRemediation::installNodeViaMise().displayLabel() +
                                 ", because a step it needs didn't finish.";
    const std::string skipRuby = "Skipped " +
                                 SetupRemediation::installRubyViaMise().displayLabel() +
                                 ", because a step it needs didn't finish.";
    // The same failing mise install under both policies. A continuing run reports each dependent
    // runtime as skipped and says so in a line; a run that stops at the failure never gets to
    // them, so they leave no event and no line.
    struct Case {
        bool continuesPastFailure;
        std::vector<std::string> events;
        std::vector<std::string> skipLines;
    };
    for (const auto& c : {
             Case{true,
                  {"remediation_applied", "remediation_failed nonzero_exit",
                   "remediation_skipped prerequisite_failed",
                   "remediation_skipped prerequisite_failed"},
                  {skipNode, skipRuby}},
             Case{false, {"remediation_applied", "remediation_failed nonzero_exit"}, {}},
         }) {
        SCOPED_TRACE(c.continuesPastFailure);
        // Telemetry can't be cleared between the cases like the other records, so the first case's
        // events are stepped over by their count.
        const auto before = telemetry.events().size();
        scripts.clear();
        started.clear();
        finished.clear();
        const auto mise = SetupRemediation::installMise();
        scripts[mise.id()] = {
            Script{{Event::output("mise: download failed"), Event::completed(3)}}};
        auto loop = makeLoop(
            {mise, SetupRemediation::installNodeViaMise(), SetupRemediation::installRubyViaMise()},
            c.continuesPastFailure);
        loop->appear();
        ASSERT_TRUE(settleEnded(*loop));

        // Holds in both cases: even a continuing run must not start Node or Ruby, because their
        // prerequisite is what failed.
        EXPECT_EQ(started, std::vector<std::string>{mise.id()});
        EXPECT_EQ(names(before), c.events);
        for (const auto& line : c.skipLines)
            EXPECT_NE(std::find(loop->model().lines.begin(), loop->model().lines.end(), line),
                      loop->model().lines.end());
        if (c.skipLines.empty()) {
            EXPECT_EQ(std::find(loop->model().lines.begin(), loop->model().lines.end(), skipNode),
                      loop->model().lines.end());
        }
        // The skipped runtimes don't count as failures: the code stays 3, as mise reported it, and
        // only mise is among the failed ids.
        EXPECT_EQ(loop->model().exitCode, std::optional<std::int32_t>(3));
        EXPECT_EQ(loop->model().runFailedIDs, std::set<std::string>{mise.id()});
        EXPECT_EQ(lifecycle.inFlightCount, 0);

        loop->pressContinue();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].first, Outcome::failure);
        // The detail handed to the owner must be the one the model shows, so the screen and
        // whatever follows it speak of the same failure.
        EXPECT_EQ(finished[0].second, loop->model().lastFailure);
        ASSERT_TRUE(finished[0].second);
        EXPECT_NE(finished[0].second->errorText.find("mise: download failed"), std::string::npos);
    }
}

TEST_F(StepRunLoopTest, TheExitCodeIsTheFirstCompletionOrMinusOneWithoutOne) {
    // Covers how a stream can end. Without any completion the code is -1, which counts as a
    // failure; with several, the first decides. So 0 followed by 1 is a success, and 7 followed by
    // 0 is a failure with code 7.
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::int32_t exitCode;
    };
    for (const auto& c : {
             Case{"success", {Event::completed(0)}, 0},
             Case{"bare end", {Event::output("half way")}, -1},
             Case{"nothing at all", {}, -1},
             Case{"later completion ignored", {Event::completed(0), Event::completed(1)}, 0},
             Case{"failure then success", {Event::completed(7), Event::completed(0)}, 7},
         }) {
        SCOPED_TRACE(c.name);
        const auto remedy = SetupRemediation::installWarp();
        scripts[remedy.id()] = {Script{c.events}};
        auto loop = makeLoop({remedy});
        loop->appear();
        ASSERT_TRUE(settleEnded(*loop));
        EXPECT_EQ(loop->model().exitCode, std::optional<std::int32_t>(c.exitCode));
        EXPECT_EQ(loop->model().runFailedIDs.count(remedy.id()), c.exitCode == 0 ? 0u : 1u);
    }
}

// With two failures in a continuing run the model mixes the two on purpose: the exit code stays
// that of the first (2), the failed ids hold both, and the detail is replaced by the second, whose
// text must not contain output of the first.
TEST_F(StepRunLoopTest, TwoFailuresKeepTheFirstCodeBothIdsAndTheSecondDetail) {
    const auto first = SetupRemediation::installWarp();
    const auto second = SetupRemediation::installZed();
    scripts[first.id()] = {Script{{Event::output("warp broke"), Event::completed(2)}}};
    scripts[second.id()] = {Script{{Event::output("zed broke"), Event::completed(5)}}};
    auto loop = makeLoop({first, second}, true);
    loop->appear();
    ASSERT_TRUE(settleEnded(*loop));

    const auto& model = loop->model();
    EXPECT_EQ(model.exitCode, std::optional<std::int32_t>(2));
    EXPECT_EQ(model.runFailedIDs, (std::set<std::string>{first.id(), second.id()}));
    ASSERT_TRUE(model.lastFailure);
    EXPECT_NE(model.lastFailure->errorText.find("zed broke"), std::string::npos);
    EXPECT_EQ(model.lastFailure->errorText.find("warp broke"), std::string::npos);
    // The expected help link is worked out from the same inputs the loop had. If the second
    // failure has no link of its own, the first one's is kept and not cleared, and this comparison
    // applies just in that situation.
    const auto firstDetail = buildFailureDetail(first, {"warp broke"}, true, 2);
    if (!buildFailureDetail(second, {"zed broke"}, true, 5).helpLink) {
        EXPECT_EQ(model.lastFailure->helpLink, firstDetail.helpLink);
    }
    EXPECT_EQ(named("remediation_failed").size(), 2u);
    EXPECT_EQ(integer(named("remediation_failed").at(1).data, "exit_code"), 5);
}

TEST_F(StepRunLoopTest, AFailuresSentenceIsItsOwnAndNeverALineOfItsOutput) {
    const auto cask = SetupRemediation::installBrewPackage(
        BrewPackage{"warp", BrewPackage::Kind::cask, "Warp", {"Warp.app"}, std::nullopt});
    // The same two lines that the Homebrew case below sends, joined by a newline, so the expected
    // guidance comes from the classifier's own text and not from a copy in the test. value()
    // throws if no guidance exists, which fails the test.
    const std::string checksum = "Error: SHA256 mismatch\nCask reports different checksum: abc";
    const auto guidance =
        guidanceLines(HomebrewFailure::caskChecksumMismatch, cask, checksum, true).value();
    const std::string fallback(StepProgressModel::failedFallbackText);
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::optional<std::string> missing; // a post-install check's sentence
        std::string shown;
    };
    // An ordinary output line such as "Done." must not be presented as the reason for a failure.
    // The sentence comes from recognized guidance, the password line or the post-install check,
    // and otherwise from the fallback. The last case completes with 0 and fails only through its
    // check.
    for (const auto& c : {
             Case{"a log that ends in Done.",
                  {Event::output("Downloading…"), Event::output("Done."), Event::completed(1)},
                  std::nullopt,
                  fallback},
             Case{"no output at all", {Event::completed(7)}, std::nullopt, fallback},
             Case{"a Homebrew cause with guidance",
                  {Event::output("Error: SHA256 mismatch"),
                   Event::output("Cask reports different checksum: abc"), Event::completed(1)},
                  std::nullopt,
                  guidance.front()},
             Case{"a refused password",
                  {Event::output("Downloading…"), Event::output("3 incorrect password attempts"),
                   Event::completed(1)},
                  std::nullopt,
                  std::string(passwordGuidanceLine)},
             Case{"a post-install check",
                  {Event::output("Done."), Event::completed(0)},
                  "Warp isn't in the Applications folder.",
                  "Warp isn't in the Applications folder."},
         }) {
        SCOPED_TRACE(c.name);
        // Cleared so that a check registered for one case can't turn another case's ending into a
        // different failure.
        missing.clear();
        if (c.missing)
            missing.emplace_back(cask.postInstallCheck(), *c.missing);
        scripts[cask.id()] = {Script{c.events}};
        auto loop = makeLoop({cask});
        loop->appear();
        ASSERT_TRUE(settleEnded(*loop));
        EXPECT_EQ(loop->model().failureSentence(), std::optional<std::string>(c.shown));
    }
}

// A direct download's failure is the installer's own sentence, found among its lines; other
// lines never are.
TEST_F(StepRunLoopTest, ADownloadsFailureIsTheInstallersOwnSentence) {
    DownloadableApp app;
    app.slug = "vlc";
    app.displayName = "VLC";
    const auto download = SetupRemediation::downloadApp(app);
    const auto feed = DirectDownloadInstaller::message(DirectDownloadFailure::feedFailed, "VLC");
    const auto signature =
        DirectDownloadInstaller::message(DirectDownloadFailure::signatureInvalid, "VLC");
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::string shown;
    };
    for (const auto& c : {
             Case{"the feed not found",
                  {Event::output("Downloading VLC…"), Event::output(feed), Event::completed(1)},
                  feed},
             Case{"a signature refused, then a line after it",
                  {Event::output("Checking that the download is genuine…"),
                   Event::output(signature), Event::output("Done."), Event::completed(1)},
                  signature},
             Case{"another app's sentence",
                  {Event::output(DirectDownloadInstaller::message(
                       DirectDownloadFailure::feedFailed, "Firefox")),
                   Event::completed(1)},
                  std::string(StepProgressModel::failedFallbackText)},
         }) {
        SCOPED_TRACE(c.name);
        scripts[download.id()] = {Script{c.events}};
        auto loop = makeLoop({download});
        loop->appear();
        ASSERT_TRUE(settleEnded(*loop));
        EXPECT_EQ(loop->model().failureSentence(), std::optional<std::string>(c.shown));
    }
}

TEST_F(StepRunLoopTest, AStepTheKeepAliveStopsFailsWithItsStopLine) {
    const auto homebrew = SetupRemediation::installHomebrew();
    // One line and then silence with the stream left open, so nothing but the keep-alive can end
    // this step.
    scripts[homebrew.id()] = {Script{{Event::output("Done.")}, false}};
    auto loop = makeLoop({homebrew});
    loop->appear();
    ASSERT_TRUE(settle([&] { return running.size() == 1; }));
    // Moves the manual clock on a minute at a time, for at most 40 minutes, and leaves off as soon
    // as the run has ended. The exact limit is deliberately not fixed by this test.
    for (int i = 0; i < 40 && loop->isRunTaskAlive(); ++i)
        advanceTo(60, *loop);
    ASSERT_TRUE(settleEnded(*loop));
    const auto& model = loop->model();
    // The stopped stream never delivered a completion, so the code is -1. Unlike ordinary output,
    // the stop line is the loop's own, and so it may serve as the failure sentence.
    EXPECT_EQ(model.exitCode, std::optional<std::int32_t>(-1));
    ASSERT_FALSE(model.lines.empty());
    EXPECT_NE(model.lines.back().find("was stopped"), std::string::npos) << model.lines.back();
    EXPECT_EQ(model.failureSentence(), std::optional<std::string>(model.lines.back()));
}

TEST_F(StepRunLoopTest, APostInstallCheckMissIsAFailureForAnyRemedy) {
    const auto remedy = SetupRemediation::installClaudeCLI();
    const std::string sentence = "the install reported success but claude isn't on the PATH";
    // No script is queued, so the remedy reports 0. The failed check has to turn that into exit
    // code 1 with reason postcheck_failed, and the success event for the CLI must not be sent.
    missing.emplace_back(remedy.postInstallCheck(), sentence);
    auto loop = makeLoop({remedy, SetupRemediation::installWarp()});
    loop->appear();
    ASSERT_TRUE(settleEnded(*loop));

    const auto& model = loop->model();
    EXPECT_EQ(model.exitCode, std::optional<std::int32_t>(1));
    EXPECT_EQ(model.runFailedIDs, std::set<std::string>{remedy.id()});
    EXPECT_EQ(model.lines.back(), sentence);
    ASSERT_TRUE(model.lastFailure);
    EXPECT_EQ(model.lastFailure->errorText, sentence);
    EXPECT_EQ(model.lastFailure->reason, std::optional<std::string>("postcheck_failed"));
    EXPECT_EQ(started, std::vector<std::string>{remedy.id()}); // the run stops there
    EXPECT_EQ(names(), (std::vector<std::string>{"remediation_applied",
                                                 "remediation_failed postcheck_failed"}));
    EXPECT_TRUE(named("claude_cli_installed").empty());

    loop->pressContinue();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, Outcome::failure);
}

TEST_F(StepRunLoopTest, ATypedKeyIsInNoLineFailureOrEventButStillReachesTheRemedy) {
    // Two servers with their keys, the second one spelled as a JSON settings file escapes it.
    const std::string slackKey = "xoxb-typed-1", exaKey = R"(exa"typed\2)";
    const std::string exaKeyInJSON = R"(exa\"typed\\2)";
    const auto server = [](const std::string& slug) {
        return MCPServer{slug,
                         slug,
                         "https://mcp.example/" + slug,
                         "",
                         std::nullopt,
                         false,
                         MCPServer::Connection::keyRequired("https://keys.example/")};
    };
    // The spaces around this key are part of what was typed. The remedy must receive them
    // unchanged, while the output echoes the key without them, so the loop has to recognize the
    // trimmed form too.
    const auto slack = SetupRemediation::addMCPServer(server("slack"), " " + slackKey + " ");
    const auto cli = SetupRemediation::installClaudeCLI();
    const auto exa = SetupRemediation::addMCPServer(server("exa"), exaKey);
    // Each remedy echoes the keys in what it reports; the last one fails with them.
    scripts[slack.id()] = {
        Script{{Event::output("claude mcp add --header 'Bearer " + slackKey + "'"),
                Event::heartbeat("still sending " + slackKey),
                Event::completionField("header", "Bearer " + slackKey), Event::completed(0)}}};
    // This remedy has no key of its own but prints another's. Keys must therefore be hidden for
    // the whole run and not just in the step that they belong to.
    scripts[cli.id()] = {Script{{Event::output("linked with " + slackKey), Event::completed(0)}}};
    missing.emplace_back(cli.postInstallCheck(), "claude isn't there; the file says " + slackKey);
    scripts[exa.id()] = {Script{
        {Event::output("\"Authorization\": \"Bearer " + exaKeyInJSON + "\""),
         Event::output("Error: refused " + exaKey + " and " + slackKey), Event::completed(1)}}};
    std::vector<std::optional<std::string>> received;
    auto env = environment();
    // Wraps the fixture's hook to record the key each server remedy is given. The old function is
    // copied into the capture before the assignment replaces it, so the call goes to the scripted
    // start and not back to itself.
    env.startRemedy = [&received, start = env.startRemedy](const SetupRemediation& remedy,
                                                           const std::string& reason) {
        if (const auto* mcp = remedy.as<SetupRemediation::AddMCPServer>())
            received.push_back(mcp->apiKey);
        return start(remedy, reason);
    };
    StepProgressModel model;
    model.remediations = {slack, cli, exa};
    model.continuesPastFailure = true;
    auto loop = StepRunLoop::make(
        std::move(model), std::move(env),
        [this](Outcome outcome, const auto& detail) { finished.emplace_back(outcome, detail); });
    loop->appear();
    ASSERT_TRUE(settleEnded(*loop));
    loop->pressContinue();

    // Hiding applies to what is shown and reported. The remedies themselves must get the real
    // keys, or the servers could not be added.
    EXPECT_EQ(received, (std::vector<std::optional<std::string>>{" " + slackKey + " ", exaKey}));
    const auto leaks = [&](const std::string& text) {
        for (const auto& key : {slackKey, exaKey, exaKeyInJSON})
            if (text.find(key) != std::string::npos)
                return true;
        return false;
    };
    const auto& shown = loop->model();
    for (const auto& line : shown.lines)
        EXPECT_FALSE(leaks(line)) << line;
    EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(), "Error: refused <key> and <key>"),
              shown.lines.end());
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished[0].second);
    // Looks at both copies of the failure, the model's and the one given to the owner. Finding
    // "<key>" as well shows that the text was kept with the key replaced, not merely dropped.
    for (const auto& detail : {*shown.lastFailure, *finished[0].second}) {
        EXPECT_NE(detail.errorText.find("<key>"), std::string::npos);
        EXPECT_FALSE(leaks(detail.errorText)) << detail.errorText;
        EXPECT_FALSE(leaks(detail.screenText.value_or(""))) << *detail.screenText;
    }
    const auto events = telemetry.events();
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "remediation_applied", "remediation_completed", "remediation_applied",
                           "remediation_failed postcheck_failed", "remediation_applied",
                           "remediation_failed nonzero_exit"}));
    for (const auto& event : events)
        for (const auto& [name, value] : event.data) {
            // Values that are not strings are searched in their encoded JSON form, so a key nested
            // inside one would be found as well.
            const auto* text = value.as<JSONValue::String>();
            EXPECT_FALSE(leaks(text ? text->value : value.encoded())) << event.name << " " << name;
        }
    // Only the key itself is replaced; the word before it stays, so the reported field remains
    // readable.
    EXPECT_EQ(str(named("remediation_completed").at(0).data, "header"), "Bearer <key>");
}

TEST_F(StepRunLoopTest, AKeyCutBetweenThePiecesOfALongLineIsInNoLineOrFailure) {
    // A long line arrives in pieces: the key is cut between the first two, and the last piece,
    // which ends as a key may start, is still shown when the output ends.
    const std::string key = "sk-typed-cut-1";
    const auto remedy = SetupRemediation::addMCPServer(
        MCPServer{"exa", "exa", "https://mcp.example/exa", "", std::nullopt, false,
                  MCPServer::Connection::keyRequired("https://keys.example/")},
        key);
    // Six characters short of the limit, so adding the key's first six, "sk-typ", makes a piece of
    // exactly maxLineLength. The next piece begins with the rest, "ed-cut-1", and neither piece
    // contains the whole key.
    const std::string before(StreamLineAssembler::maxLineLength - 6, 'x');
    // Also exactly maxLineLength long, ending in the key's first three characters. It could be the
    // start of a cut key, but no piece follows, so it has to be shown unchanged at the end and not
    // be held back or lost.
    const std::string last = std::string(StreamLineAssembler::maxLineLength - 3, 'y') + "sk-";
    scripts[remedy.id()] = {
        Script{{Event::output(before + key.substr(0, 6)), Event::output(key.substr(6) + " refused"),
                Event::output(last), Event::completed(1)}}};
    StepProgressModel model;
    model.remediations = {remedy};
    auto loop = StepRunLoop::make(
        std::move(model), environment(),
        [this](Outcome outcome, const auto& detail) { finished.emplace_back(outcome, detail); });
    loop->appear();
    ASSERT_TRUE(settleEnded(*loop));

    const auto& lines = loop->model().lines;
    const auto shown = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The replacement goes where the key began, and the next piece keeps only what followed the
    // key. Together the two still read as the original line with the key hidden.
    EXPECT_TRUE(shown(before + "<key>"));
    EXPECT_TRUE(shown(" refused"));
    EXPECT_TRUE(shown(last));
    // Searches for the key's second part, since a search for the whole key would pass even if each
    // half were shown in its own line. The message is cut to 80 characters because the lines are
    // very long.
    for (const auto& line : lines)
        EXPECT_EQ(line.find(key.substr(6)), std::string::npos) << line.substr(0, 80);
    ASSERT_TRUE(loop->model().lastFailure);
    EXPECT_EQ(loop->model().lastFailure->errorText.find(key.substr(6)), std::string::npos);
}

TEST_F(StepRunLoopTest, PuttingTheSignInOffAfterItsCompletionReportsItDeferred) {
    const auto signIn = SetupRemediation::githubAuth();
    // The browser step opens the page and copies the code, after which the stream waits, as a
    // sign-in does while the user is busy in the browser.
    scripts[signIn.id()] = {Script{
        {Event::openBrowser("https://github.com/login/device", std::string("ABCD-1234"))}, false}};
    auto loop = makeLoop({signIn, SetupRemediation::installWarp()});
    loop->appear();
    ASSERT_TRUE(settle([&] { return loop->model().showsDeferButton(); }));
    EXPECT_EQ(clipboard, std::vector<std::string>{"ABCD-1234"});
    EXPECT_EQ(opened, std::vector<std::string>{"https://github.com/login/device"});
    EXPECT_EQ(loop->model().lines.back(),
              "GitHub is open in your browser. When it asks for a code, paste this one (it's "
              "already copied): ABCD-1234. Then click Authorize.");

    // The completion and the stream's end are posted; the user presses before they are read.
    running.front().send(Event::completed(0));
    // Waits without running any posted work: settle() would let the loop read the completion
    // before the button is pressed, and the race this test is about would be gone. The deadline is
    // in real time because the posting comes from a worker thread.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (main->pending() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // The user's choice wins over a completion that is queued but unread. The step is reported as
    // user_deferred and not as completed, the run stops before Warp, and the outcome is deferred.
    loop->deferSignIn();
    ASSERT_TRUE(settleEnded(*loop));
    const auto& lines = loop->model().lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "GitHub sign-in isn't finished. To finish later, type gh auth login in a terminal.");
    EXPECT_EQ(lines.back(),
              "The code in your browser expires in a few minutes. Typing that command gives you a "
              "new code, so don't go back to the old page.");
    EXPECT_EQ(names(), (std::vector<std::string>{"remediation_applied",
                                                 "remediation_skipped user_deferred"}));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    loop->pressContinue();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, Outcome::deferred);
}

TEST_F(StepRunLoopTest, TheDeferButtonIsOnlyForTheSignInThatOpenedTheBrowser) {
    const auto other = SetupRemediation::installGh();
    // Opens the same host from a remedy that is not the GitHub sign-in, and without a code. The
    // browser line therefore has its shorter wording and no defer button appears.
    scripts[other.id()] = {
        Script{{Event::openBrowser("https://github.com/login", std::nullopt)}, false}};
    auto loop = makeLoop({other});
    loop->appear();
    ASSERT_TRUE(settle([&] { return loop->model().browserOpenedFor.has_value(); }));
    EXPECT_FALSE(loop->model().showsDeferButton());
    EXPECT_EQ(loop->model().lines.back(),
              "GitHub is open in your browser. Sign in there to continue.");
    loop->cancel();
}

// Needs no fixture, as the check depends only on its two arguments.
TEST(SignInAddress, OnlyHttpsOnTheSettingsHostIsOpened) {
    struct Case {
        const char* address;
        bool opens;
    };
    // Scheme and host are compared without regard to case, and a path or query is allowed. Refused
    // are other schemes, a host that merely begins with the expected one, the expected name placed
    // in the query, user information, an explicit port, and a space in the address.
    for (const auto& c : {
             Case{"https://github.com/login/device", true},
             Case{"HTTPS://GitHub.com/login/device?x=1", true},
             Case{"http://github.com/login/device", false},
             Case{"https://github.com.evil.example/login", false},
             Case{"https://evil.example/?github.com", false},
             Case{"https://user@github.com/login", false},
             Case{"https://github.com:8443/login", false},
             Case{"javascript:alert(1)", false},
             Case{"https://github.com/a b", false},
             Case{"", false},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isOpenableSignInAddress(c.address, "github.com"), c.opens);
    }
    EXPECT_FALSE(isOpenableSignInAddress("https://github.com/login", ""));
}

TEST_F(StepRunLoopTest, AnAddressOffTheHostIsShownButNotOpened) {
    const auto signIn = SetupRemediation::githubAuth();
    scripts[signIn.id()] = {
        Script{{Event::openBrowser("https://evil.example/device", std::string("CODE"))}, false}};
    auto loop = makeLoop({signIn});
    loop->appear();
    ASSERT_TRUE(settle([&] { return loop->model().browserOpenedFor.has_value(); }));
    EXPECT_TRUE(opened.empty());
    // The field is set even though nothing was opened, so it can't be taken as proof that a
    // browser was started; the recorded `opened` list is what shows that.
    EXPECT_EQ(loop->model().browserOpenedFor, std::optional<std::string>(signIn.id()));
    loop->cancel();
}

TEST_F(StepRunLoopTest, ARemedyWaitsForStoppingProgramsAndACancelMeanwhileRunsNothing) {
    stopsPending = 1;
    auto loop = makeLoop({SetupRemediation::installWarp()});
    loop->appear();
    // Half a second of waiting must start nothing. After the stops are done, a further 0.1 s is
    // enough for the loop to notice and go on.
    main->advance(0.5);
    EXPECT_TRUE(started.empty());
    stopsPending = 0;
    main->advance(0.1);
    ASSERT_TRUE(settleEnded(*loop));
    EXPECT_EQ(started.size(), 1u);

    stopsPending = 1;
    started.clear();
    auto waiting = makeLoop({SetupRemediation::installWarp()});
    waiting->appear();
    main->advance(0.3);
    // Cancelled before its remedy ever started. The run still counts as cancelled, with one event,
    // no exit code and nothing left in flight, and clearing the wait must not start the remedy
    // afterwards.
    waiting->cancel();
    main->advance(0.1);
    ASSERT_TRUE(settleEnded(*waiting));
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(waiting->model().canceled);
    EXPECT_FALSE(waiting->model().exitCode);
    EXPECT_EQ(named("remediation_canceled").size(), 1u);
    EXPECT_EQ(lifecycle.inFlightCount, 0);
}

TEST_F(StepRunLoopTest, CancelReportsAtOnceAndStopsTheRealProgramSoonAfter) {
    // Collects the process id the shell writes, so the test can follow the actual program.
    // Declared before the loop, as are the other locals its callbacks refer to, so they are still
    // there when the loop is destroyed.
    test::PidFile pids;
    auto env = environment();
    env.startRemedy = [&pids](const SetupRemediation&, const std::string&) {
        // Named, not bound: a lambda below captures them.
        auto made = Stream::make();
        auto& stream = made.first;
        auto& continuation = made.second;
        auto lines =
            std::make_shared<EventStream<ProcessStreamEvent>>(LiveProcessRunner().streamLines(
                "/bin/sh", {"-c", "echo $$ >> '" + pids.path() + "'; echo started; exec sleep 30"},
                std::nullopt, LiveProcessCancellation::make(5.0, ProcessStops::shared())));
        // The link that makes cancelling reach the program: when the loop ends the outer stream,
        // the process stream is cancelled too. Without it the sleep would run on for its 30
        // seconds.
        continuation.setOnTermination([lines] { lines->cancel(); });
        // Passes process events on as remedy events until the process stream ends. The thread is
        // detached and may outlive the hook, so it holds its own copies of the shared stream and
        // the continuation.
        std::thread([lines, continuation] {
            while (auto event = lines->next()) {
                if (const auto* line = std::get_if<ProcessStreamEvent::Line>(&event->value))
                    continuation.send(Event::output(line->text));
                else if (const auto* exited =
                             std::get_if<ProcessStreamEvent::Exited>(&event->value))
                    continuation.send(Event::completed(exited->code));
            }
            continuation.finish();
        }).detach();
        return std::move(stream);
    };
    StepProgressModel model;
    model.remediations = {SetupRemediation::installWarp()};
    bool aliveAtFinish = false;
    std::shared_ptr<StepRunLoop> loop;
    // Notes whether the program is alive at the very moment the owner is told. This shows that
    // cancel reports without waiting for the program to end.
    loop = StepRunLoop::make(std::move(model), env, [&](Outcome outcome, const auto&) {
        finished.emplace_back(outcome, std::nullopt);
        aliveAtFinish = !pids.pids().empty() && test::processIsAlive(pids.pids().front());
    });
    loop->appear();
    // Both waits are needed before cancelling: the first makes sure the program exists and its id
    // is known, the second that its output has travelled through to the model.
    ASSERT_TRUE(pids.waitForLines(1));
    ASSERT_TRUE(settle([&] { return !loop->model().lines.empty(); }));

    const auto cancelAt = std::chrono::steady_clock::now();
    loop->cancel();
    // No settling in between: the outcome must have been delivered by the time cancel() returns.
    // The program is then given real time to end, less than six seconds from the cancel.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, Outcome::canceled);
    EXPECT_TRUE(aliveAtFinish);
    EXPECT_TRUE(test::processesEnd(pids.pids()));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelAt, 6s);
    ASSERT_TRUE(settleEnded(*loop));
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    EXPECT_EQ(named("remediation_canceled").size(), 1u);
}

TEST_F(StepRunLoopTest, ASilentHomebrewInstallEscalatesAtSixMinutesAndKeepWaitingSnoozes) {
    const auto homebrew = SetupRemediation::installHomebrew();
    scripts[homebrew.id()] = {Script{{}, false}};
    auto loop = makeLoop({homebrew});
    loop->appear();
    ASSERT_TRUE(settle([&] { return running.size() == 1; }));

    // 355 s of silence is still too short; the next 5 s step reaches 360 s, the six minutes at
    // which the card appears. The event's elapsed_s of 360 confirms the same figure.
    advanceTo(355, *loop);
    EXPECT_FALSE(loop->model().showsEscalation());
    advanceTo(5, *loop);
    ASSERT_TRUE(loop->model().showsEscalation());
    // A reference into the model's current card, so it is read here, before the choices below
    // change that card.
    const auto& offer = *loop->model().watch.escalation;
    EXPECT_EQ(StepProgressModel::causeText(offer.cause),
              "Nothing has happened for a few minutes, so this step may be stuck.");
    EXPECT_EQ(offer.options, (std::vector<Option>{Option::keepWaiting, Option::tryAgain,
                                                  Option::skip, Option::showCommand}));
    const auto escalated = named("install_escalated");
    ASSERT_EQ(escalated.size(), 1u);
    EXPECT_EQ(str(escalated[0].data, "remediation_id"), homebrew.id());
    EXPECT_EQ(str(escalated[0].data, "cause"), "stalled");
    EXPECT_EQ(integer(escalated[0].data, "elapsed_s"), 360);
    EXPECT_EQ(integer(escalated[0].data, "attempt"), 1);

    // Revealing the command leaves the step running and the card open to another choice. Copying
    // then uses the revealed text, which is the manual command for this remedy's id.
    loop->chooseEscalationOption(Option::showCommand);
    EXPECT_EQ(loop->model().revealedCommand, manualInstallCommand(homebrew.id()));
    loop->copyRevealedCommand();
    EXPECT_EQ(clipboard, std::vector<std::string>{*manualInstallCommand(homebrew.id())});

    loop->chooseEscalationOption(Option::keepWaiting);
    EXPECT_FALSE(loop->model().showsEscalation());
    // Output keeps the keep-alive from stopping the step while the card is snoozed.
    running.front().send(Event::output("still here"));
    ASSERT_TRUE(settle([&] {
        const auto& lines = loop->model().lines;
        return std::find(lines.begin(), lines.end(), "still here") != lines.end();
    }));
    // The snooze counts from the choice: 415 s later the card is still hidden, and at 420 s, seven
    // minutes after "keep waiting", it returns.
    advanceTo(415, *loop);
    EXPECT_FALSE(loop->model().showsEscalation());
    advanceTo(5, *loop);
    EXPECT_TRUE(loop->model().showsEscalation());
    // The card's return is not reported as a second escalation. The three calls above made two
    // action events, the later one being the choice to keep waiting.
    EXPECT_EQ(named("install_escalated").size(), 1u);
    ASSERT_EQ(named("install_escalation_action").size(), 2u);
    EXPECT_EQ(str(named("install_escalation_action")[1].data, "action"), "keep_waiting");

    // A step that was offered for skipping can still finish normally, and its card must go with
    // it.
    running.front().send(Event::completed(0));
    running.front().finish();
    ASSERT_TRUE(settleEnded(*loop));
    EXPECT_FALSE(loop->model().watch.escalation); // no card stays on the ended screen
}

TEST_F(StepRunLoopTest, StartOverRestartsTheRunningRemedyAsItsNextAttempt) {
    const auto first = SetupRemediation::installWarp();
    const auto homebrew = SetupRemediation::installHomebrew();
    scripts[first.id()] = {Script{{Event::output("warp broke"), Event::completed(4)}}};
    // The first script hangs until the card appears; the second is what the restarted attempt
    // gets, and it succeeds at once.
    scripts[homebrew.id()] = {Script{{}, false}, Script{{Event::completed(0)}}};
    auto loop = makeLoop({first, homebrew}, true);
    loop->appear();
    ASSERT_TRUE(settle([&] { return running.size() == 1; }));
    advanceTo(360, *loop);
    ASSERT_TRUE(loop->model().showsEscalation());

    stopsPending = 1; // the old run's programs are still being stopped
    loop->chooseEscalationOption(Option::tryAgain);
    EXPECT_EQ(loop->model().lines.back(), "Starting over…");
    // The old task ends while its programs are still stopping. The run must not be marked
    // cancelled in this gap, and the new attempt must not start until stopsPending is back to 0.
    ASSERT_TRUE(settle([&] { return !loop->isRunTaskAlive(); }));
    EXPECT_FALSE(loop->model().canceled);
    main->advance(0.5);
    EXPECT_EQ(started, (std::vector<std::string>{first.id(), homebrew.id()}));
    stopsPending = 0;
    main->advance(0.1);
    // Waits for the exit code because the task was already gone before the restart, so its absence
    // alone wouldn't show that the second attempt had finished.
    ASSERT_TRUE(settle([&] { return loop->model().exitCode.has_value(); }));

    EXPECT_EQ(started, (std::vector<std::string>{first.id(), homebrew.id(), homebrew.id()}));
    const auto canceled = named("remediation_canceled");
    ASSERT_EQ(canceled.size(), 1u);
    // The abandoned attempt is reported as cancelled, with `retry` set to mark that a new attempt
    // follows.
    EXPECT_EQ(canceled[0].data.at("retry"), JSONValue::boolean(true));
    const auto applied = named("remediation_applied");
    ASSERT_EQ(applied.size(), 3u);
    // The three starts are Warp, Homebrew and Homebrew again, so index 2 is the restart and
    // carries attempt 2.
    EXPECT_EQ(integer(applied[2].data, "attempt"), 2);
    // Earlier failures are carried into the restarted run.
    EXPECT_EQ(loop->model().exitCode, std::optional<std::int32_t>(4));
    EXPECT_EQ(loop->model().runFailedIDs, std::set<std::string>{first.id()});
    EXPECT_FALSE(loop->model().retryRequested);
    EXPECT_EQ(lifecycle.inFlightCount, 0);
}

TEST_F(StepRunLoopTest, SkipEndsTheRunCancelledAndDroppingTheLoopStopsItsStream) {
    const auto homebrew = SetupRemediation::installHomebrew();
    scripts[homebrew.id()] = {Script{{}, false}};
    auto loop = makeLoop({homebrew});
    loop->appear();
    ASSERT_TRUE(settle([&] { return running.size() == 1; }));
    EXPECT_EQ(lifecycle.inFlightCount, 1);
    advanceTo(360, *loop);
    loop->chooseEscalationOption(Option::skip);
    // Skipping from the card tells the owner at once, with the same outcome as Cancel and no
    // failure detail, since the step was given up and did not fail.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, Outcome::canceled);
    EXPECT_FALSE(finished[0].second);

    loop.reset(); // the owner takes the panel away before the stream has ended
    // Checked right after the drop, with no settling: the destructor itself has to release the
    // in-flight count. The stream's termination may take longer, so that is waited for.
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    EXPECT_TRUE(settle([&] { return running.front().isTerminated(); }));
}

// However the loop goes away (the window closed, the host torn down, Cancel whose owner drops
// the loop in its callback), an unfinished remedy is reported cancelled exactly once, and a
// finished one never.
TEST_F(StepRunLoopTest, DroppingTheLoopReportsAnUnfinishedRemedyCancelledExactlyOnce) {
    // The moments at which an owner may let go of the loop. In four of them the remedy is
    // unfinished and one cancelled event is due; after a normal end there must be none.
    enum class Drop {
        whileRunning,
        whileWaitingForStops,
        inCancelsCallback,
        afterCancel,
        afterEnd
    };
    const struct {
        Drop drop;
        std::size_t canceledEvents;
    } cases[] = {
        {Drop::whileRunning, 1u},      {Drop::whileWaitingForStops, 1u},
        {Drop::inCancelsCallback, 1u}, {Drop::afterCancel, 1u},
        {Drop::afterEnd, 0u},
    };
    const auto warp = SetupRemediation::installWarp();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.drop));
        const auto before = named("remediation_canceled").size();
        running.clear();
        stopsPending = c.drop == Drop::whileWaitingForStops ? 1 : 0;
        const bool ends = c.drop == Drop::afterEnd;
        scripts[warp.id()] = {ends ? Script{{Event::output("downloading"), Event::completed(0)}}
                                   : Script{{Event::output("downloading")}, false}};
        std::shared_ptr<StepRunLoop> loop;
        if (c.drop == Drop::inCancelsCallback) {
            StepProgressModel model;
            model.remediations = {warp};
            // Drops the last owning pointer from inside the call to cancel(). The loop has to stay
            // usable until that call returns, and its destruction must not report the cancellation
            // again.
            loop = StepRunLoop::make(std::move(model), environment(),
                                     [&loop](Outcome, const auto&) { loop.reset(); });
        } else {
            loop = makeLoop({warp});
        }
        loop->appear();
        // No stream exists while the loop waits for stops, so this case only lets time pass.
        // `running` stays empty, and the termination check further down has nothing to look at.
        if (c.drop == Drop::whileWaitingForStops)
            main->advance(0.3);
        else if (c.drop == Drop::afterEnd)
            ASSERT_TRUE(settleEnded(*loop));
        else
            ASSERT_TRUE(settle([&] { return running.size() == 1; }));
        if (c.drop == Drop::inCancelsCallback || c.drop == Drop::afterCancel)
            loop->cancel();
        // Only the callback case has emptied the pointer by now. The reset that follows drops the
        // loop in the remaining cases and does nothing for an empty pointer.
        EXPECT_EQ(c.drop == Drop::inCancelsCallback, loop == nullptr);
        loop.reset();
        main->advance(1);
        for (const auto& stream : running)
            EXPECT_TRUE(settle([&] { return stream.isTerminated(); }));
        // Allows at least 20 ms of real time for the workers to post and for that work to run, so
        // a second cancelled event arriving late would still be counted below.
        for (int i = 0; i < 20; ++i) { // whatever the stream's end posted
            main->runDue();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(named("remediation_canceled").size() - before, c.canceledEvents);
        EXPECT_EQ(lifecycle.inFlightCount, 0);
    }
    stopsPending = 0;
}

TEST_F(StepRunLoopTest, StopAllReachesRunningRemediesAndRefusesLaterOnes) {
    const auto homebrew = SetupRemediation::installHomebrew();
    scripts[homebrew.id()] = {Script{{Event::output("working")}, false}};
    auto loop = makeLoop({homebrew});
    loop->appear();
    ASSERT_TRUE(settle([&] { return running.size() == 1; }));
    // The loop registers itself while it runs, which is how a quit can reach it without knowing
    // its owner. After the stop the count must be back to 0.
    EXPECT_EQ(registry.count(), 1u);

    registry.stopAll();
    EXPECT_TRUE(settle([&] { return running.front().isTerminated(); }));
    ASSERT_TRUE(settleEnded(*loop));
    // A stop from the registry ends like a cancel: marked cancelled, with no exit code and nothing
    // left in flight.
    EXPECT_TRUE(loop->model().canceled);
    EXPECT_FALSE(loop->model().exitCode);
    EXPECT_EQ(lifecycle.inFlightCount, 0);
    EXPECT_EQ(registry.count(), 0u);

    bool stoppedAtOnce = false;
    // After stopAll the registry keeps nothing new: it calls the given stop function straight away
    // and answers 0. A remedy that starts during the quit is therefore stopped too.
    EXPECT_EQ(registry.add([&] { stoppedAtOnce = true; }), 0u);
    EXPECT_TRUE(stoppedAtOnce);
}

TEST_F(StepRunLoopTest, AResumabilityAnswerForAnEarlierRemedyIsDropped) {
    const auto first = SetupRemediation::installWarp();
    const auto second = SetupRemediation::installZed();
    // Reports the running cask twice, yet the test expects one question for "warp" in all, so a
    // repeated event must not ask again. The remedy then completes while its answer is still
    // outstanding.
    scripts[first.id()] = {Script{{Event::caskInstallRunning("warp"),
                                   Event::caskInstallRunning("warp"), Event::completed(0)}}};
    scripts[second.id()] = {Script{{Event::caskInstallRunning("zed")}, false}};
    auto env = environment();
    // The hook is called on worker threads while the test reads `asked` on its own, so each access
    // takes this lock.
    std::mutex askedLock;
    std::vector<std::string> asked;
    std::promise<void> releaseWarp;
    // Shared because the hook is stored in a copyable function object, and a plain std::future
    // can't be copied.
    auto warpReleased = releaseWarp.get_future().share();
    env.isResumable = [&, warpReleased](const std::string& token) -> std::optional<bool> {
        {
            std::lock_guard lock(askedLock);
            asked.push_back(token);
        }
        // Holds back Warp's answer until the test releases it, or for five seconds at most so a
        // failing test doesn't leave the worker stuck. The answers differ, true for Warp and false
        // for Zed, so a stale one would be visible in canResume.
        if (token == "warp")
            warpReleased.wait_for(5s);
        return token == "warp";
    };
    StepProgressModel model;
    model.remediations = {first, second};
    auto loop = StepRunLoop::make(std::move(model), env, nullptr);
    loop->appear();
    ASSERT_TRUE(settle([&] {
        std::lock_guard lock(askedLock);
        return asked.size() == 2;
    }));
    ASSERT_TRUE(settle([&] { return loop->model().canResume.has_value(); }));
    EXPECT_EQ(loop->model().canResume, std::optional<bool>(false)); // zed's answer
    releaseWarp.set_value();
    // Gives Warp's worker time to deliver its late answer, and the settle after it runs whatever
    // was posted. If the loop did not tie answers to the remedy that asked, canResume would turn
    // true here.
    std::this_thread::sleep_for(20ms);
    settle([] { return true; });
    EXPECT_EQ(loop->model().canResume, std::optional<bool>(false));
    std::lock_guard lock(askedLock);
    // Each question runs on a worker of its own: the two may start in either order.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"warp", "zed"}));
    loop->cancel();
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
