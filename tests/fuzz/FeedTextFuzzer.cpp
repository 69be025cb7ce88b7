// The feeds read as text: Electron-builder's update description (line by line) and a listing
// page of version folders, each resolved against an address from the input; then the
// acceptance rule and the http to https rewrite on whatever comes out.
#include "FuzzInput.h"
#include "downloads/DownloadFeed.h"
#include "downloads/FeedResolution.h"
#include "downloads/FeedURL.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qrvn;
    fuzz::FuzzInput input(data, size);
    const auto kind =
        (input.flags() & 1) ? DownloadableApp::FileKind::dmg : DownloadableApp::FileKind::zip;
    const std::string_view asset = input.piece();
    const std::string_view base = input.piece();
    const std::string_view body = input.rest();
    for (const auto& url : {electronYAMLDownload(body, asset, kind, base),
                            DownloadFeed::versionFoldersDownload(body, asset, base),
                            feedurl::absoluteURL(body, base)}) {
        if (!url)
            continue;
        DownloadFeed::acceptsDownloadURL(*url, std::string(asset), kind);
        feedurl::withScheme(*url, "https");
    }
    return 0;
}
