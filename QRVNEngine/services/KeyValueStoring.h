#pragma once
// Persistent key-value settings (the user defaults).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

using KeyValue = std::variant<std::string, bool, std::int64_t, double, std::vector<std::string>>;

class KeyValueStoring {
public:
    virtual ~KeyValueStoring() = default;
    // The text stored under the key; nothing when absent or not text.
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // The Boolean stored under the key; false when absent. (`bool` is a keyword here.)
    virtual bool boolean(const std::string& key) const = 0;
    // Stores the value; an absent value removes the key.
    virtual void set(const std::optional<KeyValue>& value, const std::string& key) = 0;
};

} // namespace qrvn
