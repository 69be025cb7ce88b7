#include "services/LiveHTTPFetcher.h"

#include "services/ByteCounter.h"
#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <limits>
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
constexpr long receiveBufferSize = 512 * 1024;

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

// A time in seconds from outside: not finite or not positive gives `fallback`; at most 1e7 s.
std::chrono::nanoseconds boundedDuration(double seconds, double fallback) {
    const double s = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e7) : fallback;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(s));
}

// One request on a curl handle of its own, driven from the calling thread: first up to the
// headers of the final response, then through the body, handed to a sink straight from curl's
// buffer as it arrives.
class Transfer {
public:
    // Receives the body as it arrives; false ends the transfer early, without an error.
    using Sink = std::function<bool(std::string_view)>;

    // The transfer fails when the body grows past `bodyLimit` bytes, and when `totalLimit`
    // passes before it has ended (see `liftDeadline`).
    Transfer(const URLRequest& request, const Clock& clock, std::int64_t bodyLimit,
             Seconds totalLimit, Sink sink)
        : clock_(clock), host_(hostOf(request.url)),
          body_(request.httpBody.begin(), request.httpBody.end()),
          bodyLimit_(std::max<std::int64_t>(bodyLimit, 0)), sink_(std::move(sink)) {
        idleLimit_ = boundedDuration(request.timeoutInterval, 60.0);
        deadline_ = clock_.now() + boundedDuration(totalLimit.count(), 0.0);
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

    // Waits for the headers of the final response (after redirects). Body bytes that come
    // with them already go to the sink.
    URLResponse awaitResponse(std::stop_token stop) {
        pump(stop, [this] { return headersComplete_; });
        if (!headersComplete_) {
            if (result_ != CURLE_OK)
                throw failure(result_);
            completeResponse(); // ended without a header block we recognised
        }
        return response_;
    }

    // Drives the transfer to the end of the body (or until the sink has had enough).
    void finish(std::stop_token stop) {
        if (stop.stop_requested())
            throw URLError(Code::cancelled, host_);
        pump(stop, [] { return false; });
        if (result_ != CURLE_OK)
            throw failure(result_);
    }

    // From now on only the idle limit applies.
    void liftDeadline() { deadline_.reset(); }

    // From now on the idle limit and a minimum rate apply: fewer than `bytesPerSecond` on
    // average over a window of `window` fails the transfer as timed out. The first verdict
    // comes a whole window after this call.
    void replaceDeadlineWithMinimumRate(double bytesPerSecond, Seconds window) {
        deadline_.reset();
        rate_ = MinimumRate{.bytesPerSecond =
                                std::isfinite(bytesPerSecond) ? std::max(bytesPerSecond, 0.0) : 0,
                            .window = boundedDuration(window.count(), 60.0)};
        readings_.assign(1, Reading{clock_.now(), bodyReceived_});
    }

    // The final response; complete once the first body byte has arrived.
    const URLResponse& response() const { return response_; }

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
        // One rule for the address and its redirects.
        const char* const protocols = request.httpsOnly ? "https" : "http,https";
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, protocols);
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, maxRedirects);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Quorvane");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, handles_.headers);
        // Large reads: each one costs a poll besides the read itself.
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, receiveBufferSize);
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
            if (sinkError_)
                std::rethrow_exception(std::exchange(sinkError_, nullptr));
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done_ = true;
                    result_ = sinkSatisfied_ ? CURLE_OK : message->data.result;
                }
            }
            if (ready() || done_)
                return;
            if (stop.stop_requested())
                throw URLError(Code::cancelled, host_);
            const auto now = clock_.now();
            const auto idle = now - lastActivity_;
            if (idle >= idleLimit_ || (deadline_ && now >= *deadline_) || tooSlow(now))
                throw URLError(Code::timedOut, host_);
            auto left = idleLimit_ - idle;
            if (deadline_)
                left = std::min(left, std::chrono::nanoseconds(*deadline_ - now));
            const auto wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left),
                                         std::chrono::milliseconds(1), longestPoll);
            if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
                CURLM_OK)
                throw URLError(Code::unknown, host_);
        }
    }

    URLError failure(CURLcode code) const {
        if (tooLarge_)
            return URLError(Code::dataLengthExceedsMaximum, host_);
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

    // Whether the body's average rate over the last window is below the minimum. Readings of
    // the byte count are kept about 60 per window; the oldest kept is the latest that is at
    // least a window old, so the average spans one window and at most one reading's step more.
    bool tooSlow(Clock::TimePoint now) {
        if (!rate_)
            return false;
        const auto step = rate_->window / 60;
        if (now - readings_.back().at >= step)
            readings_.push_back({now, bodyReceived_});
        while (readings_.size() >= 2 && now - readings_[1].at >= rate_->window)
            readings_.pop_front();
        const Reading& start = readings_.front();
        if (now - start.at < rate_->window)
            return false;
        const double seconds = std::chrono::duration<double>(now - start.at).count();
        return static_cast<double>(bodyReceived_ - start.received) <
               rate_->bytesPerSecond * seconds;
    }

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

    // Returning less than `count` aborts the transfer. Nothing may be thrown through curl: an
    // exception of the sink is kept and rethrown by `pump`.
    static std::size_t onBody(char* data, std::size_t, std::size_t count, void* self) noexcept {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->noteActivity();
        if (!transfer->headersComplete_)
            transfer->completeResponse();
        if (static_cast<std::int64_t>(count) > transfer->bodyLimit_ - transfer->bodyReceived_) {
            transfer->tooLarge_ = true;
            return 0;
        }
        transfer->bodyReceived_ += static_cast<std::int64_t>(count);
        try {
            if (!transfer->sink_(std::string_view(data, count))) {
                transfer->sinkSatisfied_ = true;
                return 0;
            }
        } catch (...) {
            transfer->sinkError_ = std::current_exception();
            return 0;
        }
        return count;
    }

    // A response that announces a body over the limit ends at its headers.
    static std::size_t onHeader(char* data, std::size_t, std::size_t count, void* self) noexcept {
        auto* transfer = static_cast<Transfer*>(self);
        try {
            transfer->headerLine(std::string_view(data, count));
        } catch (...) {
            transfer->sinkError_ = std::current_exception();
            return 0;
        }
        if (transfer->headersComplete_ &&
            transfer->response_.expectedContentLength > transfer->bodyLimit_) {
            transfer->tooLarge_ = true;
            return 0;
        }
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
    std::int64_t bodyLimit_;
    Sink sink_;
    std::chrono::nanoseconds idleLimit_{};
    std::optional<Clock::TimePoint> deadline_;
    struct MinimumRate {
        double bytesPerSecond = 0;
        std::chrono::nanoseconds window{};
    };
    std::optional<MinimumRate> rate_;
    struct Reading {
        Clock::TimePoint at;
        std::int64_t received = 0;
    };
    std::deque<Reading> readings_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;

    std::stop_token stop_;
    Clock::TimePoint lastActivity_{};
    curl_off_t uploaded_ = 0;
    std::int64_t bodyReceived_ = 0;
    bool tooLarge_ = false;
    bool sinkSatisfied_ = false;
    std::exception_ptr sinkError_;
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

LiveHTTPFetcher::LiveHTTPFetcher(std::shared_ptr<Clock> clock)
    : LiveHTTPFetcher(std::move(clock), Limits{}) {}

LiveHTTPFetcher::LiveHTTPFetcher(std::shared_ptr<Clock> clock, Limits limits)
    : clock_(std::move(clock)), limits_(limits) {}

std::pair<std::vector<std::uint8_t>, URLResponse> LiveHTTPFetcher::data(const URLRequest& request,
                                                                        std::stop_token stop) {
    std::vector<std::uint8_t> body;
    const std::int64_t bodyLimit = request.maximumBodyBytes > 0
                                       ? std::min(request.maximumBodyBytes, limits_.dataBytes)
                                       : limits_.dataBytes;
    Transfer transfer(request, *clock_, bodyLimit, limits_.dataTime, [&](std::string_view bytes) {
        body.insert(body.end(), bytes.begin(), bytes.end());
        return true;
    });
    URLResponse response = transfer.awaitResponse(stop);
    if (response.expectedContentLength > 0) // at most the limit: a longer one ended the transfer
        body.reserve(static_cast<std::size_t>(response.expectedContentLength));
    transfer.finish(stop);
    return {std::move(body), std::move(response)};
}

std::pair<std::filesystem::path, URLResponse>
LiveHTTPFetcher::download(const URLRequest& request, std::int64_t maximumBytes,
                          const DownloadProgress& progress, std::stop_token stop) {
    std::optional<std::filesystem::path> path;
    int fd = -1;
    std::optional<std::int64_t> total;
    std::string block;
    std::int64_t received = 0;

    // The file is made once the final response has arrived, before its first body byte.
    const auto createFile = [&](const URLResponse& response) {
        total = response.expectedContentLength >= 1 ? std::optional(response.expectedContentLength)
                                                    : std::nullopt;
        path = makeTemporaryFile("qrvn-download-", ".tmp");
        fd = ::open(path->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw PlatformError::fromErrno(errno, path->string());
        block.reserve(downloadBlockSize);
    };
    const auto writeBlock = [&] {
        writeAll(fd, block, *path);
        received += static_cast<std::int64_t>(block.size());
        block.clear(); // keeps the capacity
        if (progress)
            progress(received, total);
    };

    std::optional<Transfer> transfer;
    try {
        transfer.emplace(
            request, *clock_, maximumBytes, limits_.dataTime, [&](std::string_view bytes) {
                if (!path)
                    createFile(transfer->response());
                while (!bytes.empty()) {
                    const auto take = std::min(downloadBlockSize - block.size(), bytes.size());
                    block.append(bytes.substr(0, take));
                    bytes.remove_prefix(take);
                    if (block.size() == downloadBlockSize)
                        writeBlock();
                }
                return true;
            });
        URLResponse response = transfer->awaitResponse(stop);
        if (!path)
            createFile(response);
        // A large file may take long: no total time, but the idle limit and a minimum rate.
        transfer->replaceDeadlineWithMinimumRate(limits_.downloadMinimumBytesPerSecond,
                                                 limits_.downloadRateWindow);
        transfer->finish(stop);
        if (!block.empty())
            writeBlock();
        ::close(fd); // an error of the close is ignored: every write has succeeded
        return {*path, std::move(response)};
    } catch (...) {
        transfer.reset();
        if (fd >= 0)
            ::close(fd);
        if (path)
            ::unlink(path->c_str());
        throw;
    }
}

SampleResult LiveHTTPFetcher::sample(const URLRequest& request, std::int64_t byteLimit,
                                     double timeLimitSeconds, std::stop_token stop) {
    ByteCounter counter;
    // The reader: counts what arrives and ends the transfer at the byte limit.
    Transfer transfer(request, *clock_, std::numeric_limits<std::int64_t>::max(), limits_.dataTime,
                      [&](std::string_view bytes) {
                          return counter.countUpTo(static_cast<std::int64_t>(bytes.size()),
                                                   byteLimit) < byteLimit;
                      });
    transfer.awaitResponse(stop); // the only failure reported; the status does not matter
    transfer.liftDeadline();      // the time limit below ends the sample

    const auto start = clock_->now();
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
        // An error of the body (cancellation included) just ends the reader.
        try {
            transfer.finish(readerStop.get_token());
        } catch (const std::exception&) {
            // The sample is the bytes counted so far over the time taken, as for a stop.
        }
        watchdog.request_stop();
    } // waits for the watchdog

    const double elapsed = std::chrono::duration<double>(clock_->now() - start).count();
    return {counter.count(), std::max(elapsed, 0.0001)};
}

} // namespace qrvn
