#pragma once
// Property lists from outside (XML or binary) read without trusting them: one parse that
// refuses oversized input and one length-aware way to read a string, so that a NUL inside a
// text neither cuts it short nor stops the program.

#include <plist/plist.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

// The largest property list read: the files the engine reads are a few kilobytes.
inline constexpr std::size_t kMaxPropertyListBytes = 8u << 20;

struct PropertyListFree {
    void operator()(plist_t node) const {
        if (node)
            plist_free(node);
    }
};
using PropertyList = std::unique_ptr<std::remove_pointer_t<plist_t>, PropertyListFree>;

// The parsed tree; empty when the bytes are empty, over kMaxPropertyListBytes or not a
// property list. Never aborts.
PropertyList parsePropertyList(std::string_view bytes);

// The text of a string node, NULs included; nothing for a missing node or another type.
std::optional<std::string> propertyListString(plist_t node);

// The text under `key` of a dictionary node; nothing when the node is no dictionary, the key is
// absent or holds no text.
std::optional<std::string> propertyListString(plist_t dictionary, const std::string& key);

// Whether every text value of the tree is free of NUL characters, so that the tree can be
// written back as XML without losing or cutting anything.
bool propertyListTextsAreWhole(plist_t node);

} // namespace qrvn
