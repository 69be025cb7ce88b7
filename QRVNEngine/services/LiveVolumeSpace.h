#pragma once

#include "services/VolumeSpaceReading.h"

namespace qrvn {

class LiveVolumeSpace final : public VolumeSpaceReading {
public:
    std::optional<std::int64_t> availableCapacity(const std::string& path) const override;
};

} // namespace qrvn
