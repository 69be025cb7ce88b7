#pragma once
// The texts of the readiness warning screens: an old macOS, the network and the disk.

#include "probing/DiskReadinessConfig.h"
#include "probing/NetworkReadinessConfig.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qrvn {

struct ReadinessScreenCopy {
    std::string windowTitle;
    std::string headline;
    std::string body;
    std::string continueLabel;
    std::string stopLabel;

    static ReadinessScreenCopy macOSTooOld(int majorVersion);
    static ReadinessScreenCopy network(NetworkVerdict verdict,
                                       std::optional<std::int64_t> estimatedInstallSeconds,
                                       std::int64_t estimatedPayloadBytes);
    static ReadinessScreenCopy disk(DiskVerdict verdict, std::optional<std::int64_t> availableBytes,
                                    std::int64_t worstCaseBytes, DiskLimit limit);

    // Decimal gigabytes: one decimal below 10 GB ("1.5 GB"), whole numbers above ("12 GB").
    static std::string gigabytesText(std::int64_t bytes);

    bool operator==(const ReadinessScreenCopy&) const = default;
};

} // namespace qrvn
