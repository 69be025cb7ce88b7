#pragma once
// One installed JDK, as its source (release file, property list, java_home) describes it.
// Its identity is its path.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace qrvn {

struct JDKInfo {
    std::string version;        // as the source states it: "21.0.2", "1.8.0_402"
    std::string vendor;         // empty when the source names none
    std::string architecture;   // "arm64"; empty when the source gives none
    std::filesystem::path path; // the JDK's home folder (the one holding bin/java)

    bool operator==(const JDKInfo&) const = default;
};

} // namespace qrvn

template <> struct std::hash<qrvn::JDKInfo> {
    std::size_t operator()(const qrvn::JDKInfo& jdk) const noexcept {
        std::size_t seed = 0;
        for (const std::string* part : {&jdk.version, &jdk.vendor, &jdk.architecture})
            seed = seed * 31 + std::hash<std::string>()(*part);
        return seed * 31 + std::hash<std::string>()(jdk.path.string());
    }
};
