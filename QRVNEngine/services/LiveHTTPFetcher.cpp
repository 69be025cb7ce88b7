#include "services/LiveHTTPFetcher.h"

#include "services/ByteCounter.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace qrvn {

namespace {

using Code = URLError::Code;

constexpr long maxRedirects = 16;
constexpr auto longestPoll = std::chrono::milliseconds(100);

void ensureCurlInitialized() {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialized)
        throw URLError(Code::unknown);
}

std::string hostOf(const std::string& url) {
    ensureCurlInitialized();
    std::string host;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
            host = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    return host;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header or method that would change the shape of the request (line breaks, NUL, a colon in
// a name) is refused rather than sent.
bool isSafeToken(std::string_view s) {
    return !s.empty() &&
           s.find_first_of(std::string_view(":\r\n\0 \t", 6)) == std::string_view::npos;
}
bool isSafeValue(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::int64_t contentLength(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::optional<std::string> length;
    for (const auto& [name, value] : headers) {
        if (equalsIgnoringCase(name, "transfer-encoding"))
            return -1;
        if (equalsIgnoringCase(name, "content-length"))
            length = value;
    }
    if (!length || length->empty() || length->size() > 18 ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(*length);
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, path.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One request on a curl handle of its own, driven from the calling thread: first up to the
// headers of the final response, then piece by piece through the body.
class Transfer {
public:
    Transfer(const URLRequest& request, const Clock& clock)
        : clock_(clock), host_(hostOf(request.url)),
          body_(request.httpBody.begin(), request.httpBody.end()) {
        const double seconds = request.timeoutInterval;
        idleLimit_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
            Seconds(std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e7) : 60.0));
        handles_.easy = easy_ = curl_easy_init();
        handles_.multi = multi_ = curl_multi_init();
        if (!easy_ || !multi_)
            throw URLError(Code::unknown, host_);
        configure(request);
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            throw URLError(Code::unknown, host_);
        handles_.added = true;
        lastActivity_ = clock_.now();
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Waits for the headers of the final response (after redirects).
    URLResponse awaitResponse(std::stop_token stop) {
        pump(stop, [this] { return headersComplete_; });
        if (!headersComplete_) {
            if (result_ != CURLE_OK)
                throw failure(result_);
            completeResponse(); // ended without a header block we recognised
        }
        return response_;
    }

    // The next body bytes that arrived; empty at the end of the body.
    std::string nextBytes(std::stop_token stop) {
        if (stop.stop_requested())
            throw URLError(Code::cancelled, host_);
        if (pending_.empty() && !done_)
            pump(stop, [this] { return !pending_.empty(); });
        if (!pending_.empty()) {
            std::string bytes;
            bytes.swap(pending_);
            return bytes;
        }
        if (result_ != CURLE_OK)
            throw failure(result_);
        return {};
    }

private:
    void configure(const URLRequest& request) {
        if (!isSafeToken(request.httpMethod))
            throw PlatformError(EINVAL, "The request method \u201c" + request.httpMethod +
                                            "\u201d is not valid.");
        for (const auto& [name, value] : request.headers) {
            if (!isSafeToken(name) || !isSafeValue(value))
                throw PlatformError(EINVAL,
                                    "The request header \u201c" + name + "\u201d is not valid.");
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* extended = curl_slist_append(handles_.headers, line.c_str());
            if (!extended)
                throw URLError(Code::unknown, host_);
            handles_.headers = extended;
        }
        curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, maxRedirects);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Quorvane");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, handles_.headers);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);

        const std::string& method = request.httpMethod;
        if (method == "HEAD") {
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        } else if (method != "GET" || !body_.empty()) {
            if (!body_.empty() || method == "POST") {
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(body_.size()));
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
            }
            if (method != "POST")
                curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }

    // Drives the transfer until `ready` holds or the transfer has ended. Throws on a stop
    // request and when nothing has happened for the idle time-out.
    template <class Ready> void pump(std::stop_token stop, Ready ready) {
        stop_ = stop;
        std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi_); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK)
                throw URLError(Code::unknown, host_);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done_ = true;
                    result_ = message->data.result;
                }
            }
            if (ready() || done_)
                return;
            if (stop.stop_requested())
                throw URLError(Code::cancelled, host_);
            const auto idle = clock_.now() - lastActivity_;
            if (idle >= idleLimit_)
                throw URLError(Code::timedOut, host_);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(idleLimit_ - idle);
            const auto wait = std::clamp(left, std::chrono::milliseconds(1), longestPoll);
            if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
                CURLM_OK)
                throw URLError(Code::unknown, host_);
        }
    }

    URLError failure(CURLcode code) const {
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return URLError(Code::cancelled, host_);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLError(Code::unsupportedURL, host_);
        case CURLE_URL_MALFORMAT:
            return URLError(Code::badURL, host_);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLError(Code::cannotFindHost, host_);
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError);
            return URLError(osError == ENETUNREACH || osError == ENETDOWN
                                ? Code::notConnectedToInternet
                                : Code::cannotConnectToHost,
                            host_);
        }
        case CURLE_OPERATION_TIMEDOUT:
            return URLError(Code::timedOut, host_);
        case CURLE_TOO_MANY_REDIRECTS:
            return URLError(Code::httpTooManyRedirects, host_);
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return URLError(Code::networkConnectionLost, host_);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return URLError(Code::badServerResponse, host_);
        case CURLE_SSL_CONNECT_ERROR:
            return URLError(Code::secureConnectionFailed, host_);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return URLError(Code::serverCertificateUntrusted, host_);
        default:
            return URLError(Code::unknown, host_);
        }
    }

    void noteActivity() { lastActivity_ = clock_.now(); }

    void headerLine(std::string_view line) {
        noteActivity();
        if (headersComplete_)
            return; // trailers
        if (line.rfind("HTTP/", 0) == 0) {
            blockHeaders_.clear();
            blockHasLocation_ = false;
            return;
        }
        line = trimmed(line);
        if (line.empty()) {
            endOfHeaderBlock();
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        std::string name(trimmed(line.substr(0, colon)));
        if (equalsIgnoringCase(name, "location"))
            blockHasLocation_ = true;
        blockHeaders_.emplace_back(std::move(name), std::string(trimmed(line.substr(colon + 1))));
    }

    // A block of headers has ended: it is the final response's unless it is an interim answer
    // or a redirect that curl follows.
    void endOfHeaderBlock() {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200)
            return;
        if (status >= 300 && status < 400 && status != 304 && blockHasLocation_)
            return;
        completeResponse();
    }

    void completeResponse() {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        char* url = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        response_.url = url ? url : "";
        response_.statusCode = static_cast<int>(status);
        response_.headers = blockHeaders_;
        response_.expectedContentLength = contentLength(blockHeaders_);
        headersComplete_ = true;
    }

    static std::size_t onBody(char* data, std::size_t, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->pending_.append(data, count);
        transfer->noteActivity();
        return count;
    }

    static std::size_t onHeader(char* data, std::size_t, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->headerLine(std::string_view(data, count));
        return count;
    }

    // Called often during a transfer: uploads count as activity, and a stop request aborts.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* transfer = static_cast<Transfer*>(self);
        if (uploaded != transfer->uploaded_) {
            transfer->uploaded_ = uploaded;
            transfer->noteActivity();
        }
        return transfer->stop_.stop_requested() ? 1 : 0;
    }

    // Released in the right order also when the constructor fails part-way.
    struct Handles {
        CURL* easy = nullptr;
        CURLM* multi = nullptr;
        curl_slist* headers = nullptr;
        bool added = false;
        Handles() = default;
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
        ~Handles() {
            if (added)
                curl_multi_remove_handle(multi, easy);
            if (easy)
                curl_easy_cleanup(easy);
            if (multi)
                curl_multi_cleanup(multi);
            curl_slist_free_all(headers);
        }
    };

    const Clock& clock_;
    std::string host_;
    std::string body_;
    std::chrono::nanoseconds idleLimit_{};
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;

    std::stop_token stop_;
    Clock::TimePoint lastActivity_{};
    curl_off_t uploaded_ = 0;
    std::string pending_;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;

    std::vector<std::pair<std::string, std::string>> blockHeaders_;
    bool blockHasLocation_ = false;
    bool headersComplete_ = false;
    URLResponse response_;

    // Last, so that it goes first: removing the handle may still call the callbacks above.
    Handles handles_;
};

} // namespace

