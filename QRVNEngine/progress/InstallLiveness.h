#pragma once
// Whether an install that prints nothing is still writing to disk: samples the free space of the
// volume that holds a folder (the user's home folder) and reports how much it moved since the
// previous sample.

#include "services/VolumeSpaceReading.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qrvn {

struct InstallLiveness {
    // The previous free-space reading, shared by the progress panel and its ticker. One per panel.
    class Tracker {
    public:
        // The magnitude of the change since the previous reading (space freed counts as much as
        // space used); nothing for the first reading, and an empty reading clears the previous
        // one, so two good readings are needed again. Safe from any thread.
        std::optional<std::int64_t> recordReading(std::optional<std::int64_t> reading);

    private:
        std::mutex lock_;
        std::optional<std::int64_t> last_;
    };

    std::shared_ptr<VolumeSpaceReading> space;
    std::string path; // a path on the volume to watch

    // Reads the volume's free space (outside the tracker's lock) and records it in `tracker`.
    // A volume that cannot be read (or no reader) records an empty reading.
    std::optional<std::int64_t> diskMovement(Tracker& tracker) const;
};

} // namespace qrvn
