/*
 * Keeps typed values in a map and a log of writes beside it, both under one mutex, so one thread
 * may write while another reads. `set` updates both, `seed` only the map, and readers get copies
 * that later writes don't touch.
 */
#include "fakes/RecordingKeyValueStore.h"

namespace qrvn::test {

std::optional<std::string> RecordingKeyValueStore::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // A value of another type reads as absent: with a bool stored under the key this gives none,
    // though `contains` gives true.
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    return std::nullopt;
}

bool RecordingKeyValueStore::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return false;
    const auto* value = std::get_if<bool>(&it->second);
    return value && *value;
}

void RecordingKeyValueStore::set(const std::optional<KeyValue>& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
    // Logged even when the map stays the same, as when a missing key is removed.
    changes_.push_back({key, value});
}

void RecordingKeyValueStore::seed(const std::string& key, KeyValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

bool RecordingKeyValueStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

std::vector<RecordingKeyValueStore::Change> RecordingKeyValueStore::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

} // namespace qrvn::test
