// Stopping real programs and their descendants.

#include "services/CancellableProcess.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include "fakes/ManualClock.h"
#include "fakes/ProcessTestHelpers.h"

#include "services/ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(ProcessStop, InterruptsDescendantsOutsideTheProgramsGroupChildrenFirstThenTheGroup) {
    test::SignalRecorder recorder;
    test::PidFile pids;
    // The script (its own group) starts a child in its group and a child in a new session,
    // which starts a grandchild there. Each records the signals it receives.
    auto env = currentEnvironment();
    env["SAME"] = recorder.perlProgram("same-group") + " sleep 30;";
    env["NEWG"] = recorder.perlProgram("new-group") + " sleep 30;";
    env["GRAND"] = recorder.perlProgram("grandchild") + " sleep 30;";
    env["PIDS"] = pids.path();
    env["REC"] = recorder.path();
    const std::string script = R"SH(
/usr/bin/perl -e "$SAME" & echo "same $!" >> "$PIDS"
setsid /bin/sh -c '/usr/bin/perl -e "$GRAND" & echo "grand $!" >> "$PIDS"; exec /usr/bin/perl -e "$NEWG"' &
echo "newg $!" >> "$PIDS"
trap 'exit 130' INT
n=0; while [ "$(grep -c ready "$REC")" -lt 3 ] && [ $n -lt 3000 ]; do n=$((n + 1)); sleep 0.01; done
echo ready
wait
)SH";

    LiveProcessRunner runner;
    CancellableProcess step;
    std::vector<int32_t> sent;
    auto tree = std::make_shared<ProcessTreeFollower>(std::make_shared<SystemProcessTable>());
    auto handle = LiveProcessCancellation::make(
        5.0, ProcessStops::shared(),
        [&](int32_t pid, int sig) {
            tree->signal(pid, sig, [&](int32_t p, int s) {
                sent.push_back(p);
                ::kill(p, s);
            });
        },
        Clock::system(), [tree](int32_t pid) { return tree->runs(pid); });
    step.attach(handle);
    auto stream = runner.streamLines("/bin/sh", {"-c", script}, env, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));

    step.cancel();
    EXPECT_TRUE(recorder.waitForLines(6));
    const auto events = test::drain(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ProcessStreamEvent::exited(130));

    // The new group's child, then its child, one by one; the script's own group as a whole.
    EXPECT_EQ(sent, (std::vector<int32_t>{pids.pidOf("newg"), pids.pidOf("grand")}));
    auto signalled = recorder.signalLines();
    std::sort(signalled.begin(), signalled.end());
    EXPECT_EQ(signalled,
              (std::vector<std::string>{"grandchild INT", "new-group INT", "same-group INT"}));
    EXPECT_TRUE(test::processesEnd(pids.pids()));
}

// The zombies among the children of `parent`.
int zombieChildrenOf(int parent) {
    int zombies = 0;
    for (const auto& entry : SystemProcessTable().readProcessTable())
        zombies += entry.parentPid == parent && entry.zombie;
    return zombies;
}

// A child of this process that other code started and has not waited for yet.
class ChildOfOtherCode {
public:
    enum Place { thisGroup, groupOfItsOwn, sessionOfItsOwn };
    // The child takes its place, tells so, and ends with `status` once `end` is called.
    ChildOfOtherCode(Place place, int status) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            if (place == groupOfItsOwn)
                ::setpgid(0, 0);
            if (place == sessionOfItsOwn)
                ::setsid();
            char b = 1;
            [[maybe_unused]] auto n = ::write(ready[1], &b, 1);
            n = ::read(go[0], &b, 1); // until `end`, or this process's end
            ::_exit(status);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char b = 0;
        [[maybe_unused]] auto n = ::read(ready[0], &b, 1);
        ::close(ready[0]);
        go_ = go[1];
    }
    ~ChildOfOtherCode() {
        end();
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    void end() {
        if (go_ >= 0)
            ::close(go_);
        go_ = -1;
    }
    // Waits until the child has ended, without reaping it.
    bool ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0;
    }
    // Reaps it: its exit status, or -1 when it was no longer this process's to reap.
    int reap() {
        int status = 0;
        const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int go_ = -1;
};

