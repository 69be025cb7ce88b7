#pragma once
// The disk test that must confirm a silent step's stall: a step that prints nothing but keeps
// writing (or freeing) 4 MiB or more of the watched volume every probe interval is alive.

#include "services/VolumeSpaceReading.h"
#include "support/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qrvn {

struct StallGate {
    std::shared_ptr<const VolumeSpaceReading> space{};
    std::string path{};        // on the volume to watch
    double probeInterval = 30; // least seconds between two readings that are compared
    std::optional<std::int64_t> baseline{};
    std::optional<Clock::TimePoint> baselineAt{};

    static constexpr std::int64_t movementBytes = 4'194'304;

    // The first reading only sets the baseline (no stall); a reading at least `probeInterval`
    // after it confirms the stall when the free space moved less than `movementBytes`, and
    // becomes the new baseline. A reading sooner than that changes nothing. A failed reading
    // (or no reader) confirms the stall and clears the baseline.
    bool confirmsStall(Clock::TimePoint now);
};

} // namespace qrvn
