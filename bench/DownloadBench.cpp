// How `download` compares with `curl -o` on the same file. A server on 127.0.0.1 sends a file
// (200 MB by default) with sendfile; each round downloads it once with `curl -s -o` and once
// with LiveHTTPFetcher::download, in alternating order, and the medians are compared. The
// download's CPU time is that of the thread that runs it (the server has threads of its own);
// curl's is that of its process.
//
//   build/bench/qrvn_download_bench [megabytes] [rounds]

#include "Measure.h"

#include "services/LiveHTTPFetcher.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace qrvn;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;
using bench::Cost;
using bench::cpuOf;
using bench::median;

namespace {

// Serves one file to every request, one connection at a time.
class FileServer {
public:
    // size_ is read through file_, so file_ must stay declared before it. The port is left at 0
    // for the bind, which lets the system choose a free one, and getsockname then tells which. The
    // socket already listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    explicit FileServer(fs::path file) : file_(std::move(file)), size_(fs::file_size(file_)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~FileServer() {
        // The thread must have ended before the listener is closed, or serve could poll a closed
        // descriptor. When idle it notices the flag within about 50 ms.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }

private:
    void serve() {
        while (!stopping_) {
            pollfd descriptor{listener_, POLLIN, 0};
            // The time limit lets the loop look at stopping_ again; a plain blocking accept would
            // keep the destructor waiting for a client that never comes.
            if (::poll(&descriptor, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            answer(connection);
            ::close(connection);
        }
    }

    // Runs on the server's thread and reads the request only to find its end: method and path are
    // not looked at. While one answer is being sent, other clients wait in the listen queue.
    void answer(int connection) const {
        std::string request;
        char buffer[4096];
        // The whole text gathered so far is searched, so a blank line split between two reads is
        // still found.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size_) +
                                 "\r\nContent-Type: application/octet-stream\r\n"
                                 "Connection: close\r\n\r\n";
        // Without MSG_NOSIGNAL, a client that has gone away would end the whole benchmark with
        // SIGPIPE. A head sent only in part also gives up the connection.
        if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(head.size()))
            return;
        const int file = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        off_t offset = 0;
        while (offset < static_cast<off_t>(size_)) {
            // sendfile moves offset on by what it sent, so after a partial transfer the next turn
            // goes on with the rest.
            const ssize_t n = ::sendfile(connection, file, &offset, size_ - offset);
            if (n <= 0 && errno != EINTR)
                break;
        }
        ::close(file);
        ::shutdown(connection, SHUT_WR);
    }

    fs::path file_;
    std::uintmax_t size_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Written by the thread that destroys the server and read by the serving thread, hence atomic.
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Finds curl through PATH. The size is not compared here: curl itself ends with an error when the
// body is shorter than its Content-Length, and the status test below catches that.
Cost curlCost(const std::string& url, const fs::path& output) {
    const std::string outputText = output.string();
    const char* arguments[] = {"curl", "-s", "-o", outputText.c_str(), url.c_str(), nullptr};
    const auto start = WallClock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(arguments), environ) !=
        0) {
        std::fprintf(stderr, "curl could not be started\n");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Taken right after the wait, so that neither the checks nor the removal of the output count.
    const double wall = std::chrono::duration<double>(WallClock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    fs::remove(output);
    return {wall, cpuOf(usage)};
}

// Runs on a thread of its own, so that the thread's CPU time is the download's alone.
Cost downloadCost(LiveHTTPFetcher& fetcher, const std::string& url, std::int64_t size) {
    Cost cost;
    // cost is filled in through a reference, and the join comes before the return, so the caller
    // gets finished values. Checking and removing the file happen after both clocks are read.
    std::thread([&] {
        URLRequest request;
        request.url = url;
        rusage before{}, after{};
        ::getrusage(RUSAGE_THREAD, &before);
        const auto start = WallClock::now();
        const auto [path, response] = fetcher.download(request, size, {});
        cost.wall = std::chrono::duration<double>(WallClock::now() - start).count();
        ::getrusage(RUSAGE_THREAD, &after);
        cost.cpu = cpuOf(after) - cpuOf(before);
        if (response.statusCode != 200 ||
            fs::file_size(path) != static_cast<std::uintmax_t>(size)) {
            std::fprintf(stderr, "the download is incomplete\n");
            std::exit(1);
        }
        fs::remove(path);
    }).join();
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Megabytes are decimal here: 200 means 200,000,000 bytes.
    const std::int64_t size = megabytes * 1'000'000;

    std::string pattern = (fs::temp_directory_path() / "qrvn-download-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a string that can be
    // changed; that string then names the folder.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    ::setenv("TMPDIR", folder.c_str(), 1); // where download puts its file
    {
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 + i / 251);
        FILE* file = std::fopen((folder / "served").c_str(), "wb");
        for (std::int64_t left = size; left > 0;) {
            // The last piece is usually shorter: 200,000,000 bytes are 190 blocks of 1,048,576 and
            // a rest of 770,560.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
            std::fwrite(block.data(), 1, n, file);
            left -= static_cast<std::int64_t>(n);
        }
        // The file must be closed before FileServer takes its size, since bytes still in the
        // buffer would be missing from the announced length.
        std::fclose(file);
    }

    {
        // The enclosing block ends the server, and with it the serving thread, before the folder
        // is removed.
        FileServer server(folder / "served");
        LiveHTTPFetcher fetcher;
        curlCost(server.url(), folder / "warm-up"); // brings the served file into the cache
        std::vector<double> curlWall, curlCPU, ownWall, ownCPU;
        for (int round = 1; round <= rounds; ++round) {
            Cost curl, own;
            // Rounds count from 1, so odd rounds start with curl; with the default 5 rounds curl
            // goes first in three of them.
            if (round % 2) {
                curl = curlCost(server.url(), folder / "curl-output");
                own = downloadCost(fetcher, server.url(), size);
            } else {
                own = downloadCost(fetcher, server.url(), size);
                curl = curlCost(server.url(), folder / "curl-output");
            }
            std::printf(
                "round %d: curl -o %.3f s wall %.3f s CPU | download %.3f s wall %.3f s CPU\n",
                round, curl.wall, curl.cpu, own.wall, own.cpu);
            curlWall.push_back(curl.wall);
            curlCPU.push_back(curl.cpu);
            ownWall.push_back(own.wall);
            ownCPU.push_back(own.cpu);
        }
        // A ratio below 1 means download took less than curl. Each median is taken by itself, so
        // the wall and CPU figures may come from different rounds.
        std::printf("%ld MB, median of %d rounds: download / curl -o: wall %.2f, CPU %.2f\n",
                    megabytes, rounds, median(ownWall) / median(curlWall),
                    median(ownCPU) / median(curlCPU));
    }
    fs::remove_all(folder);
    return 0;
}
