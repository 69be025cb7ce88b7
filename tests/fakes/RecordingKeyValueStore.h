#pragma once
// User defaults in memory for tests that also record every change in order, so a test can tell
// which keys were written or removed, and whether the store was touched at all.

#include "services/KeyValueStoring.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class RecordingKeyValueStore final : public KeyValueStoring {
public:
    struct Change {
        std::string key;
        std::optional<KeyValue> value; // none: the key was removed
        bool operator==(const Change&) const = default;
    };

    std::optional<std::string> string(const std::string& key) const override;
    bool boolean(const std::string& key) const override;
    void set(const std::optional<KeyValue>& value, const std::string& key) override;

    // Sets a value without recording it as a change.
    void seed(const std::string& key, KeyValue value);
    bool contains(const std::string& key) const;
    std::vector<Change> changes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, KeyValue> values_;
    std::vector<Change> changes_;
};

} // namespace qrvn::test
