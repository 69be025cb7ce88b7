/*
 * Keeps typed values in a map and logs each call to set() in order, so that a test can check both
 * the final settings and the writes that led to them. Reads and writes share one mutex, and the
 * log is handed out as a copy.
 */
#include "fakes/InMemoryKeyValueStore.h"

namespace qrvn::test {

std::optional<std::string> InMemoryKeyValueStore::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    return std::nullopt;
}

bool InMemoryKeyValueStore::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return false;
    const auto* value = std::get_if<bool>(&it->second);
    return value && *value;
}

void InMemoryKeyValueStore::set(const std::optional<KeyValue>& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
    // Removals are logged too, with an empty value, even if the key was absent.
    changes_.push_back({key, value});
}

// Puts a starting value in place without logging it as a change.
void InMemoryKeyValueStore::seed(const std::string& key, KeyValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

bool InMemoryKeyValueStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

std::vector<InMemoryKeyValueStore::Change> InMemoryKeyValueStore::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

} // namespace qrvn::test
