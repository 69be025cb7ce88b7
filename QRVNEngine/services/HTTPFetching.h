#pragma once
// HTTP fetches, downloads and throughput samples. The caller builds the request (method,
// headers, cache policy, time-out); the fetcher passes it on unchanged and does not judge the
// status code. Each operation may throw PlatformError (a URLError when the transfer itself
// fails); a stop request cancels it.

#include "support/PlatformError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

struct URLRequest {
    enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData };
    std::string url;
    std::string httpMethod = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> httpBody;
    double timeoutInterval = 60.0; // seconds without progress before the request fails
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    // The address and every redirect must be https: another scheme fails the request with
    // `URLError::Code::unsupportedURL`, an address before anything is sent.
    bool httpsOnly = false;
    // A smaller cap than the fetcher's own for a body read into memory (`data`); 0 keeps the
    // fetcher's.
    std::int64_t maximumBodyBytes = 0;

    void setValue(const std::string& value, const std::string& header) {
        headers.emplace_back(header, value);
    }
};

struct URLResponse {
    std::string url; // after redirects
    int statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::int64_t expectedContentLength = -1; // below 1 when unknown
};

struct SampleResult {
    std::int64_t bytes = 0;
    double seconds = 0;
};

// A failure of the transfer itself: the server could not be reached, the connection broke, the
// request timed out or was cancelled. An HTTP error status is no failure.
class URLError : public PlatformError {
public:
    enum class Code {
        unknown,
        cancelled,
        badURL,
        unsupportedURL,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        dnsLookupFailed,
        networkConnectionLost,
        notConnectedToInternet,
        dataNotAllowed,
        internationalRoamingOff,
        resourceUnavailable,
        httpTooManyRedirects,
        badServerResponse,
        secureConnectionFailed,
        serverCertificateUntrusted,
        dataLengthExceedsMaximum,
    };

    // `host` names the server in the description when the kind of failure concerns it.
    explicit URLError(Code code, const std::string& host = {});

    Code urlCode() const noexcept { return urlCode_; }

private:
    Code urlCode_;
};

// Received bytes so far and the expected total (absent when the response gives no length).
using DownloadProgress =
    std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;

class HTTPFetching {
public:
    virtual ~HTTPFetching() = default;
    // The whole body and the response; a body too large to hold fails with
    // `dataLengthExceedsMaximum`.
    virtual std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                                   std::stop_token stop = {}) = 0;
    // Streams the body into a fresh temporary file "qrvn-download-<UUID>.tmp", which belongs
    // to the caller afterwards; on failure no file is left behind. A body of more than
    // `maximumBytes` (announced or received) fails with `dataLengthExceedsMaximum`.
    virtual std::pair<std::filesystem::path, URLResponse> download(const URLRequest& request,
                                                                   std::int64_t maximumBytes,
                                                                   const DownloadProgress& progress,
                                                                   std::stop_token stop = {}) = 0;
    // Reads at most `byteLimit` body bytes within `timeLimitSeconds` (counted from the response
    // headers); fails only when no response arrives.
    virtual SampleResult sample(const URLRequest& request, std::int64_t byteLimit,
                                double timeLimitSeconds, std::stop_token stop = {}) = 0;
};

} // namespace qrvn
