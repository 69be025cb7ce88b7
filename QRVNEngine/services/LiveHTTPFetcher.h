#pragma once
// HTTPFetching over libcurl. Redirects are followed; the request's `timeoutInterval` is the
// longest time without any progress (connecting, headers or body) before the request fails
// with `URLError::Code::timedOut`. Besides, every request has `Limits::dataTime` to receive
// its response's headers, and `data` that long for the whole body; a body in memory is refused
// past `Limits::dataBytes` (or the request's smaller `maximumBodyBytes`), a download past the
// caller's maximum (`URLError::Code::dataLengthExceedsMaximum`). A download's body has no total
// time but a minimum rate: fewer than `Limits::downloadMinimumBytesPerSecond` on average over
// any `Limits::downloadRateWindow` fails it with `URLError::Code::timedOut`, so a server that
// drips a byte now and then cannot hold it for ever. A stop request ends a transfer promptly.

#include "services/HTTPFetching.h"
#include "support/Clock.h"

#include <memory>

namespace qrvn {

class LiveHTTPFetcher final : public HTTPFetching {
public:
    struct Limits {
        std::int64_t dataBytes = 32 * 1024 * 1024;
        Seconds dataTime = Seconds(300);
        double downloadMinimumBytesPerSecond = 1000;
        Seconds downloadRateWindow = Seconds(60);
    };

    // The clock measures the time limits of requests, a download's rate and the sample's time
    // limit.
    explicit LiveHTTPFetcher(std::shared_ptr<Clock> clock = Clock::system());
    LiveHTTPFetcher(std::shared_ptr<Clock> clock, Limits limits);

    std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                           std::stop_token stop = {}) override;
    std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request,
                                                           std::int64_t maximumBytes,
                                                           const DownloadProgress& progress,
                                                           std::stop_token stop = {}) override;
    SampleResult sample(const URLRequest& request, std::int64_t byteLimit, double timeLimitSeconds,
                        std::stop_token stop = {}) override;

    // Downloads are written in blocks of this many bytes.
    static constexpr std::size_t downloadBlockSize = 262'144;

private:
    std::shared_ptr<Clock> clock_;
    Limits limits_;
};

} // namespace qrvn
