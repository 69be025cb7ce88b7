#pragma once
// Posts telemetry over libcurl: headers "Content-Type: application/json" and
// "Authorization: Bearer <key>" on every request; https only (plain http only to a loopback
// host: 127.0.0.1, ::1 or localhost); redirects are not followed (a 3xx is just a status);
// 15 s allowed without any progress, 30 s for the whole exchange; a stop request ends a post
// within about a second. Nothing about a request (headers, key) is ever logged.

#include "telemetry/TelemetryPosting.h"

#include <chrono>

namespace qrvn {

class LiveTelemetryPoster final : public TelemetryPosting {
public:
    struct Limits {
        std::chrono::milliseconds idle{15'000};  // longest wait for more data
        std::chrono::milliseconds total{30'000}; // the whole exchange
    };

    explicit LiveTelemetryPoster(std::string bearerKey);
    LiveTelemetryPoster(std::string bearerKey, Limits limits);

    std::optional<int> post(const std::string& url, const std::string& body,
                            std::stop_token stop) override;

    // Whether telemetry may be posted to the URL: https, or http to a loopback host.
    static bool isAllowedEndpoint(const std::string& url);

private:
    std::string bearerKey_;
    Limits limits_;
};

} // namespace qrvn
