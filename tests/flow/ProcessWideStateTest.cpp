/*
 * Exercises once-only claims, per-run counts and the values kept for the whole process. Tests
 * build their own ProcessWideState, so a key claimed in one does not count as claimed in the next;
 * the shared instance is touched only to show that fresh states are separate from it. The
 * refreshed-index event combines two parts of the state: an accepted flag must be set first, then
 * a guard key is claimed, and the runner reaches both once a state is attached. Where several
 * threads compete, race() starts them together and the results are compared after the joins.
 */
#include "flow/ProcessWideState.h"
#include "flow/RunnerProcessWideState.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Runs `body(i)` on `threads` threads released together, and waits for them.
template <class F> void race(int threads, F body) {
    // Stays false until the last thread exists. Without this gate the first threads could finish
    // body before the later ones were created, and nothing would compete.
    std::atomic<bool> go{false};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            // Yielding while waiting leaves the processor to the thread that is still creating the
            // others, which matters when there are fewer cores than threads.
            while (!go.load())
                std::this_thread::yield();
            body(i);
        });
    go = true;
    for (auto& t : running)
        t.join();
}

TEST(EmitGuard, AKeyIsClaimedOnceAndOtherKeysStayFree) {
    ProcessWideState state;
    EXPECT_TRUE(state.emitGuard.claim("outcome_reported"));
    EXPECT_FALSE(state.emitGuard.claim("outcome_reported"));
    EXPECT_FALSE(state.emitGuard.claim("outcome_reported"));
    EXPECT_TRUE(state.emitGuard.claim("satisfaction_resolved"));
    EXPECT_TRUE(state.emitGuard.claim("admin_warning_shown.homebrew.stage"));
    // An empty string is a key like the others and can be claimed once.
    EXPECT_TRUE(state.emitGuard.claim(""));
}

TEST(EmitGuard, ExactlyOneOfEightRacingThreadsWinsAKey) {
    for (int round = 0; round < 20; ++round) {
        // Each round needs a new state: "k" stays claimed in the old one, so a second round on it
        // would count 0 wins.
        ProcessWideState state;
        std::atomic<int> wins{0};
        race(8, [&](int) {
            if (state.emitGuard.claim("k"))
                ++wins;
        });
        EXPECT_EQ(wins.load(), 1) << "round " << round;
    }
}

TEST(EmitGuard, AFreshStateDoesNotSeeTheSharedGuardsKeys) {
    // The result is not checked, because the key may already be taken when the tests are repeated
    // in one process. Either way it is claimed afterwards.
    EmitGuard::shared().claim("claimed.in.the.shared.guard");
    ProcessWideState fresh;
    EXPECT_TRUE(fresh.emitGuard.claim("claimed.in.the.shared.guard"));
    // Comparing addresses shows that both ways in lead to one object, so a claim made through
    // either is seen through the other.
    EXPECT_EQ(&EmitGuard::shared(), &ProcessWideState::shared().emitGuard);
    EXPECT_EQ(&DisplayCounter::shared(), &ProcessWideState::shared().displayCounter);
}

TEST(DisplayCounter, CountsEachRunAndNameApart) {
    ProcessWideState state;
    auto& counter = state.displayCounter;
    EXPECT_EQ(counter.increment("run-1", "x"), 1);
    EXPECT_EQ(counter.increment("run-1", "x"), 2);
    EXPECT_EQ(counter.increment("run-1", "keep_going_shown"), 1);
    EXPECT_EQ(counter.increment("run-2", "x"), 1);
    EXPECT_EQ(counter.increment("run-1", "x"), 3);
}

TEST(DisplayCounter, PairsThatJoinToTheSameKeyShareOneCount) {
    ProcessWideState state;
    // Run and name are joined with "|" into one key: "a|b" with "c" and "a" with "b|c" both give
    // "a|b|c", so the second call continues the count at 2.
    EXPECT_EQ(state.displayCounter.increment("a|b", "c"), 1);
    EXPECT_EQ(state.displayCounter.increment("a", "b|c"), 2);
}

