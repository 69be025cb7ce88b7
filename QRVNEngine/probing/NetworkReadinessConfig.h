#pragma once
// An edition's network readiness settings and the verdict they give for measured samples.

#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

enum class NetworkVerdict { ok, slow, unreachable, unmeasured };

template <> struct RawValues<NetworkVerdict> {
    static constexpr std::array<std::pair<NetworkVerdict, std::string_view>, 4> table{{
        {NetworkVerdict::ok, "ok"},
        {NetworkVerdict::slow, "slow"},
        {NetworkVerdict::unreachable, "unreachable"},
        {NetworkVerdict::unmeasured, "unmeasured"},
    }};
};

struct NetworkReadinessResult {
    NetworkVerdict verdict = NetworkVerdict::unmeasured;
    std::optional<double> downMbps;                      // best throughput, megabits per second
    std::optional<std::int64_t> estimatedInstallSeconds; // payload at the best throughput
    std::int64_t estimatedPayloadBytes = 0;
    int endpointsReachable = 0;
    int endpointsTotal = 0;

    // True for `slow` and `unreachable`.
    bool needsWarning() const;
    bool operator==(const NetworkReadinessResult&) const = default;
};

struct NetworkReadinessConfig {
    std::vector<std::string> endpoints;     // URLs sampled; may be empty
    std::int64_t estimatedPayloadBytes = 0; // what the whole setup is expected to download
    std::int64_t slowThresholdSeconds = 0;  // longest acceptable estimated download time
    std::int64_t maxSampleBytes = 1;        // most body bytes read from one endpoint
    double probeTimeoutSeconds = 0;         // request time-out and longest body read

    // The result for the best measured throughput (bytes per second), the number of endpoints
    // that answered and the number that could not be reached.
    NetworkReadinessResult evaluate(std::optional<double> bestThroughput, int reachableCount,
                                    int downCount) const;
};

} // namespace qrvn
