// The JSON feeds: releases JSON and the latest-release document, with an asset suffix from the
// input.
#include "FuzzInput.h"
#include "downloads/DownloadFeed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qrvn::DownloadFeed;
    qrvn::fuzz::FuzzInput input(data, size);
    const std::string_view suffix = input.piece();
    const std::string_view body = input.rest();
    for (const auto& url : {releasesJSONDownload(body), githubLatestReleaseDownload(body, suffix)})
        if (url)
            acceptsDownloadURL(*url, std::nullopt, qrvn::DownloadableApp::FileKind::zip);
    return 0;
}
