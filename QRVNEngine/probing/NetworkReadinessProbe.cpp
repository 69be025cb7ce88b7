/*
 * Samples the endpoints concurrently, reduces the outcomes to a best speed and two counts, and
 * leaves the verdict to the configuration's evaluate. Failures of a request become sample values
 * inside sampleEndpoint, so one bad endpoint does not cost the results of the others.
 */
#include "probing/NetworkReadinessProbe.h"

#include "support/Concurrently.h"

#include <algorithm>

namespace qrvn {

namespace {

// Connection errors that mean the server cannot be reached from here.
bool meansUnreachable(URLError::Code code) {
    using C = URLError::Code;
    switch (code) {
    case C::notConnectedToInternet:
    case C::cannotFindHost:
    case C::cannotConnectToHost:
    case C::dnsLookupFailed:
    case C::networkConnectionLost:
    case C::dataNotAllowed:
    case C::internationalRoamingOff:
    case C::resourceUnavailable:
        return true;
    // Other codes, a time-out among them, do not prove the server unreachable; sampleEndpoint
    // reports them as timeout.
    default:
        return false;
    }
}

} // namespace

NetworkReadinessResult NetworkReadinessProbe::run(const NetworkReadinessConfig& config) const {
    if (config.endpoints.empty())
        return config.evaluate(std::nullopt, 0, 0);

    const auto samples = concurrentMap(config.endpoints, [&](const std::string& url) {
        return sampleEndpoint(url, config.maxSampleBytes, config.probeTimeoutSeconds);
    });

    std::optional<double> best;
    int reachable = 0;
    int down = 0;
    // The fastest sample counts, not the average. A timeout enters neither count, which keeps down
    // below the number of endpoints and so rules out an unreachable verdict.
    for (const auto& sample : samples) {
        if (const auto* measured = sample.as<EndpointSample::Throughput>()) {
            if (!best || measured->bytesPerSecond > *best)
                best = measured->bytesPerSecond;
            ++reachable;
        } else if (sample.as<EndpointSample::Responded>()) {
            ++reachable;
        } else if (sample.as<EndpointSample::Down>()) {
            ++down;
        }
    }
    return config.evaluate(best, reachable, down);
}

NetworkReadinessProbe::EndpointSample
NetworkReadinessProbe::sampleEndpoint(const std::string& url, std::int64_t byteLimit,
                                      double timeoutSeconds) const {
    URLRequest request;
    request.url = url;
    request.httpMethod = "GET";
    request.cachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
    request.timeoutInterval = timeoutSeconds;
    // Both ends of a byte range are inclusive, hence the minus one: a limit of 1000 asks for
    // "bytes=0-999". The limit must be at least 1 for the range to be valid.
    request.setValue("bytes=0-" + std::to_string(byteLimit - 1), "Range");
    request.setValue("no-cache", "Cache-Control");
    try {
        const SampleResult result = http->sample(request, byteLimit, timeoutSeconds);
        // Needs both values positive: zero seconds would divide by zero, and zero bytes say
        // nothing about speed although the server did answer.
        if (result.bytes > 0 && result.seconds > 0)
            return EndpointSample::throughput(static_cast<double>(result.bytes) / result.seconds);
        return EndpointSample::responded();
    } catch (const URLError& error) {
        return meansUnreachable(error.urlCode()) ? EndpointSample::down()
                                                 : EndpointSample::timeout();
    } catch (...) {
        // Catches whatever is not a URLError, so that no exception leaves the concurrent sampling
        // through this method.
        return EndpointSample::timeout();
    }
}

std::ostream& operator<<(std::ostream& os, const NetworkReadinessProbe::EndpointSample& sample) {
    using S = NetworkReadinessProbe::EndpointSample;
    if (const auto* measured = sample.as<S::Throughput>())
        return os << "throughput(" << measured->bytesPerSecond << ")";
    if (sample.as<S::Responded>())
        return os << "responded";
    if (sample.as<S::Down>())
        return os << "down";
    // Timeout is the one case left after the three tests above.
    return os << "timeout";
}

} // namespace qrvn
