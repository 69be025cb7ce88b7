#pragma once
// Where the running program's file is: from the kernel's link /proc/self/exe on Linux
// (services/linux/), from the loader on the Mac (services/mac/).

#include <filesystem>
#include <optional>

namespace qrvn {

// The absolute path of the running program's file, links resolved; nothing when the system
// does not tell.
std::optional<std::filesystem::path> currentExecutablePath();

} // namespace qrvn
