/*
 * Checks how the runner reacts when another brew holds a lock, and how it runs one cask command.
 * brewLockFilePath turns brew's error text into a lock path; waitForBrewLock polls that lock every
 * 3 s, calls the given rerun once nobody seems to hold it, and gives up after 300 s. LockWait runs
 * such a wait on a second thread while the test moves the rig's clock: begin() first, then
 * finish(), then lines(). The cask tests call runCaskCommand and rerunCaskInstall directly and
 * look at the returned result, the events and the recorded calls.
 */
#include "homebrew/BrewRunner.h"

#include "fakes/StreamReading.h"
#include "homebrew/BrewRunnerRig.h"
#include "support/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::BrewRunnerRig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using BrewRun = test::ScriptedBrew::Run;
using Event = BrewRunner::Event;

constexpr const char* kBusy = "Homebrew is busy finishing another task. Waiting for it to finish…";
constexpr const char* kGaveUp =
    "Homebrew was still busy after 5 minutes. Wait a few minutes, then try again.";
constexpr const char* kCaskLock = "/opt/homebrew/var/homebrew/locks/iterm2.cask.lock";

// What `brew` printed, as the runner records it.
BrewCommandResult resultOf(std::int32_t status, const std::vector<std::string>& lines) {
    std::string output;
    for (const auto& line : lines)
        output += line + "\n";
    // The lowercased text comes before the original. Status 1 with the line "Error: X" becomes 1,
    // "error: x\n", "Error: X\n".
    return {status, lowercased(output), output};
}

// Two lines, not three: the first two literals join into one. With brew at /opt/homebrew/bin/brew
// they lead to kCaskLock.
const std::vector<std::string> kCaskLocked{
    "Error: A `brew install --cask iterm2` process has already locked "
    "/opt/homebrew/Caskroom/iterm2.",
    "Please wait for it to finish or terminate it to continue."};

using test::outputLines;

double secondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

// One lock wait on its own thread, its rerun counted and answered by `rerunResult`.
struct LockWait {
    LockWait(BrewRunnerRig& rig, BrewCommandResult previous)
        : rig(rig), previous(std::move(previous)) {}

    // Must stay declared before `start`, which reads the rig's clock during construction.
    BrewRunnerRig& rig;
    BrewCommandResult previous;
    // Set it before begin(), because the running wait calls it. By default the rerun succeeds.
    std::function<BrewCommandResult()> rerunResult = [] { return resultOf(0, {"done"}); };

    CancellableProcess step;
    std::atomic<int> reruns = 0;
    // A plain vector filled while the wait runs, so read it only after finish() has returned.
    std::vector<Clock::TimePoint> rerunTimes;
    Clock::TimePoint start = rig.clock->now();
    // A placeholder until begin() puts the real stream here.
    BrewRunner::Stream stream = BrewRunner::Stream::make().first;
    // Declared last so that it is destroyed first: a future from std::async blocks in its
    // destructor until the task ends, and the task still uses the members above.
    std::future<BrewCommandResult> result;

    void begin() {
        auto [events, continuation] = BrewRunner::Stream::make();
        stream = std::move(events);
        // The init-capture copies `continuation` because a C++17 lambda cannot capture a
        // structured binding by its plain name. The task also works through `this`, so the
        // LockWait must stay in place while it runs.
        result = std::async(
            std::launch::async, [this, continuation = continuation, runner = rig.runner()] {
                auto last = runner.waitForBrewLock(previous, step, continuation, [&] {
                    rerunTimes.push_back(rig.clock->now());
                    ++reruns;
                    return rerunResult();
                });
                // Ends the stream, so that lines() has an end to read to.
                continuation.finish();
                return last;
            });
    }
    // Advances the clock a poll at a time until the wait returns.
    BrewCommandResult finish() {
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            // Waits at most 50 ms of real time for a sleeper, then checks the future again, so a
            // wait that returns without another sleep still ends the loop. Moving the clock only
            // while someone sleeps keeps the polls at exact multiples of 3 s, which the tests
            // compare.
            if (rig.clock->waitForSleepers(1, std::chrono::milliseconds(50)))
                rig.clock->advance(3.0);
        }
        // get() empties the future, so finish() may be called once for each begin().
        return result.get();
    }
    std::vector<std::string> lines() { return outputLines(test::readAll(stream)); }
};

