/*
 * Sends one JSON body per call with libcurl and returns the HTTP status, or nothing when no
 * request was made or no answer came. A post first checks the stop token, library set-up, URL and
 * key, then builds the headers, configures a fresh handle and blocks until the transfer ends. URLs
 * are parsed by libcurl too, so the check and the request read them alike. The body of the answer
 * is thrown away.
 */
#include "telemetry/LiveTelemetryPoster.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

namespace qrvn {

namespace {

bool curlReady() {
    // A static local is initialised once even with several threads; a failed set-up is remembered
    // and not tried again.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialized;
}

std::string lowercase(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The URL's scheme and host (lower case); empty when it does not parse.
std::pair<std::string, std::string> schemeAndHost(const std::string& url) {
    if (!curlReady())
        return {};
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    auto part = [&](CURLUPart which) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(parsed.get(), which, &text, 0) == CURLUE_OK && text)
            value = text;
        // libcurl allocated this text for the caller, and `value` already holds a copy.
        curl_free(text);
        return lowercase(value);
    };
    return {part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
}

bool hasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; without it the view would end before
    // that character.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

size_t discardBody(char*, size_t size, size_t count, void*) {
    // Reporting fewer bytes than were received would make libcurl abort the transfer.
    return size * count;
}

int checkStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result aborts the transfer, so curl_easy_perform fails and the post returns
    // nothing.
    return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

} // namespace

LiveTelemetryPoster::LiveTelemetryPoster(std::string bearerKey)
    : LiveTelemetryPoster(std::move(bearerKey), Limits{}) {}

LiveTelemetryPoster::LiveTelemetryPoster(std::string bearerKey, Limits limits)
    : bearerKey_(std::move(bearerKey)), limits_(limits) {
    // The HTTP library (and the TLS library under it) is set up here, while the service that
    // owns this poster is being built, not by the first post on its worker: its clean-up at exit
    // then runs after that service has stopped its worker, never under a post in flight.
    curlReady();
}

bool LiveTelemetryPoster::isAllowedEndpoint(const std::string& url) {
    const auto [scheme, host] = schemeAndHost(url);
    if (scheme == "https")
        return !host.empty();
    return scheme == "http" &&
           (host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost");
}

std::optional<int> LiveTelemetryPoster::post(const std::string& url, const std::string& body,
                                             std::stop_token stop) {
    // A line break in the key could start another header, and a NUL would cut the header short.
    if (stop.stop_requested() || !curlReady() || !isAllowedEndpoint(url) ||
        hasLineBreakOrNul(bearerKey_))
        return std::nullopt;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy)
        return std::nullopt;
    curl_slist* headers = nullptr;
    // "Expect:" with no value stops libcurl from adding its own Expect header and waiting for a
    // 100 reply.
    for (const std::string& line :
         {std::string("Content-Type: application/json"), "Authorization: Bearer " + bearerKey_,
          std::string("Expect:")}) {
        // On failure the append returns null and leaves the old list intact, so that list must
        // still be freed.
        curl_slist* extended = curl_slist_append(headers, line.c_str());
        if (!extended) {
            curl_slist_free_all(headers);
            return std::nullopt;
        }
        headers = extended;
    }
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);
    const bool secure = schemeAndHost(url).first == "https";
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which matters on a worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quorvane");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // The body is not copied either, and its size is given so that a NUL byte does not end it.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // No cookies, cache or credentials are kept: each post has a handle of its own.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.idle.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option takes whole seconds and 0 would turn it off: 15000 ms gives 15, 500 ms gives 1.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(limits_.idle.count() / 1000)));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discardBody);
    // The stop callback runs only while progress reporting is on.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkStop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop);
    if (curl_easy_perform(handle) != CURLE_OK)
        return std::nullopt;
    long status = 0;
    // Error statuses such as 404 or 500 are returned as they are; they count as an answer.
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0)
        return std::nullopt;
    return static_cast<int>(status);
}

} // namespace qrvn
