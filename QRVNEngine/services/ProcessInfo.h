#pragma once
// Facts about the running system, as the platform reports them.

#include "services/OperatingSystemVersion.h"

#include <filesystem>
#include <string_view>

namespace qrvn {

struct ProcessInfo {
    // The running macOS version, read from the system's version file; all zeros when there
    // is none (not on a Mac).
    static OperatingSystemVersion
    operatingSystemVersion(const std::filesystem::path& versionFile =
                               "/System/Library/CoreServices/SystemVersion.plist");

    // The "ProductVersion" of a SystemVersion property list (XML or binary); zeros when absent.
    static OperatingSystemVersion parseSystemVersion(std::string_view plistBytes);
};

} // namespace qrvn
