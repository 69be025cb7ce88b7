/*
 * Rates free disk space against the worst-case install size plus headroom, or against a higher
 * floor while developer tools are pending.
 */
#include "probing/DiskReadinessConfig.h"

#include <algorithm>
#include <cmath>

namespace qrvn {

// An unmeasured disk gives no warning.
bool DiskReadinessResult::needsWarning() const {
    return verdict == DiskVerdict::low || verdict == DiskVerdict::critical;
}

std::int64_t DiskReadinessConfig::worstCaseWithHeadroom() const {
    // NaN would pass through std::max and make the final cast undefined, so it counts as no
    // headroom, as negative fractions do.
    const double fraction = std::isnan(headroomFraction) ? 0 : std::max(headroomFraction, 0.0);
    const double bytes = std::ceil(static_cast<double>(worstCaseInstallBytes) * (1 + fraction));
    // The bounds lie just inside the 64-bit range, since casting a larger double is undefined.
    return static_cast<std::int64_t>(std::clamp(bytes, -9.0e18, 9.0e18));
}

DiskReadinessResult DiskReadinessConfig::evaluate(std::optional<std::int64_t> availableBytes,
                                                  bool commandLineToolsPending) const {
    const std::int64_t withHeadroom = worstCaseWithHeadroom();
    DiskReadinessResult result;
    result.availableBytes = availableBytes;
    result.worstCaseBytes = worstCaseInstallBytes;
    result.headroomBytes = withHeadroom - worstCaseInstallBytes;
    std::int64_t required = withHeadroom;
    result.limit = DiskLimit::footprint;
    // The floor can only raise the requirement, and limit records which of the two decided.
    if (commandLineToolsPending && withHeadroom < commandLineToolsFloorBytes) {
        required = commandLineToolsFloorBytes;
        result.limit = DiskLimit::commandLineTools;
    }
    result.requiredBytes = required;

    // Critical is tested before low, so it wins when both apply.
    if (!availableBytes)
        result.verdict = DiskVerdict::unmeasured;
    else if (*availableBytes < criticalFreeBytes)
        result.verdict = DiskVerdict::critical;
    else if (*availableBytes < required)
        result.verdict = DiskVerdict::low;
    else
        result.verdict = DiskVerdict::ok;
    return result;
}

} // namespace qrvn
