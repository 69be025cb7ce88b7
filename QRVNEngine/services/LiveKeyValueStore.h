#pragma once

#include "services/KeyValueStoring.h"

#include <filesystem>
#include <mutex>

namespace qrvn {

// The user defaults: a property list at ~/Library/Preferences/<bundle identifier>.plist,
// read on every look-up and rewritten atomically (mode 0600) on every change.
class LiveKeyValueStore final : public KeyValueStoring {
public:
    explicit LiveKeyValueStore(std::filesystem::path file);
    // The file of this application's bundle identifier in the user's home folder.
    static std::filesystem::path standardFile();

    std::optional<std::string> string(const std::string& key) const override;
    bool boolean(const std::string& key) const override;
    void set(const std::optional<KeyValue>& value, const std::string& key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

// The bundle identifier this build was made with.
const char* bundleIdentifier();

} // namespace qrvn
