#include "services/ProcessInfo.h"

#include "services/LiveFileSystem.h"

#include <plist/plist.h>

#include <cstdlib>
#include <sstream>

namespace qrvn {

OperatingSystemVersion ProcessInfo::parseSystemVersion(std::string_view bytes) {
    OperatingSystemVersion version;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return version;
    std::string text;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(root, "ProductVersion");
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            char* value = nullptr;
            plist_get_string_val(node, &value);
            text = value ? value : "";
            std::free(value);
        }
    }
    plist_free(root);
    int* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    std::istringstream in(text);
    std::string piece;
    for (int i = 0; i < 3 && std::getline(in, piece, '.'); ++i) {
        char* end = nullptr;
        const long n = std::strtol(piece.c_str(), &end, 10);
        if (piece.empty() || *end != '\0' || n < 0)
            return OperatingSystemVersion{};
        *parts[i] = static_cast<int>(n);
    }
    return version;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion(const std::filesystem::path& versionFile) {
    try {
        return parseSystemVersion(readFileBytes(versionFile));
    } catch (const std::exception&) {
        return OperatingSystemVersion{};
    }
}

} // namespace qrvn