TEST(ProcessStop, OrphansOfAFastChainAreReapedPromptlyBesideAnEndedChildOfOtherCode) {
    // A child of other code, ended and not yet waited for, sits first among the children.
    ChildOfOtherCode other(ChildOfOtherCode::thisGroup, 7);
    other.end();
    ASSERT_TRUE(other.ended());

    // The program tells its reaper's id (its parent), then becomes a chain that forks every
    // millisecond, each parent ending at once: 1500 forks at most, 8 s at most, telling every
    // hundredth.
    LiveProcessRunner runner;
    auto handle = LiveProcessCancellation::make();
    auto stream = runner.streamLines(
        "/bin/sh",
        {"-c", "echo \"reaper $PPID\"; exec /usr/bin/perl -e '$| = 1; for my $n (1..1500) { "
               "last if time - $^T > 8; my $p = fork; exit 0 if $p; exit 1 unless defined $p; "
               "print \"forked $n\\n\" unless $n % 100; select(undef, undef, undef, 0.001) }'"},
        std::nullopt, handle);
    const auto first = stream.next();
    ASSERT_TRUE(first && first->as<ProcessStreamEvent::Line>());
    const int reaper = std::stoi(first->as<ProcessStreamEvent::Line>()->text.substr(7));
    ASSERT_GT(reaper, 1);
    EXPECT_NE(reaper, ::getpid()) << "the program runs under a reaper of its own";

    // The ended members of the chain wait for the reaper; a reaper that left them behind the
    // other child would hold one a fork. Looked at from here, not at the chain's lines, whose
    // stream may end a second after the program's first fork, before a loaded machine forks much.
    int most = 0, looks = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        most = std::max(most, zombieChildrenOf(reaper));
        ++looks;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    handle->cancel();
    while (stream.next()) {
    }
    EXPECT_GE(looks, 2);
    EXPECT_LT(most, 300) << "ended orphans are reaped within about a second (the chain forks "
                            "about 1000 times a second)";
    EXPECT_EQ(other.reap(), 7) << "the other code's child was left to it";
}

TEST(ProcessStop, AChildThatOtherCodeStartsKeepsItsStatusWhereverItStands) {
    struct Case {
        const char* name;
        ChildOfOtherCode::Place place;
    } cases[] = {
        {"in this process's group", ChildOfOtherCode::thisGroup},
        {"in a group of its own", ChildOfOtherCode::groupOfItsOwn},
        {"in a session of its own", ChildOfOtherCode::sessionOfItsOwn},
    };
    LiveProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOfOtherCode other(c.place, 5);
        other.end();
        ASSERT_TRUE(other.ended());
        // Programs leave orphans that end, and one is stopped.
        test::PidFile pids;
        runner.run("/bin/sh", {"-c", "setsid /bin/sh -c 'echo \"orphan $$\" >> " + pids.path() +
                                         "; exec sleep 0.1' >/dev/null 2>&1 & exit 0"});
        ASSERT_TRUE(pids.waitForLines(1));
        EXPECT_TRUE(test::processesEnd(pids.pids()));
        auto handle = LiveProcessCancellation::make();
        auto stream =
            runner.streamLines("/bin/sh", {"-c", "echo up; sleep 30"}, std::nullopt, handle);
        ASSERT_EQ(stream.next(), ProcessStreamEvent::line("up"));
        handle->cancel();
        test::drain(stream);
        EXPECT_EQ(other.reap(), 5);
    }
}

TEST(ProcessStop, ACancelAfterTheProgramEndedStopsTheDaemonItLeft) {
    // The program double-forks a daemon in a session of its own and ends at once.
    test::PidFile pids;
    LiveProcessRunner runner;
    auto handle = LiveProcessCancellation::make();
    auto stream = runner.streamLines(
        "/usr/bin/perl",
        {"-MPOSIX", "-e",
         "fork and exit; POSIX::setsid(); fork and exit; close STDOUT; close STDERR; "
         "open(my $f, '>>', $ARGV[0]) or exit 1; print $f \"daemon $$\\n\"; close $f; sleep 60",
         pids.path()},
        std::nullopt, handle);
    EXPECT_EQ(test::drain(stream), std::vector{ProcessStreamEvent::exited(0)});
    ASSERT_TRUE(pids.waitForLines(1));
    handle->cancel();
    EXPECT_TRUE(test::processesEnd({pids.pidOf("daemon")}));
}