// The folder follows from brew's own path: /usr/local/bin/brew gives
// /usr/local/var/homebrew/locks. A cask's name gets `.cask.lock`, while `vendor-install ruby`
// becomes vendor-install-ruby with no suffix. A name such as ../../../etc/passwd gives no path,
// since joined to the folder it would point outside it.
TEST(BrewLockFilePathTest, NamesTheLockToWatch) {
    struct Case {
        const char* name;
        std::vector<std::string> output;
        const char* brew;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a cask's lock", kCaskLocked, "/opt/homebrew/bin/brew", kCaskLock},
        {"a command's lock on Intel",
         {"Error: Another `brew vendor-install ruby` process is already running."},
         "/usr/local/bin/brew",
         "/usr/local/var/homebrew/locks/vendor-install-ruby"},
        {"only a mention of the portable Ruby",
         {"Error: Another active Homebrew vendor-install ruby process is already running.",
          "Please wait for it to finish or terminate it to continue."},
         "/opt/homebrew/bin/brew",
         "/opt/homebrew/var/homebrew/locks/vendor-install-ruby"},
        {"a name that would leave the locks folder",
         {"Error: Another `brew ../../../etc/passwd` process is already running."},
         "/opt/homebrew/bin/brew",
         std::nullopt},
        {"no lock named", {"Error: Download failed"}, "/opt/homebrew/bin/brew", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brewLockFilePath(resultOf(1, c.output), c.brew), c.expected);
    }
}

// The wait runs on the test's own thread and nobody moves the clock, so it must return without
// sleeping. Lock words count only after a failure: kCaskLocked with status 0 comes back unchanged
// and starts no rerun.
TEST(BrewLockWaitTest, WithoutContentionReturnsAtOnce) {
    struct Case {
        const char* name;
        BrewCommandResult previous;
    };
    const Case cases[] = {
        {"a download error", resultOf(1, {"curl: (56) Recv failure: Connection reset by peer"})},
        {"lock words in a success", resultOf(0, kCaskLocked)},
        {"brew did not start", BrewCommandResult{-1, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        auto [stream, events] = BrewRunner::Stream::make();
        CancellableProcess step;
        int reruns = 0;
        const auto result = rig.runner().waitForBrewLock(c.previous, step, events, [&] {
            ++reruns;
            return resultOf(0, {});
        });
        events.finish();
        EXPECT_EQ(result, c.previous);
        EXPECT_EQ(reruns, 0);
        EXPECT_THAT(test::readAll(stream), IsEmpty());
        EXPECT_THAT(rig.programs->calls(), IsEmpty());
    }
}

TEST(BrewLockWaitTest, AHeldLockIsWatchedEveryThreeSecondsForFiveMinutes) {
    BrewRunnerRig rig;
    // Needed for lsof to be asked at all: with no such file the runner takes the lock as free.
    rig.files->addFile(kCaskLock);
    rig.programs->onLsof([](const std::string&) { return ProcessResult{0, "4242\n", ""}; });
    LockWait wait{rig, resultOf(1, kCaskLocked)};
    wait.begin();
    const auto result = wait.finish();

    EXPECT_EQ(result, wait.previous) << "the failure goes back to the caller";
    EXPECT_EQ(wait.reruns, 0);
    EXPECT_THAT(wait.lines(), ElementsAre("", kBusy, kGaveUp));
    const auto looks = rig.programs->callsOf("/usr/sbin/lsof");
    ASSERT_EQ(looks.size(), 100u);
    // The first look comes after one poll, not at once: look 0 falls at 3 s and look 99 at 300 s,
    // which makes 100.
    for (std::size_t i = 0; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].commandLine, std::string("/usr/sbin/lsof -t ") + kCaskLock);
        EXPECT_DOUBLE_EQ(secondsBetween(wait.start, looks[i].at), 3.0 * double(i + 1));
    }
}

// A missing lock file counts as a free lock, yet the rerun still waits for one poll, so a brew
// that has just failed is not started again immediately.
TEST(BrewLockWaitTest, AnAbsentLockFileIsRetriedAfterOnePollWithoutLsof) {
    BrewRunnerRig rig;
    LockWait wait{rig, resultOf(1, kCaskLocked)};
    wait.begin();
    const auto result = wait.finish();

    EXPECT_EQ(result, resultOf(0, {"done"}));
    ASSERT_EQ(wait.reruns, 1);
    EXPECT_DOUBLE_EQ(secondsBetween(wait.start, wait.rerunTimes[0]), 3.0);
    EXPECT_THAT(rig.programs->callsOf("/usr/sbin/lsof"), IsEmpty());
    EXPECT_THAT(wait.lines(), ElementsAre("", kBusy));
}

