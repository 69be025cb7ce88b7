#include "services/LiveVolumeSpace.h"

#include <limits>
#include <sys/statvfs.h>

namespace qrvn {

std::optional<std::int64_t> LiveVolumeSpace::availableCapacity(const std::string& path) const {
    struct statvfs st {};
    if (path.empty() || statvfs(path.c_str(), &st) != 0 || st.f_frsize == 0)
        return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    if (bytes > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

} // namespace qrvn
