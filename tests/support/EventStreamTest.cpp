/*
 * Exercises a queue between threads whose make() returns a consumer end and a producer end. A
 * stream ends in one of two ways: the producer calls finish, and what was queued is still
 * delivered, or the consumer cancels or is destroyed, and later sends return false. Which way came
 * first decides whether an action given to setOnTermination runs. A limit passed to make() also
 * makes a producer wait for room, and that wait must end when the consumer leaves.
 */
#include "support/EventStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(EventStream, DeliversEventsInOrderThenEnds) {
    auto [stream, producer] = EventStream<int>::make();
    // The thread holds its own copy of the producer. The lambda is not mutable, so that copy is
    // const and send and finish must be callable on a const producer.
    std::jthread t([producer = producer] {
        for (int i = 0; i < 1000; ++i)
            producer.send(i);
        producer.finish();
    });
    int expected = 0;
    // The loop tests the optional and not the number in it, so the first event, 0, does not look
    // like the end.
    while (auto v = stream.next())
        EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 1000);
    // Reading past the end gives an empty result again and does not block.
    EXPECT_FALSE(stream.next());
}

TEST(EventStream, TerminationRunsOnceWhenTheConsumerWalksAway) {
    std::atomic<int> runs = 0;
    auto [stream, producer] = EventStream<int>::make();
    producer.setOnTermination([&] { ++runs; });
    producer.send(1);
    stream.cancel();
    // A second cancel is allowed and must not run the action again. The unread event 1 does not
    // hold the action back.
    stream.cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(producer.send(2));
    EXPECT_TRUE(producer.isTerminated());
}

TEST(EventStream, TerminationRunsOnDestructionButNotAfterANormalEnd) {
    // Lives outside both scopes because the action writes to it while a stream is being destroyed.
    std::atomic<int> runs = 0;
    {
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; });
        // A normal end comes first, so the destruction that follows must not count as the consumer
        // leaving, and the count stays at 1.
        producer.finish();
        EXPECT_FALSE(stream.next());
    }
    EXPECT_EQ(runs, 1);
}

TEST(EventStream, AnActionForAnyEndRunsOnceWhicheverSideEndsTheStream) {
    {
        std::atomic<int> runs = 0;
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; }, StreamTermination::anyEnd);
        producer.send(1);
        // The action runs during finish, while event 1 is still waiting to be read.
        producer.finish();
        EXPECT_EQ(runs, 1) << "a normal end runs it";
        producer.finish();
        EXPECT_EQ(stream.next(), 1) << "what was queued is still delivered";
        EXPECT_FALSE(stream.next());
        stream.cancel();
        EXPECT_EQ(runs, 1);
    }
    {
        std::atomic<int> runs = 0;
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; }, StreamTermination::anyEnd);
        stream.cancel();
        // The order is reversed here: the cancel has already used up the action, so finish finds
        // nothing left to run.
        producer.finish();
        EXPECT_EQ(runs, 1) << "the consumer left first";
    }
    {
        std::atomic<int> runs = 0;
        auto [stream, producer] = EventStream<int>::make();
        producer.finish();
        producer.setOnTermination([&] { ++runs; }, StreamTermination::anyEnd);
        EXPECT_EQ(runs, 1) << "installed after the end: runs at once";
        producer.setOnTermination([&] { ++runs; });
        EXPECT_EQ(runs, 1) << "an action for a leaving consumer never runs after the end";
    }
}

