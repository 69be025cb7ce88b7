// The simulated internet: one server inside a simulated Mac that answers for every host its
// /etc/hosts sends to 127.0.0.1, over http (port 80) and https (port 443, one certificate that
// names every host). A request for <scheme>://<host>/<path> gets the file <root>/<host>/<path>
// of the first root that has it ("index.html" for a path ending in "/"), else 404. A request with
// a query string looks for the file named "<path>?<query>" (the query as sent; "index.html?<query>"
// for a path ending in "/") before "<path>", in each root.
//
//   simmac-internet --state DIR --certificate PEM --key PEM [--http-port N] [--https-port N]
//                   ROOT...
//
// DIR/controls changes the answers, one line per rule, read at each request:
//   <host><path> status <code>         answer with that status and no file
//   <host><path> redirect <url>        answer 302 with that location
//   <host><path> length none           send the file without a length (chunked)
//   <host><path> ranges off            ignore a Range header (the whole file, 200), and
//                                      announce "Accept-Ranges: none"
//   <host><path> header <name>: <value>  add that header to the answer (a redirect's too)
//   <host><path> truncated <bytes>     announce the whole file, send that many bytes, close
//   <host><path> stalled <bytes>       announce the whole file, send that many bytes, then
//                                      nothing (at most 120 s, or until the server stops)
//   <host><path> dropped               close the connection without an answer
//   <host><path> delayed <ms>          answer after that long (at most 120 s, or until the
//                                      server stops)
//   <host><path> silent                send nothing at all (at most 120 s, or until the server
//                                      stops), then close the connection
//   <host><path> dripping <ms>         announce the whole file, then send it one byte every
//                                      <ms> (at most 120 s in all, or until the server stops)
//   <host><path> endless               send bytes without a length and without end (until the
//                                      client leaves or the server stops; at most 120 s)
// A rule for "<host><path>?<query>" applies to that query only, one for "<host><path>" to any.
// A file's answer announces "Accept-Ranges: bytes" unless a rule says otherwise (the server
// library adds that header to every answer to HEAD that has none).
// Every request is appended to DIR/requests.log as "<method> <url> <status>[ <range>]", the url
// with its query.
// The server runs until SIGTERM or SIGINT.

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kControlsLimit = 64 * 1024;
constexpr auto kLongestStall = std::chrono::seconds(120);
constexpr std::size_t kPiece = 256 * 1024;

// The socket of a request's connection: the one whose peer is the request's remote port.
int socketOf(const httplib::Request& request) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == request.local_port &&
            ntohs(peer.sin_port) == request.remote_port)
            return fd;
    }
    return -1;
}

struct Rules {
    std::optional<int> status;
    std::optional<std::string> redirect;
    bool noLength = false;
    bool noRanges = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::size_t> truncatedAfter;
    std::optional<std::size_t> stalledAfter;
    bool dropped = false;
    std::optional<std::size_t> delayMilliseconds;
    bool silent = false;
    std::optional<std::size_t> dripMilliseconds;
    bool endless = false;
};

struct Settings {
    fs::path state;
    std::vector<fs::path> roots;
};

std::mutex logLock;
std::mutex stallLock;
std::condition_variable stallWake;
std::atomic<bool> stopping{false};

