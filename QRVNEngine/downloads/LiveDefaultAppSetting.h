#pragma once
// The default-app setting over the user's Launch Services handler list: each extension's
// declared content type gets one "LSHandlers" entry naming the app's bundle identifier, in
// "~/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist"
// (written whole and atomically, mode 0600; other entries and keys are kept).

#include "services/DefaultAppSetting.h"
#include "services/FileSystemOperating.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class LiveDefaultAppSetting final : public DefaultAppSetting {
public:
    explicit LiveDefaultAppSetting(std::shared_ptr<FileSystemOperating> fs) : fs_(std::move(fs)) {}

    // Sets the app for each distinct declared type of the extensions, in their order. Throws
    // when the app has no bundle identifier, the handler list cannot be read or written, or
    // no extension has a declared type (an undeclared one would only get a dynamic type, and
    // is skipped).
    void setDefaultApp(const std::filesystem::path& appLocation,
                       const std::vector<std::string>& extensions) override;

    // The content type declared for a file-name extension (any case); nothing when none is.
    static std::optional<std::string> contentType(const std::string& extension);

    // The handler list's file in the home folder.
    std::filesystem::path handlersFile() const;

private:
    std::shared_ptr<FileSystemOperating> fs_;
};

} // namespace qrvn
