#include "support/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qrvn {

PropertyList parsePropertyList(std::string_view bytes) {
    if (propertyListRefusal(bytes))
        return {};
    // A copy with a terminator after the data, in case the parser looks past its end. The
    // form is chosen here, as the scan read it, never by the parser's own guess.
    std::string copy(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    plist_t root = nullptr;
    if (isBinaryPropertyList(bytes))
        plist_from_bin(copy.c_str(), size, &root);
    else
        plist_from_xml(copy.c_str(), size, &root);
    return PropertyList(root);
}

std::optional<std::string> propertyListString(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // plist_get_string_val asserts that the text holds no NUL; the pointer and its length
    // read any text.
    std::uint64_t length = 0;
    const char* characters = plist_get_string_ptr(node, &length);
    if (!characters)
        return std::string();
    return std::string(characters, static_cast<std::size_t>(length));
}

std::optional<std::string> propertyListString(plist_t dictionary, const std::string& key) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT)
        return std::nullopt;
    return propertyListString(plist_dict_get_item(dictionary, key.c_str()));
}

namespace {

bool textsAreWhole(plist_t node, int depth) {
    if (!node)
        return true;
    if (depth > kMaxPropertyListDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* characters = plist_get_string_ptr(node, &length);
        return !characters ||
               std::memchr(characters, '\0', static_cast<std::size_t>(length)) == nullptr;
    }
    case PLIST_ARRAY: {
        const std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i)
            if (!textsAreWhole(plist_array_get_item(node, i), depth + 1))
                return false;
        return true;
    }
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        bool whole = true;
        for (;;) {
            // Without a place for the key: reading a key holding a NUL asserts.
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, nullptr, &value);
            if (!value)
                break;
            if (!textsAreWhole(value, depth + 1)) {
                whole = false;
                break;
            }
        }
        std::free(iterator);
        return whole;
    }
    default:
        return true;
    }
}

} // namespace

bool propertyListTextsAreWhole(plist_t node) {
    return textsAreWhole(node, 0);
}

} // namespace qrvn