std::string readCapped(const fs::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text(limit, '\0');
    std::size_t used = 0;
    while (used < limit) {
        const auto n = ::read(fd, text.data() + used, limit - used);
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

std::optional<std::size_t> number(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::size_t>(std::stoull(text));
}

Rules rulesFor(const Settings& settings, const std::string& key, const std::string& keyWithQuery) {
    Rules rules;
    std::istringstream lines(readCapped(settings.state / "controls", kControlsLimit));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string target, control, value;
        words >> target >> control >> value;
        if (target != key && target != keyWithQuery)
            continue;
        if (control == "status") {
            if (const auto code = number(value); code && *code >= 100 && *code <= 599)
                rules.status = static_cast<int>(*code);
        } else if (control == "redirect") {
            rules.redirect = value;
        } else if (control == "length") {
            rules.noLength = value == "none";
        } else if (control == "ranges") {
            rules.noRanges = value == "off";
        } else if (control == "header") {
            // The rest of the line after "header ": "<name>: <value>".
            const auto at = line.find(" header ");
            const auto header = at == std::string::npos ? std::string() : line.substr(at + 8);
            if (const auto colon = header.find(':'); colon != std::string::npos && colon > 0) {
                auto text = header.substr(colon + 1);
                text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
                rules.headers.emplace_back(header.substr(0, colon), text);
            }
        } else if (control == "truncated") {
            rules.truncatedAfter = number(value);
        } else if (control == "stalled") {
            rules.stalledAfter = number(value);
        } else if (control == "dropped") {
            rules.dropped = true;
        } else if (control == "delayed") {
            rules.delayMilliseconds = number(value);
        } else if (control == "silent") {
            rules.silent = true;
        } else if (control == "dripping") {
            rules.dripMilliseconds = number(value);
        } else if (control == "endless") {
            rules.endless = true;
        }
    }
    return rules;
}

void logRequest(const Settings& settings, const std::string& line) {
    std::lock_guard lock(logLock);
    const int fd = ::open((settings.state / "requests.log").c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string lowerHost(std::string host) {
    if (const auto colon = host.rfind(':'); colon != std::string::npos)
        host.resize(colon);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

bool safeName(const std::string& host) {
    return !host.empty() && host.size() <= 253 && host.front() != '.' &&
           std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

// The served file of a request path: no ".." or "." piece, nothing hidden above the host.
std::optional<fs::path> fileFor(const Settings& settings, const std::string& host,
                                const std::string& path, const std::string& query) {
    if (!safeName(host) || path.empty() || path.front() != '/' ||
        path.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative;
    std::istringstream pieces(path.substr(1));
    std::string piece;
    while (std::getline(pieces, piece, '/')) {
        if (piece == ".." || piece == ".")
            return std::nullopt;
        if (!piece.empty())
            relative /= piece;
    }
    if (path.back() == '/')
        relative /= "index.html";
    // The query names a file beside the path's own; one holding "/" or a NUL names none.
    const bool queryNamesFile = !query.empty() && query.size() <= 255 &&
                                query.find('/') == std::string::npos &&
                                query.find('\0') == std::string::npos;
    auto isFile = [](const fs::path& candidate) {
        struct stat info {};
        return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    };
    for (const auto& root : settings.roots) {
        const auto candidate = root / host / relative;
        if (queryNamesFile) {
            auto withQuery = candidate;
            withQuery += "?" + query;
            if (isFile(withQuery))
                return withQuery;
        }
        if (isFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Waits until the server stops or `limit` (at most the longest stall) has passed; false when
// the server stops.
bool stall(std::chrono::milliseconds limit = kLongestStall) {
    std::unique_lock lock(stallLock);
    return !stallWake.wait_for(lock, std::min<std::chrono::milliseconds>(limit, kLongestStall),
                               [] { return stopping.load(); });
}

// The pace of a dripping answer: one byte per step, for at most the longest stall in all.
struct Drip {
    std::chrono::milliseconds step;
    std::chrono::steady_clock::time_point end;
};

// Sends [offset, offset + length) of the file, stopping (and closing the connection) at
// `cutAt` bytes of the file, after a stall when asked.
bool sendPiece(int fd, std::size_t offset, std::size_t length, const Rules& rules,
               httplib::DataSink& sink, const std::optional<Drip>& drip = std::nullopt) {
    if (drip) {
        char byte = 0;
        if (std::chrono::steady_clock::now() >= drip->end || !stall(drip->step) ||
            ::pread(fd, &byte, 1, static_cast<off_t>(offset)) != 1)
            return false;
        return sink.write(&byte, 1);
    }
    const auto cutAt = rules.truncatedAfter ? rules.truncatedAfter : rules.stalledAfter;
    std::vector<char> buffer(std::min(length, kPiece));
    std::size_t end = offset + length;
    if (cutAt)
        end = std::min(end, std::max(offset, *cutAt));
    while (offset < end) {
        const auto want = std::min(buffer.size(), end - offset);
        const auto n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        if (!sink.write(buffer.data(), static_cast<std::size_t>(n)))
            return false;
        offset += static_cast<std::size_t>(n);
    }
    if (cutAt && offset >= *cutAt) {
        if (rules.stalledAfter)
            stall();
        return false;
    }
    return true;
}

void answer(const Settings& settings, const std::string& scheme, const httplib::Request& request,
            httplib::Response& response) {
    const auto host = lowerHost(request.get_header_value("Host"));
    const auto key = host + request.path;
    const auto mark = request.target.find('?');
    const auto query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    const auto keyWithQuery = query.empty() ? key : key + "?" + query;
    const auto url = scheme + "://" + keyWithQuery;
    const auto rules = rulesFor(settings, key, keyWithQuery);
    const auto range = request.get_header_value("Range");
    auto log = [&](const std::string& status) {
        logRequest(settings,
                   request.method + " " + url + " " + status + (range.empty() ? "" : " " + range));
    };

    if (rules.delayMilliseconds)
        stall(std::chrono::milliseconds(std::min<std::size_t>(*rules.delayMilliseconds, 120'000)));
    if (rules.dropped) {
        log("dropped");
        if (const int fd = socketOf(request); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        return;
    }
    if (rules.silent) {
        log("silent");
        stall();
        if (const int fd = socketOf(request); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        return;
    }
    bool announcesRanges = false;
    for (const auto& [name, value] : rules.headers) {
        response.set_header(name.c_str(), value);
        std::string lowered = name;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        announcesRanges = announcesRanges || lowered == "accept-ranges";
    }
    if (rules.redirect) {
        response.set_redirect(*rules.redirect, rules.status.value_or(302));
        log(std::to_string(response.status));
        return;
    }
    if (rules.status) {
        response.status = *rules.status;
        response.set_content("", "text/plain");
        log(std::to_string(response.status));
        return;
    }
    if (rules.endless) {
        log("endless");
        const auto end = std::chrono::steady_clock::now() + kLongestStall;
        response.set_chunked_content_provider(
            "application/octet-stream", [end](std::size_t, httplib::DataSink& sink) {
                static const std::string piece(kPiece, 'e');
                return !stopping && std::chrono::steady_clock::now() < end &&
                       sink.write(piece.data(), piece.size());
            });
        return;
    }
    const auto file = fileFor(settings, host, request.path, query);
    const int fd = file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        log("404");
        return;
    }
    const auto size = static_cast<std::size_t>(fs::file_size(*file));
    const auto descriptor = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    const std::string type = file->extension() == ".xml"    ? "application/xml"
                             : file->extension() == ".json" ? "application/json"
                             : file->extension() == ".yml"  ? "text/yaml"
                             : file->extension() == ".html" ? "text/html"
                                                            : "application/octet-stream";
    if (rules.noLength) {
        response.set_chunked_content_provider(
            type, [descriptor, size, rules](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return sendPiece(*descriptor, offset, std::min(kPiece, size - offset), rules, sink);
            });
    } else if (rules.noRanges && !range.empty()) {
        // The whole file with its length, which the server's own range handling never cuts.
        response.set_header("Content-Length", std::to_string(size));
        response.set_content_provider(
            type, [descriptor, size, rules](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return sendPiece(*descriptor, offset, std::min(kPiece, size - offset), rules, sink);
            });
    } else {
        std::optional<Drip> drip;
        if (rules.dripMilliseconds)
            drip = Drip{
                std::chrono::milliseconds(std::min<std::size_t>(*rules.dripMilliseconds, 120'000)),
                std::chrono::steady_clock::now() + kLongestStall};
        response.set_content_provider(
            size, type,
            [descriptor, rules, drip](std::size_t offset, std::size_t length,
                                      httplib::DataSink& sink) {
                return sendPiece(*descriptor, offset, length, rules, sink, drip);
            });
    }
    if (!announcesRanges)
        response.set_header("Accept-Ranges", rules.noRanges ? "none" : "bytes");
    // A Range header is honoured unless the rules say otherwise.
    response.status = (!range.empty() && !rules.noRanges) ? 206 : 200;
    log(std::to_string(response.status));
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: simmac-internet --state DIR --certificate PEM --key PEM "
                         "[--http-port N] [--https-port N] ROOT...\n");
    std::exit(64);
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::string certificate, key;
    int httpPort = 80, httpsPort = 443;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (argument == "--state")
            settings.state = value();
        else if (argument == "--certificate")
            certificate = value();
        else if (argument == "--key")
            key = value();
        else if (argument == "--http-port")
            httpPort = std::stoi(value());
        else if (argument == "--https-port")
            httpsPort = std::stoi(value());
        else if (argument.starts_with("--"))
            usage();
        else
            settings.roots.emplace_back(argument);
    }
    if (settings.state.empty() || certificate.empty() || key.empty() || settings.roots.empty())
        usage();

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the servers' threads inherit the mask

    httplib::Server plain;
    httplib::SSLServer secure(certificate.c_str(), key.c_str());
    if (!secure.is_valid()) {
        std::fprintf(stderr, "simmac-internet: cannot load %s and %s\n", certificate.c_str(),
                     key.c_str());
        return 1;
    }
    plain.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        answer(settings, "http", request, response);
    });
    secure.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        answer(settings, "https", request, response);
    });
    if (!plain.bind_to_port("127.0.0.1", httpPort) ||
        !secure.bind_to_port("127.0.0.1", httpsPort)) {
        std::fprintf(stderr, "simmac-internet: cannot listen on 127.0.0.1:%d and :%d: %s\n",
                     httpPort, httpsPort, std::strerror(errno));
        return 1;
    }
    std::thread plainThread([&] { plain.listen_after_bind(); });
    std::thread secureThread([&] { secure.listen_after_bind(); });

    int received = 0;
    sigwait(&signals, &received);
    {
        std::lock_guard lock(stallLock);
        stopping = true;
    }
    stallWake.notify_all();
    plain.stop();
    secure.stop();
    plainThread.join();
    secureThread.join();
    return 0;
}
