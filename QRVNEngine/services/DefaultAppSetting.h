#pragma once

#include <filesystem>
#include <string>

namespace qrvn {

// Makes an app the default app for a content type. May throw PlatformError.
class DefaultAppSetting {
public:
    virtual ~DefaultAppSetting() = default;
    virtual void setDefaultApp(const std::filesystem::path& appLocation,
                               const std::string& contentType) = 0;
};

} // namespace qrvn
