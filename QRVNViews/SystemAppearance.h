#pragma once
// Where the appearance comes from: the system's light or dark look and its reduce-motion
// setting, read from the user's preferences. On a Mac the effective values come from the
// system (views/mac/); elsewhere from the preference files a Mac keeps in the home folder
// (views/linux/), as the simulated Mac has them. Tests set the Appearance directly.

#include "views/QRVNTheme.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qrvn {

struct SystemAppearance {
    ColorScheme scheme = ColorScheme::light;
    bool reduceMotion = false;
};

// The look of the global preference "AppleInterfaceStyle": dark only for "Dark"; absent,
// empty or any other value is light.
ColorScheme colorSchemeForInterfaceStyle(const std::optional<std::string>& interfaceStyle);

// The appearance the preference files of `preferencesFolder` (a Mac's ~/Library/Preferences)
// give: ".GlobalPreferences.plist" for the look, "com.apple.universalaccess.plist"'s
// "reduceMotion" for motion. A missing, oversized or damaged file counts as light with motion.
SystemAppearance appearanceFromPreferenceFiles(const std::filesystem::path& preferencesFolder);

// The system's current appearance (one file per system).
SystemAppearance readSystemAppearance();

// Sets `appearance` from the system now, and again whenever the application becomes active
// (the user may have changed it meanwhile). Call once the QGuiApplication exists.
void followSystemAppearance(Appearance& appearance);

} // namespace qrvn
