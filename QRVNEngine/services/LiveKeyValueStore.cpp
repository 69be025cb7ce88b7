/*
 * Keeps settings in a property list on disk and holds no copy in memory: string, boolean and set
 * each take the mutex and parse the file anew through load. A change is made to that fresh
 * dictionary, turned into XML and written over the file as a whole. A missing or unreadable file
 * comes back from load as an empty dictionary, so callers do not check for one. Since load may
 * move a file aside, even a look-up can change the disk.
 */
#include "services/LiveKeyValueStore.h"

#include "services/AtomicFile.h"
#include "services/LiveFileSystem.h"
#include "support/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace qrvn {

namespace {

using Plist = PropertyList;

// The stored dictionary. A missing file gives an empty one. A file that cannot be read (not a
// regular file, over kMaxPropertyListBytes, refused by propertyListRefusal (nested too deeply,
// say), not a property list, no dictionary at its root, a text holding a NUL that could not be
// written back) is moved aside to "<file>.damaged" and
// the store starts empty, so one damaged file costs the settings, never a launch.
Plist load(const std::filesystem::path& file) {
    struct stat st {};
    // Only ENOENT counts as missing. After another failure st keeps its zeros, S_ISREG is false
    // and the file takes the damaged path.
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return Plist(plist_new_dict());
    Plist dict;
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxPropertyListBytes) {
        try {
            dict = parsePropertyList(readFileBytes(file));
        } catch (...) {
            // Unreadable: moved aside below.
        }
    }
    // dict is still null when the size test failed or parsing threw, so it is tested before its
    // type is asked for.
    if (dict && plist_get_node_type(dict.get()) == PLIST_DICT &&
        propertyListTextsAreWhole(dict.get()))
        return dict;
    // rename replaces an earlier .damaged file, so only the latest is kept. The store starts empty
    // whether or not the move succeeds.
    std::rename(file.c_str(), (file.string() + ".damaged").c_str());
    return Plist(plist_new_dict());
}

// Gives a new node that the caller owns; set passes it to the dictionary, which frees it from then
// on.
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

// The identifier names the file, so a build with another identifier reads and writes other
// settings.
std::filesystem::path LiveKeyValueStore::standardFile() {
    return (currentHomeDirectory() / "Library" / "Preferences" /
            (std::string(bundleIdentifier()) + ".plist"));
}

std::optional<std::string> LiveKeyValueStore::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    Plist dict = load(file_);
    return propertyListString(dict.get(), key);
}

// A missing key reads as false, and so does a list or another node type not handled here. Numbers
// are true unless zero.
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
        // Exact spellings only: "YES" and "1" give true, "Yes" and "on" give false.
        const std::string s = propertyListString(node).value_or("");
        return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "1";
    }
    default:
        return false;
    }
}

// Load, change and write stay under one lock; otherwise two threads could both start from the old
// file, and the later write would drop the other's key.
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
    // Copied by length before libplist's buffer is freed below.
    std::string bytes(xml ? xml : "", length);
    plist_to_xml_free(xml);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    writeFileAtomically(file_, bytes, 0600);
}

} // namespace qrvn
