#pragma once
// The channel that posts telemetry request bodies: libcurl in the application
// (`LiveTelemetryPoster`), a fake in tests.

#include <optional>
#include <stop_token>
#include <string>

namespace qrvn {

class TelemetryPosting {
public:
    virtual ~TelemetryPosting() = default;
    // POSTs the JSON body to the URL with the channel's headers. Gives the HTTP status of the
    // response, or nothing when no HTTP response came (no connection, time-out, a stop request,
    // a refused address). Never throws; the response body is ignored.
    virtual std::optional<int> post(const std::string& url, const std::string& body,
                                    std::stop_token stop) = 0;
};

} // namespace qrvn
