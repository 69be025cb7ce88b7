// Property lists as the engine reads them: SystemVersion.plist, Xcode's and a JDK's plists and
// the settings file, in XML or binary. The scan before the parser is checked against what the
// parser builds: a tree it lets through is never deeper or larger than its bounds.
#include "probing/JdkReleaseFileReader.h"
#include "services/ProcessInfo.h"
#include "support/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The tree's levels of arrays and dictionaries and its count of values, walked without
// recursion.
std::pair<int, std::uint64_t> shape(plist_t root) {
    int deepest = 0;
    std::uint64_t values = 0;
    std::vector<std::pair<plist_t, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++values;
        const plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT)
            continue;
        deepest = std::max(deepest, depth + 1);
        if (type == PLIST_ARRAY) {
            for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
            continue;
        }
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, nullptr, &value);
            if (!value)
                break;
            pending.emplace_back(value, depth + 1);
        }
        std::free(iterator);
    }
    return {deepest, values};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto refusal = qrvn::propertyListRefusal(bytes);
    const qrvn::PropertyList root = qrvn::parsePropertyList(bytes);
    if (refusal && root)
        std::abort(); // a refused list is never parsed
    if (root) {
        const auto [depth, values] = shape(root.get());
        // The count of values bounds the binary form, where shared objects multiply (its scan
        // counts the keys too).
        if (depth > qrvn::kMaxPropertyListDepth ||
            (qrvn::isBinaryPropertyList(bytes) && values > qrvn::kMaxPropertyListValues))
            std::abort();
        qrvn::propertyListTextsAreWhole(root.get());
        qrvn::propertyListString(root.get());
        for (const char* key : {"ProductVersion", "licenseID", "CFBundleShortVersionString"})
            qrvn::propertyListString(root.get(), key);
        if (plist_get_node_type(root.get()) == PLIST_DICT)
            qrvn::propertyListString(plist_dict_get_item(root.get(), "JavaVM"), "JVMVersion");
        // The settings store writes back what it read whole.
        if (plist_get_node_type(root.get()) == PLIST_DICT &&
            qrvn::propertyListTextsAreWhole(root.get())) {
            char* xml = nullptr;
            std::uint32_t length = 0;
            plist_to_xml(root.get(), &xml, &length);
            plist_to_xml_free(xml);
        }
    }
    qrvn::ProcessInfo::parseSystemVersion(bytes);
    return 0;
}
