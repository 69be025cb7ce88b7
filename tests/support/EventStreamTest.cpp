#include "support/EventStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qrvn {
namespace {

TEST(EventStream, DeliversEventsInOrderThenEnds) {
    auto [stream, producer] = EventStream<int>::make();
    std::jthread t([producer = producer] {
        for (int i = 0; i < 1000; ++i)
            producer.send(i);
        producer.finish();
    });
    int expected = 0;
    while (auto v = stream.next())
        EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 1000);
    EXPECT_FALSE(stream.next());
}

TEST(EventStream, TerminationRunsOnceWhenTheConsumerWalksAway) {
    std::atomic<int> runs = 0;
    auto [stream, producer] = EventStream<int>::make();
    producer.setOnTermination([&] { ++runs; });
    producer.send(1);
    stream.cancel();
    stream.cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(producer.send(2));
    EXPECT_TRUE(producer.isTerminated());
}

TEST(EventStream, TerminationRunsOnDestructionButNotAfterANormalEnd) {
    std::atomic<int> runs = 0;
    {
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        auto [stream, producer] = EventStream<int>::make();
        producer.setOnTermination([&] { ++runs; });
        producer.finish();
        EXPECT_FALSE(stream.next());
    }
    EXPECT_EQ(runs, 1);
}

TEST(EventStream, ActionInstalledAfterTheConsumerLeftRunsAtOnce) {
    bool ran = false;
    auto [stream, producer] = EventStream<int>::make();
    stream.cancel();
    producer.setOnTermination([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(EventStream, NextForTellsATimeOutFromTheEnd) {
    auto [stream, producer] = EventStream<int>::make();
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
            producer.sendAll(
                {3, 3, 3}); // 9 of 10: room for one more batch only while nothing is taken
            ++sent;
        }
        producer.finish();
    });
    for (int i = 0; i < 200 && sent < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent, 2) << "full at 18 of 10";
    int total = 0, count = 0;
    while (auto v = stream.next()) {
        total += *v;
        ++count;
    }
    EXPECT_EQ(count, 12) << "nothing dropped";
    EXPECT_EQ(total, 36);
}

TEST(EventStream, AProducerWaitingForRoomStopsWhenTheConsumerLeaves) {
    auto [stream, producer] = EventStream<int>::make(1);
    EXPECT_TRUE(producer.send(1));
    std::atomic<bool> result = true;
    std::jthread t([&, producer = producer] { result = producer.send(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stream.cancel();
    t.join();
    EXPECT_FALSE(result);
}

TEST(EventStream, CancelFromAnotherThreadEndsAWaitingRead) {
    auto made = EventStream<int>::make();
    auto& stream = made.first;
    auto& producer = made.second;
    producer.sendAll({1, 2});
    EXPECT_EQ(stream.next(), 1);
    std::jthread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stream.cancel();
    });
    EXPECT_EQ(stream.next(), 2);
    EXPECT_FALSE(stream.next()) << "the waiting read ends with the cancel";
    t.join();
    EXPECT_FALSE(producer.send(3));
}

} // namespace
} // namespace qrvn
