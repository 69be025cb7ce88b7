/*
 * Checks that work given to the dispatcher runs later, in order, on the application's thread,
 * whichever thread posted it. Nothing runs until the Qt event loop turns, so the tests post first
 * and then pump the loop with processEventsUntil until a captured flag or list shows the result.
 * Work that may still be pending when a test ends must own what it captures.
 */
#include "views/QtMainDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds, for at most two seconds.
template <typename Done> bool processEventsUntil(Done done) {
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more after the loop, so work that finished in the last slice before the deadline
    // still counts.
    return done();
}

TEST(QtMainDispatcherTest, PostedWorkRunsLaterOnTheApplicationThreadInOrder) {
    QtMainDispatcher dispatcher;
    std::vector<int> order;
    dispatcher.post([&] { order.push_back(1); });
    dispatcher.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "post must not run the work in the caller's frame";
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtMainDispatcherTest, WorkPostedFromAnotherThreadRunsOnTheApplicationThread) {
    QtMainDispatcher dispatcher;
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<QThread*> delayedRanOn{nullptr};
    std::thread worker([&] {
        dispatcher.post([&] { ranOn = QThread::currentThread(); });
        dispatcher.postAfter(1ms, [&] { delayedRanOn = QThread::currentThread(); });
    });
    // The worker has ended before the loop first turns, so the 1 ms delay cannot rely on that
    // thread or on an event loop of its own.
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return ranOn && delayedRanOn; }));
    EXPECT_EQ(ranOn.load(), qApp->thread());
    EXPECT_EQ(delayedRanOn.load(), qApp->thread());
}

TEST(QtMainDispatcherTest, DelayedWorkWaitsForItsTimer) {
    QtMainDispatcher dispatcher;
    bool soon = false;
    auto late = std::make_shared<bool>(false); // outlives the test: its timer stays pending
    dispatcher.postAfter(1ms, [&] { soon = true; });
    dispatcher.postAfter(1h, [late] { *late = true; });
    EXPECT_FALSE(soon) << "postAfter must not run the work in the caller's frame";
    ASSERT_TRUE(processEventsUntil([&] { return soon; }));
    EXPECT_FALSE(*late);
}

TEST(QtMainDispatcherTest, ANegativeDelayRunsLikeNoDelay) {
    QtMainDispatcher dispatcher;
    bool ran = false;
    dispatcher.postAfter(-5s, [&] { ran = true; });
    EXPECT_TRUE(processEventsUntil([&] { return ran; }));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