TEST(DisplayCounter, RacingIncrementsEachGetADifferentCount) {
    ProcessWideState state;
    constexpr int threads = 8, perThread = 200;
    // Sized before the threads start, and thread i appends only to seen[i], so the recording needs
    // no lock of its own.
    std::vector<std::vector<std::int64_t>> seen(threads);
    race(threads, [&](int i) {
        for (int n = 0; n < perThread; ++n)
            seen[i].push_back(state.displayCounter.increment("run", "stage"));
    });
    std::vector<std::int64_t> all;
    for (const auto& s : seen)
        all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // With 8 threads of 200 calls the sorted counts must be exactly 1 to 1600. A lost update would
    // show as a duplicate, a skipped number as a gap.
    std::vector<std::int64_t> expected(threads * perThread);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::int64_t(i) + 1;
    EXPECT_EQ(all, expected);
}

TEST(BrewIndexRefreshedEvent, IsNotClaimedBeforeTheRefreshIsAcceptedThenOnlyOnce) {
    ProcessWideState state;
    EXPECT_FALSE(state.claimBrewIndexRefreshedEvent());
    EXPECT_FALSE(state.claimBrewIndexRefreshedEvent());
    state.brewIndexRefreshAcceptedFlag.set(true);
    EXPECT_TRUE(state.claimBrewIndexRefreshedEvent()); // the early calls used nothing up
    EXPECT_FALSE(state.claimBrewIndexRefreshedEvent());
    // The event is claimed under this key in the same guard, so a direct claim is refused as well.
    EXPECT_FALSE(state.emitGuard.claim("brew_index_refreshed"));
}

TEST(BrewIndexRefreshedEvent, ExactlyOneOfEightRacingThreadsWins) {
    ProcessWideState state;
    state.brewIndexRefreshAcceptedFlag.set(true);
    std::atomic<int> wins{0};
    race(8, [&](int) {
        if (state.claimBrewIndexRefreshedEvent())
            ++wins;
    });
    EXPECT_EQ(wins.load(), 1);
}

TEST(BrewIndexRefreshedEvent, AKeyClaimedElsewhereLeavesNothingToClaim) {
    ProcessWideState state;
    state.brewIndexRefreshAcceptedFlag.set(true);
    ASSERT_TRUE(state.emitGuard.claim("brew_index_refreshed"));
    EXPECT_FALSE(state.claimBrewIndexRefreshedEvent());
}

TEST(BrewIndexRefreshedEvent, TheRunnerClaimsItOnlyAfterARemedyAcceptedIt) {
    ProcessWideState state;
    SetupRemediationRunner runner;
    EXPECT_FALSE(runner.claimBrewIndexRefresh()); // on its own, the runner never refreshes
    attachProcessWideState(runner, state);
    // Copied after attaching, so the copy works on the same state: what it accepts the original
    // can claim, and that claim is then spent for both.
    const SetupRemediationRunner copy = runner;
    EXPECT_FALSE(copy.claimBrewIndexRefresh());
    copy.acceptBrewIndexRefresh();
    EXPECT_TRUE(state.brewIndexRefreshAcceptedFlag.get());
    EXPECT_TRUE(runner.claimBrewIndexRefresh());
    EXPECT_FALSE(copy.claimBrewIndexRefresh());
}

TEST(ProcessWideValues, StartEmpty) {
    ProcessWideState state;
    EXPECT_TRUE(state.chosenLanguages.get().empty());
    EXPECT_TRUE(state.passwordNotEnteredRemediationIDs.get().empty());
    EXPECT_FALSE(state.loginShellChoice.get().has_value());
    EXPECT_FALSE(state.brewIndexRefreshAcceptedFlag.get());
}

TEST(LoginShellChoice, IsReportedInTheWordsOfTelemetry) {
    EXPECT_EQ(rawValue(LoginShellChoice::switched), "switch_to_zsh");
    EXPECT_EQ(rawValue(LoginShellChoice::keptBash), "keep_bash");
    EXPECT_EQ(rawValue(LoginShellChoice::standardAccount), "standard_account");
    EXPECT_EQ(rawValue(LoginShellChoice::fish), "continue");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
