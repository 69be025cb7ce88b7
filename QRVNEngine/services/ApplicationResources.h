#pragma once
// The files the program ships with it (the starter projects, the bundled skills), found
// relative to the program's own file: in an application bundle beside Contents/MacOS in
// Contents/Resources, in an installed (or built) Linux tree in <prefix>/share/quorvane beside
// <prefix>/bin.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qrvn {

struct ApplicationResources {
    // The resource folder for a program at `executable`: the first existing folder of
    // <its folder>/../Resources and <its folder>/../share/quorvane. Nothing when neither exists.
    static std::optional<std::filesystem::path> folderFor(const std::filesystem::path& executable);

    // The resource folder of the running program. Never fails.
    static std::optional<std::filesystem::path> folder();

    // The folder `name` inside the resource subfolder `subfolder` ("example-projects"), when it
    // exists as a folder.
    static std::optional<std::filesystem::path> subfolder(std::string_view subfolder,
                                                          std::string_view name);
};

} // namespace qrvn