TEST(ProcessStop, ACancelLeavesNoProcessOfAStubbornTreeBehind) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner;
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    test::PidFile pids;
    auto stream = runner.streamLines("/bin/bash", {"-c", test::stubbornTreeScript(pids)},
                                     std::nullopt, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("ready"));
    ASSERT_TRUE(pids.waitForLines(4)); // the children have set their signals

    // The stop polls the tree until SIGKILL: each step waits for its next poll, however long a
    // look at the process table takes on a loaded machine.
    const auto pollRoom = std::chrono::seconds(30);
    handle->cancel();
    EXPECT_NEAR(clock->advanceInSteps(6.9, 0.1, pollRoom), 6.9, 1e-6);
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("stubborn")))
        << "SIGKILL comes 2.0 s after SIGTERM";
    EXPECT_TRUE(test::processIsAlive(pids.pidOf("fg")));
    EXPECT_NEAR(clock->advanceInSteps(0.1, 0.1, pollRoom), 0.1, 1e-6);
    EXPECT_TRUE(test::processesEnd(pids.pids()));
    EXPECT_FALSE(test::drain(stream).empty());
    EXPECT_TRUE(test::finishStops(*clock));
}

TEST(ProcessStop, AStubbornTreeIsStoppedWhereTheSessionsLeaderIsOutOfSight) {
    // In a container the session's leader is often outside the pid namespace, and the session of
    // every process reads as 0. The test above runs again in a pid namespace of its own, under a
    // shell as its first process, so that its session leader is out of its sight.
    LiveProcessRunner runner;
    std::vector<std::string> unshare;
    for (const auto& options :
         {std::vector<std::string>{"--pid", "--fork", "--mount-proc"},
          std::vector<std::string>{"--user", "--map-root-user", "--pid", "--fork", "--mount-proc"}}) {
        auto probe = options;
        probe.push_back("/bin/true");
        const auto result = runner.runWithTimeLimit("/usr/bin/unshare", probe, std::nullopt, Seconds(30));
        if (result && result->exitCode == 0) {
            unshare = options;
            break;
        }
    }
    if (unshare.empty())
        GTEST_SKIP() << "this machine gives no pid namespace";

    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    auto env = currentEnvironment();
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE",
                             "GTEST_OUTPUT", "GTEST_FILTER", "GTEST_REPEAT"})
        env.erase(name);
    auto arguments = unshare;
    arguments.insert(arguments.end(),
                     {"/bin/sh", "-c", "\"$@\"", "sh", self,
                      "--gtest_filter=ProcessStop.ACancelLeavesNoProcessOfAStubbornTreeBehind"});
    // The namespace's processes end with its first one.
    const auto result = runner.runWithTimeLimit("/usr/bin/unshare", arguments, env, Seconds(120));
    ASSERT_TRUE(result) << "the run in the namespace passed its limit";
    EXPECT_EQ(result->exitCode, 0) << result->standardOutput << result->standardError;
    EXPECT_NE(result->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos)
        << result->standardOutput;
}

TEST(ProcessStop, AProgramIgnoringTheInterruptGetsTheTerminationSignalFiveSecondsLater) {
    auto clock = std::make_shared<test::ManualClock>();
    LiveProcessRunner runner; // real clock for the output; the stop waits use the virtual one
    auto handle = LiveProcessCancellation::make(5.0, ProcessStops::shared(), nullptr, clock);
    test::SignalRecorder recorder;
    auto stream =
        runner.streamLines("/usr/bin/perl",
                           {"-e", recorder.perlProgram("stubborn", true) +
                                      " print \"up\\n\"; STDOUT->flush(); sleep 1 while 1;"},
                           std::nullopt, handle);
    ASSERT_EQ(stream.next(), ProcessStreamEvent::line("up"));
    handle->cancel();
    ASSERT_TRUE(recorder.waitForLines(2));
    EXPECT_NEAR(clock->advanceInSteps(4.9, 0.1), 4.9, 1e-6);
    EXPECT_EQ(recorder.signalLines(), std::vector<std::string>{"stubborn INT"});
    clock->advanceInSteps(0.1, 0.1);
    EXPECT_EQ(test::drain(stream).back(), ProcessStreamEvent::exited(143));
    EXPECT_EQ(recorder.signalLines(), (std::vector<std::string>{"stubborn INT", "stubborn TERM"}));
    EXPECT_TRUE(test::finishStops(*clock));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
