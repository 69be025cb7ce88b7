#include "services/ProcessInfo.h"

#include "services/LiveFileSystem.h"
#include "support/PropertyList.h"

#include <cstdlib>
#include <sstream>

namespace qrvn {

OperatingSystemVersion ProcessInfo::parseSystemVersion(std::string_view bytes) {
    OperatingSystemVersion version;
    const PropertyList root = parsePropertyList(bytes);
    if (!root)
        return version;
    const std::string text = propertyListString(root.get(), "ProductVersion").value_or("");
    int* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    std::istringstream in(text);
    std::string piece;
    for (int i = 0; i < 3 && std::getline(in, piece, '.'); ++i) {
        char* end = nullptr;
        const long n = std::strtol(piece.c_str(), &end, 10);
        if (piece.empty() || end != piece.c_str() + piece.size() || n < 0)
            return OperatingSystemVersion{};
        *parts[i] = static_cast<int>(n);
    }
    return version;
}

OperatingSystemVersion
ProcessInfo::operatingSystemVersion(const std::filesystem::path& versionFile) {
    try {
        return parseSystemVersion(readFileBytes(versionFile));
    } catch (const std::exception&) {
        return OperatingSystemVersion{};
    }
}

} // namespace qrvn