LiveHTTPFetcher::LiveHTTPFetcher(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

std::pair<std::vector<std::uint8_t>, URLResponse> LiveHTTPFetcher::data(const URLRequest& request,
                                                                        std::stop_token stop) {
    Transfer transfer(request, *clock_);
    URLResponse response = transfer.awaitResponse(stop);
    std::vector<std::uint8_t> body;
    for (std::string bytes; !(bytes = transfer.nextBytes(stop)).empty();)
        body.insert(body.end(), bytes.begin(), bytes.end());
    return {std::move(body), std::move(response)};
}

std::pair<std::filesystem::path, URLResponse>
LiveHTTPFetcher::download(const URLRequest& request, const DownloadProgress& progress,
                          std::stop_token stop) {
    Transfer transfer(request, *clock_);
    URLResponse response = transfer.awaitResponse(stop); // no file exists yet
    const std::optional<std::int64_t> total = response.expectedContentLength >= 1
                                                  ? std::optional(response.expectedContentLength)
                                                  : std::nullopt;

    const auto path = makeTemporaryFile("qrvn-download-", ".tmp");
    int fd = -1;
    try {
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw PlatformError::fromErrno(errno, path.string());

        std::string block;
        block.reserve(downloadBlockSize);
        std::int64_t received = 0;
        const auto writeBlock = [&] {
            writeAll(fd, block, path);
            received += static_cast<std::int64_t>(block.size());
            block.clear(); // keeps the capacity
            if (progress)
                progress(received, total);
        };
        for (std::string bytes; !(bytes = transfer.nextBytes(stop)).empty();) {
            std::string_view rest = bytes;
            while (!rest.empty()) {
                const auto take = std::min(downloadBlockSize - block.size(), rest.size());
                block.append(rest.substr(0, take));
                rest.remove_prefix(take);
                if (block.size() == downloadBlockSize)
                    writeBlock();
            }
        }
        if (!block.empty())
            writeBlock();
        ::close(fd); // an error of the close is ignored: every write has succeeded
        return {path, std::move(response)};
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
}

SampleResult LiveHTTPFetcher::sample(const URLRequest& request, std::int64_t byteLimit,
                                     double timeLimitSeconds, std::stop_token stop) {
    Transfer transfer(request, *clock_);
    transfer.awaitResponse(stop); // the only failure reported; the status does not matter

    const auto start = clock_->now();
    ByteCounter counter;
    std::stop_source readerStop;
    std::stop_callback forwardStop(stop, [&] { readerStop.request_stop(); });
    {
        const double limit = std::isfinite(timeLimitSeconds)
                                 ? std::clamp(timeLimitSeconds, 0.0, 1e7)
                                 : (timeLimitSeconds > 0 ? 1e7 : 0.0);
        std::jthread watchdog([&](std::stop_token own) {
            if (clock_->sleepFor(Seconds(limit), own))
                readerStop.request_stop();
        });
        // The reader runs here; an error of the body (cancellation included) just ends it.
        try {
            for (std::string bytes; !(bytes = transfer.nextBytes(readerStop.get_token())).empty();)
                if (counter.countUpTo(static_cast<std::int64_t>(bytes.size()), byteLimit) >=
                    byteLimit)
                    break;
        } catch (const std::exception&) {
            // The sample is the bytes counted so far over the time taken, as for a stop.
        }
        watchdog.request_stop();
    } // waits for the watchdog

    const double elapsed = std::chrono::duration<double>(clock_->now() - start).count();
    return {counter.count(), std::max(elapsed, 0.0001)};
}

} // namespace qrvn
