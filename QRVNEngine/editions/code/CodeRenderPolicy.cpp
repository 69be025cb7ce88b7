// The coding edition's render policy: the command-line edition's with three fields replaced.

#include "model/SpineRenderPolicy.h"

namespace qrvn {

namespace {

SpineRenderPolicy buildCodePolicy() {
    SpineRenderPolicy policy = SpineRenderPolicy::cli();
    policy.privilegedActionReason =
        "Quorvane for Coding needs your Mac password to install software.";
    // The endpoints are saved first because the assignment below replaces the whole network
    // configuration. If the command-line policy has none, the list stays empty while the sizes and
    // time limits are still set.
    std::vector<std::string> endpoints;
    if (policy.networkReadiness)
        endpoints = policy.networkReadiness->endpoints;
    policy.networkReadiness = NetworkReadinessConfig{
        .endpoints = std::move(endpoints),
        .estimatedPayloadBytes = 2'500'000'000,
        .slowThresholdSeconds = 600,
        .maxSampleBytes = 800'000,
        .probeTimeoutSeconds = 3.0,
    };
    policy.diskReadiness = DiskReadinessConfig{
        .worstCaseInstallBytes = 4'793'040'896,
        .headroomFraction = 0.5,
        .criticalFreeBytes = 3'000'000'000,
    };
    return policy;
}

} // namespace

SpineRenderPolicy SpineRenderPolicy::code() {
    // Built on the first call and kept; each caller gets a copy of its own.
    static const SpineRenderPolicy policy = buildCodePolicy();
    return policy;
}

} // namespace qrvn
