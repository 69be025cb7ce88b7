#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qrvn {

class VolumeSpaceReading {
public:
    virtual ~VolumeSpaceReading() = default;
    // Free bytes of the volume that holds the path; nothing when it cannot be read.
    virtual std::optional<std::int64_t> availableCapacity(const std::string& path) const = 0;
};

} // namespace qrvn
