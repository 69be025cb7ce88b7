#pragma once
// A macOS version as the process information reports it.

namespace qrvn {

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;

    bool operator==(const OperatingSystemVersion&) const = default;
};

} // namespace qrvn
