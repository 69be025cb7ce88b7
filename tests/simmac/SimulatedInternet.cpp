/*
 * Runs the server as a child process for the lifetime of an object and steers it through files in
 * a temporary state folder. The constructor makes the folder, starts the server on it and polls
 * both ports until they accept connections; the destructor ends the process and then removes the
 * folder. In between, files to serve and rules are written into the folder, and the request log is
 * read back from it. A failed start is recorded as a test failure and leaves no process id, so a
 * test should check running() before it relies on answers.
 */
#include "SimulatedInternet.h"

#include "SimMac.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qrvn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A connection that is accepted is enough; nothing is sent, so this tells that the port listens
// and not that requests are answered properly.
bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Waits for the process to end, at most `limit`; true when it ended.
bool reap(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const int ended = ::waitpid(pid, &status, WNOHANG);
        // An error other than an interruption, such as there being no such child, also counts as
        // ended, because there is nothing left to wait for.
        if (ended == pid || (ended < 0 && errno != EINTR))
            return true;
        // The deadline is checked after the process has been asked, so a limit of 0 ms still looks
        // once and returns without sleeping.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

} // namespace

SimulatedInternet::SimulatedInternet() : state_(makeTemporaryFolder("qrvn-internet-")) {
    fs::create_directories(state_ / "files");
    // The last three arguments are the folders to serve from. The first of them is the one that
    // serve() fills.
    std::vector<std::string> command{QRVN_SIMMAC_INTERNET_SERVER,
                                     "--state",
                                     state_.string(),
                                     "--certificate",
                                     QRVN_SIMMAC_INTERNET_TLS "/server.pem",
                                     "--key",
                                     QRVN_SIMMAC_INTERNET_TLS "/server.key",
                                     (state_ / "files").string(),
                                     QRVN_SOURCE_DIR "/simmac/internet/hosts",
                                     QRVN_SIMMAC_INTERNET_CONTENT};
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, which must not change until the process has
    // been started.
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(answers(80) && answers(443))) {
        // Besides the 10 seconds, the wait also stops as soon as the server has exited, so a
        // server that cannot start fails the test quickly.
        if (std::chrono::steady_clock::now() >= deadline || reap(pid_, 0ms)) {
            ADD_FAILURE() << "the simulated internet did not start";
            ::kill(pid_, SIGKILL);
            reap(pid_, 2000ms);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

SimulatedInternet::~SimulatedInternet() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The server gets 3 seconds to end by itself after SIGTERM and is then killed. Waiting for
        // it also keeps it from staying behind as a zombie and from using the folder while that is
        // removed.
        if (!reap(pid_, 3000ms)) {
            ::kill(pid_, SIGKILL);
            reap(pid_, 2000ms);
        }
    }
    // With an error code, a folder that cannot be removed raises no exception, which must not
    // leave a destructor.
    std::error_code ignored;
    fs::remove_all(state_, ignored);
}

void SimulatedInternet::serve(const std::string& host, const std::string& path,
                              const std::string& bytes) {
    // relative_path drops the leading slash; joined as it is, an absolute path would replace the
    // folder before it. A query stays part of the file name: "/api/download?platform=osx" is
    // written as a file "download?platform=osx" in the host's "api" folder.
    writeTextFile(state_ / "files" / host / fs::path(path).relative_path(), bytes);
}

void SimulatedInternet::control(const std::string& hostAndPath, const std::string& rule) {
    // Each call appends one line, such as "dl.foo-maker.test/status status 500", and leaves the
    // earlier rules in place.
    std::ofstream(state_ / "controls", std::ios::app) << hostAndPath << ' ' << rule << '\n';
}

void SimulatedInternet::clearControls() {
    // Opening the file for truncation is all it takes: the rules go, the file stays.
    std::ofstream(state_ / "controls", std::ios::trunc);
}

// As long as no log exists it reads as empty text, so the result is an empty list and not an
// error.
std::vector<std::string> SimulatedInternet::requests() const {
    std::vector<std::string> lines;
    std::istringstream text(readTextFile(state_ / "requests.log"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

} // namespace qrvn::test
