#include "services/LiveKeyValueStore.h"

#include "services/LiveFileSystem.h"
#include "services/AtomicFile.h"

#include <plist/plist.h>

#include <memory>

namespace qrvn {

namespace {

struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p)
            plist_free(p);
    }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// The stored dictionary; an empty one when the file is missing or unreadable.
Plist load(const std::filesystem::path& file) {
    Plist dict;
    try {
        std::string bytes = readFileBytes(file);
        plist_t parsed = nullptr;
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
        dict.reset(parsed);
    } catch (...) {
        // A missing or unreadable file reads as no settings, as this function promises.
    }
    if (!dict || plist_get_node_type(dict.get()) != PLIST_DICT)
        dict.reset(plist_new_dict());
    return dict;
}

plist_t makeNode(const KeyValue& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return plist_new_string(v.c_str());
            else if constexpr (std::is_same_v<T, bool>)
                return plist_new_bool(v ? 1 : 0);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return plist_new_uint(static_cast<uint64_t>(v));
            else if constexpr (std::is_same_v<T, double>)
                return plist_new_real(v);
            else {
                plist_t array = plist_new_array();
                for (const auto& item : v)
                    plist_array_append_item(array, plist_new_string(item.c_str()));
                return array;
            }
        },
        value);
}

} // namespace

const char* bundleIdentifier() {
#ifdef QRVN_BUNDLE_IDENTIFIER
    return QRVN_BUNDLE_IDENTIFIER;
#else
    return "com.quorvane.apps";
#endif
}

LiveKeyValueStore::LiveKeyValueStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path LiveKeyValueStore::standardFile() {
    return (currentHomeDirectory() / "Library" / "Preferences" /
                             (std::string(bundleIdentifier()) + ".plist"));
}

std::optional<std::string> LiveKeyValueStore::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    Plist dict = load(file_);
    plist_t node = plist_dict_get_item(dict.get(), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

bool LiveKeyValueStore::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    Plist dict = load(file_);
    plist_t node = plist_dict_get_item(dict.get(), key.c_str());
    if (!node)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        uint64_t n = 0;
        plist_get_uint_val(node, &n);
        return n != 0;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d != 0;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string s = text ? text : "";
        std::free(text);
        return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "1";
    }
    default:
        return false;
    }
}

void LiveKeyValueStore::set(const std::optional<KeyValue>& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    Plist dict = load(file_);
    if (value)
        plist_dict_set_item(dict.get(), key.c_str(), makeNode(*value));
    else
        plist_dict_remove_item(dict.get(), key.c_str());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    std::string bytes(xml ? xml : "", length);
    plist_to_xml_free(xml);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    writeFileAtomically(file_, bytes, 0600);
}

} // namespace qrvn
