// What the download-resumability check reads from outside: Homebrew's cask JSON and curl's
// response headers. The first byte picks the reader.
#include "FuzzInput.h"
#include "downloads/DownloadResumability.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrvn::fuzz::FuzzInput input(data, size);
    const auto reader = input.flags() % 2;
    const std::string_view text = input.rest();
    if (reader == 0) {
        qrvn::DownloadResumability::acceptsRanges(text);
    } else if (const auto url = qrvn::DownloadResumability::downloadURLOfCaskInfo(text)) {
        // Whatever the answer holds, only a fetchable address may reach curl.
        if (qrvn::DownloadResumability::isFetchableAddress(*url) &&
            !(url->starts_with("https://") || url->starts_with("http://")))
            __builtin_trap();
    }
    return 0;
}
