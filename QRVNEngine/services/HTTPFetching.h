#pragma once
// HTTP fetches, downloads and throughput samples. The caller builds the request (method,
// headers, cache policy, time-out); the fetcher passes it on unchanged and does not judge the
// status code. Each operation may throw PlatformError; a stop request cancels it.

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

using DownloadProgress = std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;

class HTTPFetching {
public:
    virtual ~HTTPFetching() = default;
    virtual std::pair<std::vector<std::uint8_t>, URLResponse> data(const URLRequest& request,
                                                                   std::stop_token stop = {}) = 0;
    virtual std::pair<std::filesystem::path, URLResponse>
    download(const URLRequest& request, const DownloadProgress& progress, std::stop_token stop = {}) = 0;
    virtual SampleResult sample(const URLRequest& request, std::int64_t byteLimit,
                                double timeLimitSeconds, std::stop_token stop = {}) = 0;
};

} // namespace qrvn
