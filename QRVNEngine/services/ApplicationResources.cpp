/*
 * Finds the shipped resource folder from the running program's own path, then a named folder
 * inside it. Each step answers with nothing instead of a guess when its folder is missing.
 */
#include "services/ApplicationResources.h"

#include "services/posix/ExecutablePath.h"

#include <system_error>

namespace qrvn {

namespace fs = std::filesystem;

std::optional<fs::path> ApplicationResources::folderFor(const fs::path& executable) {
    const auto programFolder = executable.parent_path();
    for (const char* relative : {"../Resources", "../share/quorvane"}) {
        // Normalising works on the text alone: "/opt/x/bin" with "../share/quorvane" becomes
        // "/opt/x/share/quorvane", and no link is resolved on the way.
        const auto candidate = (programFolder / relative).lexically_normal();
        // With an error code, a candidate that can't be examined counts as absent instead of
        // throwing.
        std::error_code error;
        if (fs::is_directory(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> ApplicationResources::folder() {
    const auto executable = currentExecutablePath();
    if (!executable)
        return std::nullopt;
    return folderFor(*executable);
}

std::optional<fs::path> ApplicationResources::subfolder(std::string_view subfolder,
                                                        std::string_view name) {
    const auto resources = folder();
    // One plain name: never a path that leaves the resource folder.
    if (!resources || subfolder.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || subfolder.find("..") != std::string_view::npos)
        return std::nullopt;
    const auto candidate = *resources / subfolder / name;
    std::error_code error;
    if (!fs::is_directory(candidate, error))
        return std::nullopt;
    return candidate;
}

} // namespace qrvn
