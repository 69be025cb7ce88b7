// RunLifecycle::isLiveCopy against real processes: a second process of this test program is a
// live copy; a process of another program, an ended one and a gone one are not.

#include "flow/RunLifecycle.h"

#include "fakes/ManualClock.h"
#include "fakes/RecordingKeyValueStore.h"

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace qrvn {
namespace QRVN_UNITY_ID {

// A child process, killed and reaped when the test lets go of it.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            reap();
        }
    }
    pid_t pid() const { return pid_; }
    void killWithoutReaping() { kill(pid_, SIGKILL); }
    // Waits for the child to end (it was killed, so briefly) and releases its id, which is
    // never signalled again.
    void reap() {
        if (pid_ > 0 && !reaped_)
            waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    // Waits, real time and briefly, until the killed child is a zombie.
    bool waitUntilEnded() {
        for (int i = 0; i < 200; ++i) {
            siginfo_t info{};
            if (waitid(P_PID, pid_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_)
                return true;
            usleep(10'000);
        }
        return false;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

// A second process of this very program: a fork that only waits, for at most 10 s.
pid_t forkCopyOfThisProgram() {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        for (;;)
            pause();
    }
    return pid;
}

pid_t spawnSleep() {
    pid_t pid = -1;
    char sleepName[] = "sleep";
    char seconds[] = "10";
    char* argv[] = {sleepName, seconds, nullptr};
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

TEST(LiveCopy, ASecondProcessOfThisProgramIsALiveCopyUntilItEnds) {
    Child copy(forkCopyOfThisProgram());
    ASSERT_GT(copy.pid(), 0);
    EXPECT_TRUE(RunLifecycle::isLiveCopy(copy.pid()));

    copy.killWithoutReaping();
    ASSERT_TRUE(copy.waitUntilEnded());
    EXPECT_FALSE(RunLifecycle::isLiveCopy(copy.pid())) << "an ended process not yet reaped";
    copy.reap();
    EXPECT_FALSE(RunLifecycle::isLiveCopy(copy.pid())) << "a process that is gone";
}

TEST(LiveCopy, AProcessOfAnotherProgramIsNoCopy) {
    Child sleeper(spawnSleep());
    ASSERT_GT(sleeper.pid(), 0);
    EXPECT_FALSE(RunLifecycle::isLiveCopy(sleeper.pid()));
}

TEST(LiveCopy, IdsThatNameNoSingleProcessAreNoCopy) {
    EXPECT_TRUE(RunLifecycle::isLiveCopy(getpid())); // this program, of course
    EXPECT_FALSE(RunLifecycle::isLiveCopy(0));
    EXPECT_FALSE(RunLifecycle::isLiveCopy(-1));
    EXPECT_FALSE(RunLifecycle::isLiveCopy(-getpid()));
}

// The marker of a run whose process is a live copy is taken over quietly; that of a run whose
// id now belongs to another program is reported.
TEST(LiveCopy, BeginRunTrustsOnlyAMarkerOfALiveCopy) {
    struct NoteUnclean final : RunLifecycleEvents {
        std::vector<std::string> reported;
        void previousRunUnclean(const std::string& id) override { reported.push_back(id); }
        void appQuit(const std::string&, std::int64_t) override {}
        void windowClosed(const std::string&, std::int64_t) override {}
        void appLaunched() override {}
    };
    Child copy(forkCopyOfThisProgram());
    Child sleeper(spawnSleep());
    ASSERT_GT(copy.pid(), 0);
    ASSERT_GT(sleeper.pid(), 0);

    for (const auto& [owner, reported] : {std::pair{copy.pid(), false}, {sleeper.pid(), true}}) {
        auto store = std::make_shared<test::RecordingKeyValueStore>();
        auto events = std::make_shared<NoteUnclean>();
        RunLifecycle lifecycle(store, events, std::make_shared<test::ManualClock>());
        store->seed("qrvn_run_in_progress", std::string("old-run"));
        store->seed("qrvn_run_in_progress_pid", std::to_string(owner));
        lifecycle.beginRun(
            "new-run", [] { return std::string("welcome"); }, getpid());
        EXPECT_EQ(events->reported.size(), reported ? 1u : 0u) << "marker of pid " << owner;
        EXPECT_EQ(store->string("qrvn_run_in_progress_pid"), std::to_string(getpid()));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
