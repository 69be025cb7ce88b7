#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qrvn {

// Makes an app the default app for the content types of file-name extensions (given without
// the dot). Throws PlatformError when a change is refused or no extension has a usable type.
class DefaultAppSetting {
public:
    virtual ~DefaultAppSetting() = default;
    virtual void setDefaultApp(const std::filesystem::path& appLocation,
                               const std::vector<std::string>& extensions) = 0;
};

} // namespace qrvn
