/*
 * Fills the gaps in the system's JDK list by looking into the folders it does not mention. Folder
 * names already covered by a listed path are set aside; each remaining folder is tried through its
 * release file and then its Info.plist. Both sources must yield a version with a readable major
 * number, and a folder that yields none is dropped silently. Read failures are turned into an
 * empty result at each source, which is what lets the next one be tried.
 */
#include "probing/JdkReleaseFileReader.h"

#include "probing/JavaMajorVersion.h"
#include "support/PropertyList.h"
#include "support/Text.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <set>

namespace qrvn {

namespace {

constexpr std::string_view jvmFolderPrefix = "/Library/Java/JavaVirtualMachines/";

std::string folderPath(const std::string& folderName) {
    return std::string(jvmFolderPrefix) + folderName;
}

std::string homePath(const std::string& folderName) {
    return folderPath(folderName) + "/Contents/Home";
}

bool statesMajorVersion(std::string_view version) {
    return javaMajorVersionOfBareVersion(version).has_value();
}

} // namespace

std::vector<JDKInfo>
JdkReleaseFileReader::installedJDKs(const std::vector<std::string>& entryNames,
                                    const std::vector<JDKInfo>& systemList) const {
    // Holds the first path component below the JDK folder:
    // "/Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home" adds "temurin-21.jdk", the
    // same form as the entry names it is compared with below.
    std::set<std::string> covered;
    for (const auto& jdk : systemList) {
        const std::string path = jdk.path.string();
        if (!hasPrefix(path, jvmFolderPrefix))
            continue;
        const auto pieces =
            splitAtCharacter(std::string_view(path).substr(jvmFolderPrefix.size()), "/", false);
        if (!pieces.empty())
            covered.insert(pieces.front());
    }
    std::vector<JDKInfo> found;
    for (const auto& name : entryNames) {
        if (covered.count(name))
            continue;
        if (auto jdk = jdkInfo(name))
            found.push_back(std::move(*jdk));
    }
    return found;
}

std::optional<JDKInfo> JdkReleaseFileReader::jdkInfo(const std::string& folderName) const {
    const auto home = homePath(folderName);
    if (auto jdk = releaseFileInfo(home))
        return jdk;
    return infoPlistInfo(folderName, home);
}

std::optional<JDKInfo> JdkReleaseFileReader::releaseFileInfo(const std::string& home) const {
    std::string text;
    try {
        text = fs->readString(home + "/release");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto settings = parseKeyValues(text);
    const auto version = settings.find("JAVA_VERSION");
    // An unusable version counts like a missing file, so jdkInfo still goes on to the Info.plist.
    if (version == settings.end() || !statesMajorVersion(version->second))
        return std::nullopt;
    const auto vendor = settings.find("IMPLEMENTOR");
    return JDKInfo{version->second, vendor == settings.end() ? std::string() : vendor->second,
                   std::string(), home};
}

std::optional<JDKInfo> JdkReleaseFileReader::infoPlistInfo(const std::string& folderName,
                                                           const std::string& home) const {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = fs->readData(folderPath(folderName) + "/Contents/Info.plist");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const PropertyList root = parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    // The nodes fetched from here on belong to the tree that root owns, so they must not be freed
    // separately or used after root is gone. Each node's type is checked before it is read as a
    // dictionary or string.
    const plist_t javaVM = plist_dict_get_item(root.get(), "JavaVM");
    if (!javaVM || plist_get_node_type(javaVM) != PLIST_DICT)
        return std::nullopt;
    const plist_t versionNode = plist_dict_get_item(javaVM, "JVMVersion");
    if (!versionNode || plist_get_node_type(versionNode) != PLIST_STRING)
        return std::nullopt;
    std::string version = propertyListString(versionNode).value_or("");
    if (!statesMajorVersion(version))
        return std::nullopt;
    return JDKInfo{std::move(version), std::string(), std::string(), home};
}

std::map<std::string, std::string> JdkReleaseFileReader::parseKeyValues(std::string_view text) {
    std::map<std::string, std::string> settings;
    for (const auto& line : splitLines(text)) {
        // Only the first equals sign splits the line, so a value may itself contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        auto key = trimmedSpacesAndTabs(std::string_view(line).substr(0, equals));
        auto value = trimmedSpacesAndTabs(std::string_view(line).substr(equals + 1));
        // The size check keeps a lone quote character from being taken for both ends of a pair;
        // "21.0.2" in quotes is 8 characters long and keeps the 6 in the middle.
        if (value.size() > 1 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!key.empty())
            settings[std::move(key)] = std::move(value);
    }
    return settings;
}

} // namespace qrvn
