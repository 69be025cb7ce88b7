/*
 * Turns measured samples into a verdict. A positive throughput takes precedence over the counts,
 * which decide between unreachable and unmeasured only when no speed is known.
 */
#include "probing/NetworkReadinessConfig.h"

#include <algorithm>
#include <cmath>

namespace qrvn {

bool NetworkReadinessResult::needsWarning() const {
    return verdict == NetworkVerdict::slow || verdict == NetworkVerdict::unreachable;
}

NetworkReadinessResult NetworkReadinessConfig::evaluate(std::optional<double> bestThroughput,
                                                        int reachableCount, int downCount) const {
    NetworkReadinessResult result;
    result.estimatedPayloadBytes = estimatedPayloadBytes;
    result.endpointsTotal = static_cast<int>(endpoints.size());
    if (result.endpointsTotal == 0)
        return result; // unmeasured, nothing reachable

    if (bestThroughput && *bestThroughput > 0) {
        // std::round rounds halves away from zero; the clamp keeps absurd estimates in range.
        const double seconds =
            std::round(static_cast<double>(estimatedPayloadBytes) / *bestThroughput);
        const auto estimate = static_cast<std::int64_t>(std::clamp(seconds, -9.0e18, 9.0e18));
        result.estimatedInstallSeconds = estimate;
        // An estimate equal to the threshold is still ok. For example, 500,000,000 bytes at
        // 2,500,000 bytes per second take 200 seconds, which is slow only under a threshold below
        // 200.
        result.verdict =
            estimate > slowThresholdSeconds ? NetworkVerdict::slow : NetworkVerdict::ok;
        result.downMbps = *bestThroughput * 8 / 1'000'000;
        result.endpointsReachable = reachableCount;
        return result;
    }
    // Every endpoint must be down: with two of three down and one timed out, the verdict is
    // unmeasured.
    if (reachableCount == 0 && downCount == result.endpointsTotal) {
        result.verdict = NetworkVerdict::unreachable;
        result.endpointsReachable = 0;
    } else {
        result.verdict = NetworkVerdict::unmeasured;
        result.endpointsReachable = reachableCount;
    }
    return result;
}

} // namespace qrvn
