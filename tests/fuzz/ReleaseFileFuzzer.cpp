// A JDK's "release" file.
#include "probing/JavaMajorVersion.h"
#include "probing/JdkReleaseFileReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings = qrvn::JdkReleaseFileReader::parseKeyValues(
        std::string_view(reinterpret_cast<const char*>(data), size));
    // Reached only when the input yields this key, with its value exactly as parsed.
    if (const auto version = settings.find("JAVA_VERSION"); version != settings.end())
        qrvn::javaMajorVersionOfBareVersion(version->second);
    // The whole input is read as version text too, so this reader runs without any JAVA_VERSION
    // entry.
    qrvn::javaMajorVersion(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
