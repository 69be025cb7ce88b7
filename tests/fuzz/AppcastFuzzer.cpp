// Sparkle appcasts: the XML reader and both ways of choosing an item.
#include "downloads/DownloadFeed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qrvn::DownloadFeed;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // The comparison's result is dropped. The call is there to run versionParts on whatever
    // version text the feed holds.
    if (const auto items = SparkleReader::read(body))
        for (const auto& item : *items)
            if (item.minimumSystemVersion)
                versionIsLower({15, 4}, versionParts(*item.minimumSystemVersion));
    // Both choosers get the raw body, so they also run when the reader above returned nothing.
    for (const auto& url : {sparkleDownload(body, 15, 4), sparkleDownloadByBuild(body)})
        if (url)
            acceptsDownloadURL(*url, std::nullopt, qrvn::DownloadableApp::FileKind::zip);
    return 0;
}
