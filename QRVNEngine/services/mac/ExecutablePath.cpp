/*
 * Asks dyld for the program's path and lets realpath resolve its links and relative parts; a
 * failure of either gives nothing.
 */
#include "services/posix/ExecutablePath.h"

#include <cstdint>
#include <cstdlib>
#include <mach-o/dyld.h>
#include <vector>

namespace qrvn {

std::optional<std::filesystem::path> currentExecutablePath() {
    std::uint32_t size = 0;
    // Without a buffer this call only stores the size needed.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return std::nullopt;
    char* resolved = realpath(buffer.data(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::filesystem::path path(resolved);
    std::free(resolved);
    return path;
}

} // namespace qrvn
