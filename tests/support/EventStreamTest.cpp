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

} // namespace
} // namespace qrvn
