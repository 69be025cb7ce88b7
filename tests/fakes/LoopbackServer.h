#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port. Each connection
// carries one request; its handler writes whatever bytes it likes (a whole response, half a
// body, headers and then silence) and the connection is closed when the handler returns.
// Requests are recorded for assertions. Stopping (or destroying) the server ends every
// handler that waits and joins all threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qrvn::test {

class LoopbackServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method;
        std::string target; // path and query as sent
        Headers headers;
        std::string body;
        // The first header of that name (names compare without regard to case).
        std::optional<std::string> header(std::string_view name) const;
    };

    class Connection {
    public:
        // Writes raw bytes; false once the client has gone.
        bool send(std::string_view bytes);
        // Status line and headers (a Content-Length for `bodyLength` when given), then the body.
        bool sendHead(int status, const Headers& headers = {},
                      std::optional<std::size_t> bodyLength = std::nullopt);
        bool sendResponse(int status, std::string_view body, const Headers& headers = {});
        // Blocks until the client closes the connection or the server stops.
        void waitForClose();

    private:
        friend class LoopbackServer;
        Connection(int fd, LoopbackServer& server) : fd_(fd), server_(server) {}
        int fd_;
        LoopbackServer& server_;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Serves `path` (the target without its query) with the handler; unknown paths get 404.
    void on(const std::string& path, Handler handler);

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;

    std::vector<Request> requests() const;
    // Waits in real time until at least `count` requests have arrived.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void stop();

    // A whole response with a Content-Length.
    static Handler respond(int status, std::string body, Headers headers = {});
    // A body of `length` bytes (a repeating pattern, see `patternBytes`).
    static Handler respondWithBytes(std::size_t length, int status = 200);
    // Headers that announce `announced` bytes, then `sent` bytes of body, then the connection
    // is closed.
    static Handler dropAfter(std::size_t announced, std::size_t sent);
    // Headers that announce `announced` bytes, then nothing until the client leaves.
    static Handler stallAfterHeaders(std::size_t announced);

    // The bytes that `respondWithBytes` sends: 0, 1, ..., 250, 0, 1, ...
    static std::string patternBytes(std::size_t length);

    // A loopback URL on a port where nothing listens.
    static std::string closedPortURL(std::string_view path = "/");

private:
    void acceptLoop();
    void serve(int fd);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler> handlers_;
    std::vector<Request> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace qrvn::test
