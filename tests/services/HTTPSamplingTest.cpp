#include "fakes/LoopbackServer.h"
#include "fakes/ManualClock.h"
#include "services/ByteCounter.h"
#include "services/LiveHTTPFetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::LoopbackServer;
using test::ManualClock;

TEST(ByteCounter, StopsAtTheLimitButAlwaysCountsAFirstByte) {
    struct Case {
        std::vector<std::int64_t> arrivals;
        std::int64_t limit;
        std::int64_t expected;
    } cases[] = {
        {{500, 700}, 1024, 1024}, // the second piece is cut at the limit
        {{300}, 1024, 300},       // a short body counts whole
        {{0, 0}, 1024, 0},        // nothing arrived
        {{5}, 0, 1},              // the limit is checked after a byte is counted
        {{1024, 10}, 1024, 1024}, // the reader stops once the limit is reached
    };
    for (const auto& c : cases) {
        ByteCounter counter;
        for (auto n : c.arrivals)
            if (counter.countUpTo(n, c.limit) >= c.limit)
                break;
        EXPECT_EQ(counter.count(), c.expected) << c.limit;
    }
}

// Samples on a virtual clock: time passes only when the test moves it.
class HTTPSamplingTest : public ::testing::Test {
protected:
    URLRequest request(std::string_view path) const {
        URLRequest r;
        r.url = server.url(path);
        r.timeoutInterval = 60;
        return r;
    }

    // Runs the sample on a thread of its own so that the test can move the clock meanwhile.
    std::future<SampleResult> startSample(std::string_view path, std::int64_t byteLimit,
                                          double timeLimit) {
        return std::async(std::launch::async, [this, r = request(path), byteLimit, timeLimit] {
            return fetcher.sample(r, byteLimit, timeLimit);
        });
    }

    LoopbackServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LiveHTTPFetcher fetcher{clock};
};

TEST_F(HTTPSamplingTest, ReadsExactlyTheByteLimitOfALargerBody) {
    server.on("/big", LoopbackServer::respondWithBytes(200'000));
    const auto result = fetcher.sample(request("/big"), 1024, 10);
    EXPECT_EQ(result.bytes, 1024);
    // No virtual time passed while reading: the floor keeps the figure positive.
    EXPECT_DOUBLE_EQ(result.seconds, 0.0001);
}

TEST_F(HTTPSamplingTest, AShortOrEmptyBodyEndsAtItsEnd) {
    for (std::size_t length : {500u, 0u}) {
        server.on("/short", LoopbackServer::respondWithBytes(length));
        const auto result = fetcher.sample(request("/short"), 1024, 10);
        EXPECT_EQ(result.bytes, static_cast<std::int64_t>(length));
        EXPECT_EQ(clock->sleepers(), 0) << "the watchdog was left running";
    }
}

TEST_F(HTTPSamplingTest, AStalledBodyEndsAtTheTimeLimitWithTheBytesSoFar) {
    struct Case {
        std::size_t sentBeforeStall;
        std::int64_t expected;
    } cases[] = {{0, 0}, {300, 300}};
    for (const auto& c : cases) {
        server.on("/stall", [&](const LoopbackServer::Request&, LoopbackServer::Connection& conn) {
            conn.sendHead(200, {}, 100'000);
            conn.send(LoopbackServer::patternBytes(c.sentBeforeStall));
            conn.waitForClose();
        });
        auto pending = startSample("/stall", 1024, 2.0);
        ASSERT_TRUE(clock->waitForSleepers(1)); // the watchdog runs once the headers are in
        if (c.sentBeforeStall > 0)              // let the bytes arrive before time runs out
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        clock->advance(2.0);
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto result = pending.get();
        EXPECT_EQ(result.bytes, c.expected);
        EXPECT_DOUBLE_EQ(result.seconds, 2.0);
    }
}

TEST_F(HTTPSamplingTest, ANegativeTimeLimitEndsTheSampleAtOnce) {
    server.on("/stall", LoopbackServer::stallAfterHeaders(100'000));
    auto pending = startSample("/stall", 1024, -5);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get().bytes, 0);
}

TEST_F(HTTPSamplingTest, AConnectionDroppedMidBodyCountsWhatArrived) {
    server.on("/drop", LoopbackServer::dropAfter(10'000, 600));
    const auto result = fetcher.sample(request("/drop"), 1024, 10);
    EXPECT_EQ(result.bytes, 600);
}

TEST_F(HTTPSamplingTest, TheStatusDoesNotMatter) {
    server.on("/missing", LoopbackServer::respond(404, std::string(2000, 'x')));
    EXPECT_EQ(fetcher.sample(request("/missing"), 1024, 10).bytes, 1024);
}

TEST_F(HTTPSamplingTest, FailsOnlyWhenNoResponseArrives) {
    URLRequest r;
    r.url = LoopbackServer::closedPortURL();
    try {
        fetcher.sample(r, 1024, 10);
        FAIL() << "expected a URLError";
    } catch (const URLError& error) {
        EXPECT_EQ(error.urlCode(), URLError::Code::cannotConnectToHost);
    }
}

TEST(HTTPSamplingRealTime, AStalledServerEndsAfterTheTimeLimit) {
    LoopbackServer server;
    server.on("/stall", LoopbackServer::stallAfterHeaders(100'000));
    LiveHTTPFetcher fetcher;
    URLRequest r;
    r.url = server.url("/stall");
    // The headers may take a while on a busy machine; the sample's own limit ends the stall.
    r.timeoutInterval = 10;
    const auto started = std::chrono::steady_clock::now();
    const auto result = fetcher.sample(r, 1024, 0.2);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.bytes, 0);
    EXPECT_GE(result.seconds, 0.19);
    EXPECT_LT(took, std::chrono::seconds(30)); // the server stalls for 100 s
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
