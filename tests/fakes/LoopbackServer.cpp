#include "fakes/LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qrvn::test {

namespace {

// Names of different length compare unequal, as both ranges are given with their ends. The casts
// matter because tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

int loopbackSocket(sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below writes the chosen one back into
    // `address` for the caller.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

// Reads one request: headers up to the blank line, then a Content-Length body.
bool readRequest(int fd, LoopbackServer::Request& request) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string_view head(data.data(), headerEnd);
    const auto firstLineEnd = head.find("\r\n");
    const std::string_view firstLine = head.substr(0, firstLineEnd);
    const auto space1 = firstLine.find(' ');
    // In "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the method is the first 3 characters
    // and the target the 4 from position 4.
    const auto space2 = firstLine.find(' ', space1 + 1);
    request.method = std::string(firstLine.substr(0, space1));
    request.target = std::string(firstLine.substr(space1 + 1, space2 - space1 - 1));
    // A request without headers has no line break left in `head`, so the position starts at the
    // end and the loop is skipped.
    std::size_t position = firstLineEnd == std::string_view::npos ? head.size() : firstLineEnd + 2;
    while (position < head.size()) {
        auto end = head.find("\r\n", position);
        if (end == std::string_view::npos)
            end = head.size();
        const auto line = head.substr(position, end - position);
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        position = end + 2;
    }
    std::size_t length = 0;
    if (auto value = request.header("Content-Length"))
        length = std::stoul(*value);
    // The last read may already have brought part of the body, so what follows the four-byte
    // blank-line mark is kept and only the rest is awaited.
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::optional<std::string> LoopbackServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

bool LoopbackServer::Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return; otherwise SIGPIPE could end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The announced length is independent of what is sent later, which dropAfter and stallAfterHeaders
// rely on. The close header matches serve(), which handles one request per connection.
bool LoopbackServer::Connection::sendHead(int status, const Headers& headers,
                                          std::optional<std::size_t> bodyLength) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (bodyLength)
        head += "Content-Length: " + std::to_string(*bodyLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return send(head);
}

bool LoopbackServer::Connection::sendResponse(int status, std::string_view body,
                                              const Headers& headers) {
    return sendHead(status, headers, body.size()) && send(body);
}

void LoopbackServer::Connection::waitForClose() {
    char buffer[256];
    for (;;) {
        {
            std::lock_guard lock(server_.mutex_);
            if (server_.stopping_)
                return;
        }
        pollfd descriptor{fd_, POLLIN, 0};
        // The 20 ms limit brings the loop back to the stop flag. Bytes that arrive meanwhile are
        // read and discarded.
        const int ready = ::poll(&descriptor, 1, 20);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return; // the client has gone
        }
    }
}

LoopbackServer::LoopbackServer() {
    sockaddr_in address{};
    listener_ = loopbackSocket(address);
    port_ = ntohs(address.sin_port);
    if (::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen failed");
    }
    // Started last, when the socket is listening and port_ is set, because the thread uses the
    // listener at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

// Setting a path again replaces its handler. The path must be given without a query, since serve()
// strips that before the lookup.
void LoopbackServer::on(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The count covers all requests since the server started, not just new ones; a timeout gives
// false.
bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LoopbackServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        // Shutdown wakes a worker blocked on the socket but leaves the descriptor open, since
        // closing it is the worker's task.
        for (int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
        changed_.notify_all();
    }
    // The acceptor polls the listener, so it must end before the listener is closed; after that no
    // new workers can appear either.
    if (acceptor_.joinable())
        acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Joined without the lock, because a worker needs mutex_ to finish.
    for (auto& worker : workers)
        worker.join();
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd descriptor{listener_, POLLIN, 0};
        if (::poll(&descriptor, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // stop() may have run between the poll and this lock. Such a connection would have missed
        // its shutdown, so it is closed here instead of being given a worker.
        if (stopping_) {
            ::close(fd);
            return;
        }
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    Request request;
    if (readRequest(fd, request)) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so waitForRequests can return while the handler is
            // still stalling.
            requests_.push_back(request);
            const std::string path = request.target.substr(0, request.target.find('?'));
            if (auto found = handlers_.find(path); found != handlers_.end())
                handler = found->second;
            changed_.notify_all();
        }
        // The handler runs on a copy and without the lock: waitForClose takes mutex_ itself, and a
        // slow reply must not hold up other connections.
        Connection connection(fd, *this);
        if (handler)
            handler(request, connection);
        else
            connection.sendResponse(404, "not found");
    }
    std::lock_guard lock(mutex_);
    // Taken off the list before closing, under the lock, so stop() cannot shut down a descriptor
    // number that has since been reused.
    connections_.erase(std::find(connections_.begin(), connections_.end(), fd));
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

LoopbackServer::Handler LoopbackServer::respond(int status, std::string body, Headers headers) {
    return [=](const Request&, Connection& connection) {
        connection.sendResponse(status, body, headers);
    };
}

LoopbackServer::Handler LoopbackServer::respondWithBytes(std::size_t length, int status) {
    return [=](const Request&, Connection& connection) {
        connection.sendResponse(status, patternBytes(length));
    };
}

// With 1000 announced and 400 sent, the client gets 400 bytes and then the end of the connection,
// because serve() closes it once the handler returns.
LoopbackServer::Handler LoopbackServer::dropAfter(std::size_t announced, std::size_t sent) {
    return [=](const Request&, Connection& connection) {
        connection.sendHead(200, {}, announced);
        connection.send(patternBytes(sent));
    };
}

// The client sees a valid head but no body until it leaves or stop() is called.
LoopbackServer::Handler LoopbackServer::stallAfterHeaders(std::size_t announced) {
    return [=](const Request&, Connection& connection) {
        connection.sendHead(200, {}, announced);
        connection.waitForClose();
    };
}

// Bytes run from 0 to 250 and start over, so byte 251 is 0 and byte 256 is 5. Data shifted by 256
// bytes therefore does not match.
std::string LoopbackServer::patternBytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The port was free a moment ago and is released again, so a connection to it is refused unless
// another program takes it first.
std::string LoopbackServer::closedPortURL(std::string_view path) {
    sockaddr_in address{};
    const int fd = loopbackSocket(address); // bound, never listening
    const auto port = ntohs(address.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

} // namespace qrvn::test
