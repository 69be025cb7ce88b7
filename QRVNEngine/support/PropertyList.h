#pragma once
// Property lists from outside (XML or binary) read without trusting them: one parse that
// refuses oversized, too deeply nested or self-referring input before the parser sees it (the
// parser and the tree's release recurse once per level), and one length-aware way to read a
// string, so that a NUL inside a text neither cuts it short nor stops the program.

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qrvn {

// The largest property list read: the files the engine reads are a few kilobytes.
inline constexpr std::size_t kMaxPropertyListBytes = 8u << 20;
// The deepest nesting of arrays and dictionaries read: real files nest a few levels.
inline constexpr int kMaxPropertyListDepth = 512;
// The most values a binary property list may stand for, an object counted once for each
// reference to it (shared objects would otherwise multiply into a tree of any size), and the
// most objects it may hold.
inline constexpr std::uint64_t kMaxPropertyListValues = 1u << 20;

struct PropertyListFree {
    void operator()(plist_t node) const {
        if (node)
            plist_free(node);
    }
};
using PropertyList = std::unique_ptr<std::remove_pointer_t<plist_t>, PropertyListFree>;

// Whether `bytes` are read as the binary form (else as XML).
inline bool isBinaryPropertyList(std::string_view bytes) {
    return bytes.starts_with("bplist00");
}

// Why `bytes` are not handed to the parser, as a sentence: empty, over kMaxPropertyListBytes,
// nested deeper than kMaxPropertyListDepth, a binary object inside itself, more than
// kMaxPropertyListValues values, or damage in the nesting itself. Nothing when the parser may
// read them (it may still find them no property list). A "bplist00" start is read as the
// binary form, anything else as XML. Reads without recursion, in time linear in the size.
std::optional<std::string> propertyListRefusal(std::string_view bytes);

// The parsed tree; empty when propertyListRefusal refuses the bytes or they are no property
// list. Never aborts.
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