TEST(EventStream, ActionInstalledAfterTheConsumerLeftRunsAtOnce) {
    bool ran = false;
    auto [stream, producer] = EventStream<int>::make();
    stream.cancel();
    // The flag is read straight after this call, so an action installed too late must have run by
    // the time setOnTermination returns.
    producer.setOnTermination([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(EventStream, NextForTellsATimeOutFromTheEnd) {
    auto [stream, producer] = EventStream<int>::make();
    // Starts as the opposite of what is expected, which proves that nextFor writes it on a
    // time-out too. The empty result alone cannot tell the two cases apart.
    bool ended = true;
    EXPECT_FALSE(stream.nextFor(std::chrono::milliseconds(1), &ended));
    EXPECT_FALSE(ended);
    producer.finish();
    EXPECT_FALSE(stream.nextFor(std::chrono::milliseconds(1), &ended));
    EXPECT_TRUE(ended);
}

TEST(EventStream, ABoundedStreamHoldsTheProducerUntilTheConsumerTakesEnough) {
    auto [stream, producer] =
        EventStream<int>::make(10, [](const int& v) { return std::size_t(v); });
    std::atomic<int> sent = 0;
    std::jthread t([&, producer = producer] {
        for (int batch = 0; batch < 4; ++batch) {
            // The weight of an event is its own value, so a batch weighs 9. A batch goes in whole
            // as long as the queue is below the limit: the first finds 0, the second finds 9 and
            // brings it to 18, and the third has to wait.
            producer.sendAll(
                {3, 3, 3}); // 9 of 10: room for one more batch only while nothing is taken
            ++sent;
        }
        producer.finish();
    });
    // Waits for the second batch for a bounded number of tries, so a broken stream fails the test
    // instead of hanging it here.
    for (int i = 0; i < 200 && sent < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives a third batch time to slip through if the producer were not really held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent, 2) << "full at 18 of 10";
    int total = 0, count = 0;
    while (auto v = stream.next()) {
        total += *v;
        ++count;
    }
    // Four batches of three events make 12, and four times 9 makes 36.
    EXPECT_EQ(count, 12) << "nothing dropped";
    EXPECT_EQ(total, 36);
}

TEST(EventStream, AProducerWaitingForRoomStopsWhenTheConsumerLeaves) {
    auto [stream, producer] = EventStream<int>::make(1);
    EXPECT_TRUE(producer.send(1));
    // Starts as true, so a false can only have come from the send that was waiting.
    std::atomic<bool> result = true;
    std::jthread t([&, producer = producer] { result = producer.send(2); });
    // Lets the thread fill its turn and block, as the limit of 1 is already used up. If the cancel
    // still came first, send would return false all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stream.cancel();
    // Without this join the result could be read before the thread has stored it.
    t.join();
    EXPECT_FALSE(result);
}

TEST(EventStream, CancelFromAnotherThreadEndsAWaitingRead) {
    auto made = EventStream<int>::make();
    // Plain references, because lambdas could not capture structured bindings before C++20 and the
    // thread below needs the stream itself.
    auto& stream = made.first;
    auto& producer = made.second;
    producer.sendAll({1, 2});
    EXPECT_EQ(stream.next(), 1);
    std::jthread t([&] {
        // Leaves time to take the queued 2 and to start waiting on the empty stream, so that the
        // cancel meets a blocked read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stream.cancel();
    });
    EXPECT_EQ(stream.next(), 2);
    EXPECT_FALSE(stream.next()) << "the waiting read ends with the cancel";
    t.join();
    EXPECT_FALSE(producer.send(3));
}

// Counts up from `first`; records each event as it is made, and on which thread.
struct CountingEvents : EventStream<int>::Deferred {
    CountingEvents(int first, int count, std::vector<std::pair<int, std::thread::id>>& made)
        : first(first), count(count), made(made) {}
    std::size_t size() const override { return std::size_t(count); }
    // The index counts from 0 within this group: with first 1 and count 3, index 2 makes 3.
    std::optional<int> make(std::size_t index) override {
        made.emplace_back(first + int(index), std::this_thread::get_id());
        return first + int(index);
    }
    int first, count;
    // Belongs to the test and must outlive the last call to make. No lock guards it, since the
    // writes and the test's reads are expected on one thread.
    std::vector<std::pair<int, std::thread::id>>& made;
};

TEST(EventStream, DeferredEventsAreMadeOnTheConsumersThreadInTheirPlace) {
    auto [stream, producer] = EventStream<int>::make(100);
    std::vector<std::pair<int, std::thread::id>> made;
    // The temporary thread is joined at once, so everything is queued before the first read. The
    // limit of 100 has to be well above the seven events, or the producer would wait for a reader
    // that has not started.
    std::jthread([&, producer = producer] {
        producer.send(0);
        producer.sendDeferred(std::make_unique<CountingEvents>(1, 3, made), 3);
        producer.sendDeferred(std::make_unique<CountingEvents>(9, 0, made), 0); // nothing to add
        producer.sendAll({4, 5});
        producer.sendDeferred(std::make_unique<CountingEvents>(6, 1, made), 1);
        producer.finish();
    }).join();
    EXPECT_TRUE(made.empty()) << "nothing is made before it is read";
    std::vector<int> read;
    while (auto v = stream.next()) {
        read.push_back(*v);
        // The values 0, 4 and 5 were sent ready-made. For the others the newest record must be the
        // value just read, which fails if a whole group is made in advance.
        if (*v != 0 && *v != 4 && *v != 5)
            EXPECT_EQ(made.back().first, *v) << "made as it is read, not when taken";
    }
    EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The groups of three, none and one make four records.
    ASSERT_EQ(made.size(), 4u);
    for (const auto& [value, thread] : made)
        EXPECT_EQ(thread, std::this_thread::get_id()) << value;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
