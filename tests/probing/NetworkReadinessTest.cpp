/*
 * Tests the estimate of whether the network is fit for a large download. The evaluate tests feed
 * in a speed and endpoint counts directly and check the verdict and the arithmetic. The probe
 * tests replace HTTP with a fake whose samples they choose, to check the request sent, how each
 * outcome is classified, and that the endpoints are sampled at the same time. The last test runs
 * the whole path with the live fetcher against a local server.
 */
#include "fakes/LoopbackServer.h"
#include "probing/NetworkReadinessProbe.h"
#include "services/LiveHTTPFetcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Sample = NetworkReadinessProbe::EndpointSample;
using test::LoopbackServer;

// With the defaults, 1,500,000,000 bytes at 1,000,000 bytes per second take 1,500 seconds, which
// is above the threshold of 1,200 and so slow.
NetworkReadinessConfig configWith(int endpointCount, std::int64_t payload = 1'500'000'000,
                                  std::int64_t slowThreshold = 1'200) {
    NetworkReadinessConfig config;
    for (int i = 0; i < endpointCount; ++i)
        config.endpoints.push_back("https://server" + std::to_string(i) + ".example/");
    config.estimatedPayloadBytes = payload;
    config.slowThresholdSeconds = slowThreshold;
    config.maxSampleBytes = 1024;
    config.probeTimeoutSeconds = 10;
    return config;
}