// Three answers count as "no holder": a failed status without text, a success with only white
// space, and an lsof that cannot start. One look is then enough for the rerun, so a missing tool
// does not cost the full five minutes.
TEST(BrewLockWaitTest, ALockNobodyHoldsIsRetried) {
    struct Case {
        const char* name;
        std::optional<ProcessResult> lsof; // absent: lsof cannot start
    };
    const Case cases[] = {
        {"lsof finds no holder", ProcessResult{1, "", ""}},
        {"lsof prints only white space", ProcessResult{0, " \n\t\n", ""}},
        {"lsof missing", std::nullopt},
    };
    const auto ruby = "/opt/homebrew/var/homebrew/locks/vendor-install-ruby";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrewRunnerRig rig;
        rig.files->addFile(ruby);
        rig.programs->onLsof([&](const std::string&) { return c.lsof; });
        LockWait wait{rig, resultOf(1, {"Error: Another active Homebrew vendor-install ruby "
                                        "process is already running.",
                                        "Please wait for it to finish or terminate it to "
                                        "continue."})};
        wait.begin();
        wait.finish();
        EXPECT_EQ(wait.reruns, 1);
        const auto looks = rig.programs->callsOf("/usr/sbin/lsof");
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_EQ(looks[0].commandLine, std::string("/usr/sbin/lsof -t ") + ruby);
    }
}

// With no lock file, a rerun follows each poll, and here each one reports the lock again. The 300
// s count from the start of the wait, not from the latest rerun: reruns at 3, 6 and so on up to
// 297 s make 99, and at 300 s the wait gives up. kBusy is sent once, not once per rerun.
TEST(BrewLockWaitTest, RerunsThatStayLockedKeepTheFirstDeadline) {
    BrewRunnerRig rig;
    LockWait wait{rig, resultOf(1, kCaskLocked)};
    wait.rerunResult = [] { return resultOf(1, kCaskLocked); };
    wait.begin();
    const auto result = wait.finish();

    EXPECT_EQ(result, resultOf(1, kCaskLocked));
    EXPECT_EQ(wait.reruns, 99) << "one rerun per poll until 300 s after the wait began";
    EXPECT_DOUBLE_EQ(secondsBetween(wait.start, wait.rerunTimes.back()), 297.0);
    EXPECT_THAT(wait.lines(), ElementsAre("", kBusy, kGaveUp));
}

TEST(BrewLockWaitTest, ACancelledStepEndsTheWaitWithoutTheSentence) {
    BrewRunnerRig rig;
    rig.files->addFile(kCaskLock);
    rig.programs->onLsof([](const std::string&) { return ProcessResult{0, "4242\n", ""}; });
    LockWait wait{rig, resultOf(1, kCaskLocked)};
    wait.begin();
    ASSERT_TRUE(rig.clock->waitForSleepers(1));
    rig.clock->advance(3.0);
    // Waiting for a sleeper again means the first lsof look is over and the second sleep has begun
    // when the cancel comes, hence exactly one look below.
    ASSERT_TRUE(rig.clock->waitForSleepers(1));
    wait.step.cancel();
    const auto result = wait.finish();

    EXPECT_EQ(result, wait.previous);
    EXPECT_EQ(wait.reruns, 0);
    EXPECT_EQ(rig.programs->callsOf("/usr/sbin/lsof").size(), 1u);
    EXPECT_THAT(wait.lines(), ElementsAre("", kBusy));
}

// ---- one cask command -----------------------------------------------------------------------

