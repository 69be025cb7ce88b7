// What the JDK package installer reads from outside: Adoptium's answers (the latest installer
// of a version, the available releases) and the output of `pkgutil --check-signature`. The
// first byte picks the reader.
#include "FuzzInput.h"
#include "downloads/AdoptiumAPI.h"
#include "homebrew/PackageInstallHelpers.h"
#include "support/Text.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const auto reader = input.flags() % 3;
    const std::string_view text = input.rest();
    try {
        switch (reader) {
        case 0: {
            const auto asset = qrvn::AdoptiumAPI::decodeLatestInstaller(text, 21, "aarch64");
            if (qrvn::graphemeCount(asset.checksum) != 64)
                __builtin_trap();
            break;
        }
        case 1:
            qrvn::AdoptiumAPI::decodeAvailableReleases(text);
            break;
        default:
            qrvn::showsDeveloperIDInstaller(text, "JCDTMS22B4");
            break;
        }
    } catch (const std::runtime_error&) {
        // Every refusal of the readers is a runtime error (decoding, no installer, coded errors).
    }
    return 0;
}
