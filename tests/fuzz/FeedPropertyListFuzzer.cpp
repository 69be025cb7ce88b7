// The maker's property-list feed ("SUFeedEntries"), XML or binary.
#include "downloads/DownloadFeed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qrvn::DownloadFeed;
    // Built with an explicit length, so NUL bytes, which a binary property list may contain, don't
    // cut the body short.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto url = barebonesPlistDownload(body))
        acceptsDownloadURL(*url, "dl.example.test", qrvn::DownloadableApp::FileKind::dmg);
    return 0;
}
