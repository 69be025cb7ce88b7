/*
 * Finds the running program's file by reading the /proc/self/exe link, and gives nothing unless
 * that yields an absolute path.
 */
#include "services/posix/ExecutablePath.h"

#include <system_error>

namespace qrvn {

std::optional<std::filesystem::path> currentExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty() || path.is_relative())
        return std::nullopt;
    return path;
}

} // namespace qrvn
