// The output of the disk-image and signing tools that a download's checks read: the licence
// line of "hdiutil imageinfo" and the team of "codesign -dv".
#include "FuzzInput.h"
#include "downloads/DownloadedAppSteps.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const std::string text(input.rest());
    qrvn::DownloadedAppSteps::asksForLicence(text);
    if (const auto team = qrvn::DownloadedAppSteps::teamIdentifier(text))
        qrvn::DownloadedAppSteps::notarizationRequirement(*team);
    return 0;
}
