#pragma once
// Xcode's licence agreement: what was read about it on this Mac.

#include "support/RawValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qrvn {

struct XcodeLicense {
    // How reading Xcode's system preferences file went.
    enum class PreferencesState { absent, unreadable, read };

    // What was read about the selected Xcode's licence; a field is absent when its file could
    // not be read or lacks the key.
    struct Evidence {
        std::optional<std::string> xcodeVersion;  // Info.plist CFBundleShortVersionString
        std::optional<std::string> xcodeBuild;    // version.plist ProductBuildVersion
        std::optional<std::string> licenseID;     // LicenseInfo.plist licenseID
        std::optional<std::string> licenseType;   // LicenseInfo.plist licenseType
        std::optional<std::string> licenseAgreed; // the preferences' agreement value
        PreferencesState preferencesState = PreferencesState::absent;
        std::optional<std::int32_t> checkExit; // the preceding licence check; -1 on time-out

        bool operator==(const Evidence&) const = default;
    };
};

template <> struct RawValues<XcodeLicense::PreferencesState> {
    using E = XcodeLicense::PreferencesState;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::absent, "absent"},
        {E::unreadable, "unreadable"},
        {E::read, "read"},
    }};
};

} // namespace qrvn