TEST(BrewCaskCommandTest, RunsTheVerbForTheCaskWithTheSessionsEnvironment) {
    BrewRunnerRig rig;
    rig.programs->on(
        rig.command("install --cask --force iterm2"),
        {{{"==> Downloading iTerm2", "Warning: It seems there is already an App"}, 1}});
    auto [stream, events] = BrewRunner::Stream::make();
    CancellableProcess step;
    const Environment session{{"PATH", "/tmp/bkw-priv-1:/usr/bin"},
                              {"SUDO_ASKPASS", "/tmp/bkw-priv-1/askpass.sh"}};
    // `true` adds --force. Brew's lines go out as events and also come back in the result; status
    // 1 is returned as it is, without a second run.
    const auto result =
        rig.runner().runCaskCommand("install", "iterm2", session, true, step, events);
    events.finish();

    EXPECT_EQ(result,
              resultOf(1, {"==> Downloading iTerm2", "Warning: It seems there is already an App"}));
    EXPECT_THAT(outputLines(test::readAll(stream)),
                ElementsAre("==> Downloading iTerm2", "Warning: It seems there is already an App"));
    const auto calls = rig.programs->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].environment);
    EXPECT_EQ(calls[0].environment->at("PATH"), "/tmp/bkw-priv-1:/usr/bin");
    EXPECT_EQ(calls[0].environment->at("SUDO_ASKPASS"), "/tmp/bkw-priv-1/askpass.sh");
}

// rerunCaskInstall takes no force argument, and the rig knows only the command without --force.
TEST(BrewCaskCommandTest, ALockRetryNeverForces) {
    BrewRunnerRig rig;
    rig.programs->on(rig.command("install --cask iterm2"), {{{}, 0}});
    auto [stream, events] = BrewRunner::Stream::make();
    CancellableProcess step;
    const auto result = rig.runner().rerunCaskInstall("iterm2", {}, step, events);
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(rig.programs->calls().size(), 1u);
    EXPECT_EQ(rig.programs->calls()[0].commandLine, rig.command("install --cask iterm2"));
}

// The explanation goes to the stream but not into the result. Its empty texts hold no lock words,
// so waitForBrewLock hands such a result straight back.
TEST(BrewCaskCommandTest, ABrewThatCannotStartGivesMinusOneAndEmptyTexts) {
    BrewRunnerRig rig;
    auto [stream, events] = BrewRunner::Stream::make();
    CancellableProcess step;
    const auto result = rig.runner().runCaskCommand("install", "iterm2", {}, false, step, events);
    events.finish();
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(result, (BrewCommandResult{-1, "", ""}));
    const auto lines = outputLines(test::readAll(stream));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("Homebrew couldn't start: "));
}

TEST(BrewCaskCommandTest, ACancelledStepStartsNothing) {
    BrewRunnerRig rig;
    // Scripted all the same, so the empty call list is due to the cancelled step and not to an
    // unknown command.
    rig.programs->on(rig.command("install --cask iterm2"), {{{}, 0}});
    auto [stream, events] = BrewRunner::Stream::make();
    CancellableProcess step;
    step.cancel();
    rig.runner().runCaskCommand("install", "iterm2", {}, false, step, events);
    EXPECT_THAT(rig.programs->calls(), IsEmpty());
}

TEST(BrewCaskCommandTest, KeepsTheEndOfALongOutputAndPassesOnEveryLine) {
    BrewRunnerRig rig;
    std::vector<std::string> lines;
    // With its number and newline a line takes 1025 to 1028 bytes, so 3000 of them make about 3
    // MB.
    const std::string filler(1023, 'x');
    for (int i = 0; i < 3000; ++i)
        lines.push_back(std::to_string(i) + filler);
    lines.push_back("Error: Download failed");
    rig.programs->on(rig.command("install --cask iterm2"), {{lines, 1}});
    auto [stream, events] = BrewRunner::Stream::make();
    CancellableProcess step;
    const auto result = rig.runner().runCaskCommand("install", "iterm2", {}, false, step, events);
    events.finish();

    // The limit concerns the kept text alone: all 3001 lines still reach the stream.
    EXPECT_EQ(outputLines(test::readAll(stream)).size(), lines.size());
    // Both texts must keep between one and two limits' worth of output and still contain the last
    // line, where brew states the error. The search text leaves out the D, whose case differs
    // between the two.
    for (const auto* text : {&result.output, &result.lowercasedOutput}) {
        EXPECT_LE(text->size(), 2 * BrewRunner::commandOutputLimit);
        EXPECT_GE(text->size(), BrewRunner::commandOutputLimit);
        EXPECT_THAT(*text, HasSubstr("ownload failed\n"));
        // The numbered lines start with a digit, so an x in front would mean a cut inside the
        // filler.
        EXPECT_TRUE(text->front() >= '0' && text->front() <= '9') << "cut at a line's start";
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