// The speed is in bytes per second, so 1,000,000 becomes 8.0 megabits. The time is rounded to
// whole seconds before it is compared: 5 bytes at 2 per second take 2.5, become 3 and exceed 2,
// while 24,999 at 10,000 take 2.4999, become 2 and do not.
TEST(NetworkReadinessEvaluate, TheBestMeasuredSpeedDecides) {
    struct Case {
        const char* name;
        NetworkReadinessConfig config;
        std::optional<double> best;
        // Endpoints that timed out are in neither count. Only when all endpoints are down is the
        // verdict unreachable; one down and one timed out stays unmeasured.
        int reachable, down;
        NetworkReadinessResult expected;
    } cases[] = {
        // clang-format off
        {"no endpoints", configWith(0), std::nullopt, 0, 0,
         {NetworkVerdict::unmeasured, std::nullopt, std::nullopt, 1'500'000'000, 0, 0}},
        {"slow", configWith(2), 1'000'000.0, 1, 1,
         {NetworkVerdict::slow, 8.0, 1'500, 1'500'000'000, 1, 2}},
        {"equal to the threshold is not slow", configWith(2, 1'500'000'000, 1'500), 1'000'000.0,
         1, 1, {NetworkVerdict::ok, 8.0, 1'500, 1'500'000'000, 1, 2}},
        {"2.5 s rounds up", configWith(1, 5, 2), 2.0, 1, 0,
         {NetworkVerdict::slow, 16.0 / 1'000'000, 3, 5, 1, 1}},
        {"2.4999 s rounds down", configWith(1, 24'999, 2), 10'000.0, 1, 0,
         {NetworkVerdict::ok, 0.08, 2, 24'999, 1, 1}},
        {"all down", configWith(2), std::nullopt, 0, 2,
         {NetworkVerdict::unreachable, std::nullopt, std::nullopt, 1'500'000'000, 0, 2}},
        {"one down, one timed out", configWith(2), std::nullopt, 0, 1,
         {NetworkVerdict::unmeasured, std::nullopt, std::nullopt, 1'500'000'000, 0, 2}},
        {"one answered without bytes, one down", configWith(2), std::nullopt, 1, 1,
         {NetworkVerdict::unmeasured, std::nullopt, std::nullopt, 1'500'000'000, 1, 2}},
        {"a zero speed counts as none", configWith(1), 0.0, 1, 0,
         {NetworkVerdict::unmeasured, std::nullopt, std::nullopt, 1'500'000'000, 1, 1}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.config.evaluate(c.best, c.reachable, c.down);
        EXPECT_EQ(result.verdict, c.expected.verdict);
        // Both sides must agree on having a value before the expected one is read below. A failure
        // here ends the test, so later cases do not run.
        ASSERT_EQ(result.downMbps.has_value(), c.expected.downMbps.has_value());
        if (result.downMbps) {
            EXPECT_DOUBLE_EQ(*result.downMbps, *c.expected.downMbps);
        }
        EXPECT_EQ(result.estimatedInstallSeconds, c.expected.estimatedInstallSeconds);
        EXPECT_EQ(result.estimatedPayloadBytes, c.expected.estimatedPayloadBytes);
        EXPECT_EQ(result.endpointsReachable, c.expected.endpointsReachable);
        EXPECT_EQ(result.endpointsTotal, c.expected.endpointsTotal);
    }
}

// An unmeasured network gives no warning: not knowing the speed is not treated as a bad result.
TEST(NetworkReadinessEvaluate, OnlySlowAndUnreachableNeedAWarning) {
    for (auto [verdict, warns] : {std::pair{NetworkVerdict::ok, false},
                                  {NetworkVerdict::slow, true},
                                  {NetworkVerdict::unreachable, true},
                                  {NetworkVerdict::unmeasured, false}}) {
        NetworkReadinessResult result;
        result.verdict = verdict;
        EXPECT_EQ(result.needsWarning(), warns) << verdict;
        // The text form must lead back to the same verdict. Reading it is case-sensitive, as the
        // check with Slow shows.
        EXPECT_EQ(fromRawValue<NetworkVerdict>(rawValue(verdict)), verdict);
    }
    EXPECT_EQ(rawValue(NetworkVerdict::unreachable), "unreachable");
    EXPECT_EQ(fromRawValue<NetworkVerdict>("Slow"), std::nullopt);
}

// An HTTP service whose samples the test decides.
class FakeHTTP : public HTTPFetching {
public:
    using Sampler = std::function<SampleResult(const URLRequest&, std::int64_t, double)>;
    explicit FakeHTTP(Sampler sampler) : sampler_(std::move(sampler)) {}

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest&,
                                                           std::stop_token) override {
        // The probe is meant to use sample() alone, so the other two calls throw and do not invent
        // an answer.
        throw std::logic_error("not used");
    }
    std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest&, std::int64_t, const DownloadProgress&, std::stop_token) override {
        throw std::logic_error("not used");
    }
    SampleResult sample(const URLRequest& request, std::int64_t byteLimit, double timeLimit,
                        std::stop_token) override {
        {
            // The lock covers only the recording. The sampler runs outside it, because samplers
            // may wait for each other, and under the lock a second sample could not even begin.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        return sampler_(request, byteLimit, timeLimit);
    }
    // Returns a copy made under the lock, so the caller can look through it while samples still
    // arrive.
    std::vector<URLRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Sampler sampler_;
    mutable std::mutex mutex_;
    std::vector<URLRequest> requests_;
};

// A limit of 1,024 bytes asks for the range 0-1023, as both ends are included, and a limit of 1
// gives 0-0. The speed is bytes over seconds: 512 in 0.5 makes 1,024.
TEST(NetworkReadinessProbe, SampleEndpointSendsARangeRequestWithoutCaching) {
    std::int64_t seenLimit = 0;
    double seenTime = 0;
    auto http = std::make_shared<FakeHTTP>([&](const URLRequest&, std::int64_t limit, double time) {
        seenLimit = limit;
        seenTime = time;
        return SampleResult{512, 0.5};
    });
    NetworkReadinessProbe probe{http};
    EXPECT_EQ(probe.sampleEndpoint("https://updates.example/catalog", 1024, 10),
              Sample::throughput(1024.0));
    // This second call overwrites the recorded limit and time, so the checks at the end see 1 and
    // 3.
    probe.sampleEndpoint("https://updates.example/catalog", 1, 3);

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "https://updates.example/catalog");
    EXPECT_EQ(requests[0].httpMethod, "GET");
    EXPECT_EQ(requests[0].timeoutInterval, 10);
    // Caching is turned off by the header alone; the request's own policy stays at the protocol's
    // rules.
    EXPECT_EQ(requests[0].cachePolicy, URLRequest::CachePolicy::useProtocolCachePolicy);
    using Header = std::pair<std::string, std::string>;
    // The match is exact apart from the order, so an additional header would fail the test.
    EXPECT_THAT(requests[0].headers,
                ::testing::UnorderedElementsAre(Header{"Range", "bytes=0-1023"},
                                                Header{"Cache-Control", "no-cache"}));
    EXPECT_THAT(requests[1].headers, ::testing::Contains(Header{"Range", "bytes=0-0"}));
    EXPECT_EQ(seenLimit, 1);
    EXPECT_EQ(seenTime, 3);
}

// Bytes received give a speed, an answer without bytes counts as responded, and errors that mean
// the host cannot be reached count as down. The rest, including a cancelled request, a failed
// secure connection and an error of another type, counts as a timeout, so no exception leaves
// sampleEndpoint.
TEST(NetworkReadinessProbe, SampleEndpointClassifiesEveryOutcome) {
    using C = URLError::Code;
    struct Case {
        std::function<SampleResult()> outcome;
        Sample expected;
    } cases[] = {
        {[] {
             return SampleResult{1000, 0.5};
         },
         Sample::throughput(2000)},
        {[] {
             return SampleResult{0, 2.0};
         },
         Sample::responded()},
        {[]() -> SampleResult { throw URLError(C::cannotConnectToHost); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::cannotFindHost); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::notConnectedToInternet); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::networkConnectionLost); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::dnsLookupFailed); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::resourceUnavailable); }, Sample::down()},
        {[]() -> SampleResult { throw URLError(C::timedOut); }, Sample::timeout()},
        {[]() -> SampleResult { throw URLError(C::cancelled); }, Sample::timeout()},
        {[]() -> SampleResult { throw URLError(C::secureConnectionFailed); }, Sample::timeout()},
        {[]() -> SampleResult { throw PlatformError(EIO, "not a URL error"); }, Sample::timeout()},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        NetworkReadinessProbe probe{std::make_shared<FakeHTTP>(
            [&](const URLRequest&, std::int64_t, double) { return cases[i].outcome(); })};
        EXPECT_EQ(probe.sampleEndpoint("https://a.example/", 1024, 10), cases[i].expected)
            << "case " << i;
    }
}

TEST(NetworkReadinessProbe, WithoutEndpointsNothingIsSampled) {
    auto http = std::make_shared<FakeHTTP>([](const URLRequest&, std::int64_t, double) {
        return SampleResult{1, 1};
    });
    // Having no endpoints must give unmeasured, not unreachable, although none of them answered.
    const auto result = NetworkReadinessProbe{http}.run(configWith(0));
    EXPECT_EQ(result.verdict, NetworkVerdict::unmeasured);
    EXPECT_TRUE(http->requests().empty());
}

TEST(NetworkReadinessProbe, SamplesAllEndpointsAtTheSameTime) {
    // Each sample waits until all three have started: one at a time would never get there.
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    auto http = std::make_shared<FakeHTTP>([&](const URLRequest& request, std::int64_t, double) {
        std::unique_lock lock(mutex);
        ++started;
        allStarted.notify_all();
        // Waiting releases the lock, which lets the other samples count themselves. The limit of 5
        // seconds keeps a probe that samples in turn from hanging: its first two samples would
        // time out, only one endpoint would be reachable, and the check for 2 would fail.
        if (!allStarted.wait_for(lock, std::chrono::seconds(5), [&] { return started == 3; }))
            throw URLError(URLError::Code::timedOut);
        if (request.url.find("server0") != std::string::npos)
            throw URLError(URLError::Code::cannotConnectToHost);
        if (request.url.find("server1") != std::string::npos)
            return SampleResult{1024, 1.0};
        return SampleResult{1024, 0.5};
    });
    // server0 is down, server1 gives 1,024 bytes per second and server2 gives 2,048. At the better
    // speed 2,048,000 bytes take 1,000 seconds, well below the threshold of 10,000.
    const auto result = NetworkReadinessProbe{http}.run(configWith(3, 2'048'000, 10'000));
    EXPECT_EQ(result.verdict, NetworkVerdict::ok);
    EXPECT_EQ(result.estimatedInstallSeconds, 1'000); // at the better 2,048 bytes per second
    EXPECT_EQ(result.endpointsReachable, 2);
    EXPECT_EQ(result.endpointsTotal, 3);
}

TEST(NetworkReadinessProbe, OverHTTPAnErrorPageIsTimedAndAClosedPortIsDown) {
    LoopbackServer server;
    // An error page still shows how fast bytes arrive, so a 404 counts as reachable. Its body is
    // larger than the sample limit of 1,024 bytes.
    server.on("/catalog", LoopbackServer::respond(404, std::string(4096, 'x')));
    NetworkReadinessConfig config;
    config.endpoints = {server.url("/catalog"), LoopbackServer::closedPortURL()};
    // A tiny payload and a huge threshold make the verdict ok at any speed above 0.001 bytes per
    // second, so it does not depend on how fast the test machine is.
    config.estimatedPayloadBytes = 1'000;
    config.slowThresholdSeconds = 1'000'000;
    config.maxSampleBytes = 1024;
    config.probeTimeoutSeconds = 5;

    const auto result = NetworkReadinessProbe{std::make_shared<LiveHTTPFetcher>()}.run(config);
    EXPECT_EQ(result.verdict, NetworkVerdict::ok);
    EXPECT_EQ(result.endpointsReachable, 1);
    EXPECT_EQ(result.endpointsTotal, 2);
    // The closed port belongs to no server, so only the request for the catalog arrives here.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=0-1023");
    EXPECT_EQ(server.requests()[0].header("Cache-Control"), "no-cache");

    // With both endpoints refusing the connection, the count of those down equals the total, which
    // makes the verdict unreachable.
    config.endpoints = {LoopbackServer::closedPortURL(), LoopbackServer::closedPortURL()};
    EXPECT_EQ(NetworkReadinessProbe{std::make_shared<LiveHTTPFetcher>()}.run(config).verdict,
              NetworkVerdict::unreachable);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
