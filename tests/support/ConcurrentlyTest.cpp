/*
 * Checks that concurrently and concurrentMap overlap their work, return results in the order of
 * the arguments, can be nested, and pass on an exception only after the other functions have
 * ended. Lost overlap or a deadlock shows as a test that hangs, not as a failed expectation.
 */
#include "support/Concurrently.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(Concurrently, RunsAllAtOnceAndKeepsTheOrderOfResults) {
    // Each function waits for all three to have started: this only ends if they overlap.
    std::latch started(3);
    auto [a, b, c] = concurrently(
        [&] {
            started.arrive_and_wait();
            return 1;
        },
        [&] {
            started.arrive_and_wait();
            return std::string("two");
        },
        [&] {
            started.arrive_and_wait();
            return 3.0;
        });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, "two");
    EXPECT_EQ(c, 3.0);
}

TEST(Concurrently, NestedFanOutDoesNotDeadlock) {
    // Seventeen items that each wait for two inner ones would block a small fixed pool whose
    // workers were all held by outer items.
    std::vector<int> items{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    auto results = concurrentMap(items, [&](int i) {
        auto inner = concurrentMap(std::vector<int>{i, i}, [](int j) { return j * 10; });
        return inner[0] + inner[1];
    });
    ASSERT_EQ(results.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(results[i], items[i] * 20);
}

TEST(Concurrently, RethrowsAfterEveryFunctionEnded) {
    std::atomic<bool> otherFinished = false;
    // The lambda names its return type because a body that only throws would be deduced as void.
    EXPECT_THROW(concurrently([]() -> int { throw std::runtime_error("x"); },
                              [&] {
                                  otherFinished = true;
                                  return 0;
                              }),
                 std::runtime_error);
    // An earlier rethrow could leave the second function writing to a local that is already gone.
    EXPECT_TRUE(otherFinished);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
