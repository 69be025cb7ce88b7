#pragma once
// Reads the JDK folders in /Library/Java/JavaVirtualMachines that the system's JDK list left
// out: from the JDK's `release` file or, failing that, from the bundle's Info.plist.

#include "probing/JDKInfo.h"
#include "services/FileSystemOperating.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct JdkReleaseFileReader {
    std::shared_ptr<FileSystemOperating> fs;

    // The JDKs of the folders (entry names of the system JDK folder) that no JDK of the system
    // list lies in, in the order of the names. Never fails.
    std::vector<JDKInfo> installedJDKs(const std::vector<std::string>& entryNames,
                                       const std::vector<JDKInfo>& systemList) const;

    // The JDK in the folder of that name: from its release file, else from its Info.plist.
    std::optional<JDKInfo> jdkInfo(const std::string& folderName) const;

    // From <home>/release: JAVA_VERSION (which must state a major version) and IMPLEMENTOR.
    std::optional<JDKInfo> releaseFileInfo(const std::string& home) const;

    // From <folder>/Contents/Info.plist: the JVMVersion string of the JavaVM dictionary.
    std::optional<JDKInfo> infoPlistInfo(const std::string& folderName,
                                         const std::string& home) const;

    // The KEY=value settings of a release file: blanks and tabs trimmed, one pair of double
    // quotes around a value removed, the later of two equal keys kept.
    static std::map<std::string, std::string> parseKeyValues(std::string_view text);
};

} // namespace qrvn
