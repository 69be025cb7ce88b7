/*
 * Holds typed settings in one mutex-guarded map, where set() stores or erases a value and the
 * getters return it only if it has the type they ask for.
 */
#pragma once
// Settings kept in memory for tests.

#include "services/KeyValueStoring.h"

#include <map>
#include <mutex>

namespace qrvn::test {

class InMemoryKeyValueStore final : public KeyValueStoring {
public:
    std::optional<std::string> string(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        if (found == values_.end())
            return std::nullopt;
        if (const auto* text = std::get_if<std::string>(&found->second))
            return *text;
        return std::nullopt;
    }
    // A missing key and a value of another type both read as false, so text such as "true" is not
    // converted.
    bool boolean(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        if (found == values_.end())
            return false;
        const auto* truth = std::get_if<bool>(&found->second);
        return truth && *truth;
    }
    // An empty optional removes the key, after which the getters give their missing-key results.
    void set(const std::optional<KeyValue>& value, const std::string& key) override {
        std::lock_guard lock(mutex_);
        if (value)
            values_[key] = *value;
        else
            values_.erase(key);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, KeyValue> values_;
};

} // namespace qrvn::test
