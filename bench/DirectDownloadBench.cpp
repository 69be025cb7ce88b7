// How the direct download installer's download step compares with `curl -o` on the same file,
// over http and https. It runs inside a simulated Mac (it enters one itself), where the
// simulated internet's server answers for dl.foo-maker.test on 127.0.0.1 with a certificate
// that the Mac trusts, so both clients take the same road: name look-up, TLS, the same server.
// Each round downloads the file once with `curl -s -o` and once with
// DirectDownloadInstaller::download, in alternating order; the medians are compared, in MB/s.
// Run as root (as the simulated Mac needs).
//
//   build/bench/qrvn_direct_download_bench [megabytes] [rounds]      (default 1024 MiB, 3)

#include "Measure.h"

#include "downloads/DirectDownloadInstaller.h"
#include "services/LiveFileSystem.h"
#include "services/LiveHTTPFetcher.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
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

constexpr std::int64_t MiB = 1'048'576;

// Starts command[0] as a path, without a search in PATH, and returns -1 when that fails. The child
// gets this process's environment, which is how a variable set with setenv beforehand reaches it.
// The command must not be empty.
pid_t spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Tries a single connection to the port on the loopback address and closes it at once; nothing is
// sent.
bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

Cost curlCost(const std::string& url, const fs::path& output, std::int64_t size) {
    const auto start = WallClock::now();
    const pid_t child = spawn({"/usr/bin/curl", "-s", "-o", output.string(), url});
    int status = 0;
    rusage usage{};
    // The order of the tests matters. A child of -1 must be caught first, because wait4 would take
    // it as "any child" and could wait for the server; the file size is asked for only after curl
    // ended with 0, since file_size throws when there is no file.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || fs::file_size(output) != static_cast<std::uintmax_t>(size)) {
        std::fprintf(stderr, "curl failed on %s\n", url.c_str());
        std::exit(1);
    }
    // The wall time includes starting the curl process, and the CPU time is what wait4 reported
    // for that process alone.
    const Cost cost{std::chrono::duration<double>(WallClock::now() - start).count(), cpuOf(usage)};
    fs::remove(output);
    return cost;
}

// Runs on a thread of its own, so that the thread's CPU time is the download's alone.
Cost installerCost(const DirectDownloadInstaller& installer, const DownloadableApp& app,
                   const std::string& url, std::int64_t size) {
    Cost cost;
    std::thread([&] {
        // Both readings must be taken on this thread: RUSAGE_THREAD counts the calling thread
        // only, so work done on another thread would not show in the difference.
        rusage before{}, after{};
        ::getrusage(RUSAGE_THREAD, &before);
        const auto start = WallClock::now();
        std::int64_t reported = 0;
        const auto file =
            installer.download(url, app, [&](std::int64_t received, std::optional<std::int64_t>) {
                reported = received;
            });
        cost.wall = std::chrono::duration<double>(WallClock::now() - start).count();
        ::getrusage(RUSAGE_THREAD, &after);
        cost.cpu = cpuOf(after) - cpuOf(before);
        // The last progress report must match the full size as well as the file itself, so a
        // download that stops reporting early also ends the run.
        if (fs::file_size(file) != static_cast<std::uintmax_t>(size) || reported != size) {
            std::fprintf(stderr, "the download of %s is incomplete\n", url.c_str());
            std::exit(1);
        }
        fs::remove(file);
    }).join();
    return cost;
}

// Outside: the served file in the build folder, then the same program inside a simulated Mac.
int enterSimulatedMac(const char* self, std::int64_t size, int rounds) {
    // The subfolder carries the host name used in the URLs; the server is later given its parent
    // folder.
    const fs::path served = fs::path(QRVN_BENCH_FOLDER) / "direct-download" / "dl.foo-maker.test";
    fs::create_directories(served);
    const auto file = served / "big.bin";
    // A file of the right size is kept from an earlier run. Only the size is compared, so a
    // changed fill pattern needs the old file deleted.
    if (!fs::exists(file) || fs::file_size(file) != static_cast<std::uintmax_t>(size)) {
        std::vector<char> block(MiB);
        // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern. Byte 0 is 0, while
        // byte 256 is 1792 + 1 = 1793, which is 1 modulo 256.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7 + i / 251);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (std::int64_t written = 0; written < size; written += MiB)
            out.write(block.data(), static_cast<std::streamsize>(std::min(MiB, size - written)));
        // A stream's failed state stays set, so one test after the loop notices a failed open or
        // an earlier failed write.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    ::setenv("SIMMAC_INTERNET_CA", QRVN_SIMMAC_INTERNET_TLS "/ca.pem", 1);
    // The absolute path of the running program works whatever the working folder is, and spawn
    // needs a path because it does not search PATH.
    const std::string selfPath = fs::canonical("/proc/self/exe").string();
    (void)self;
    // The size goes back to whole MiB because the inner run multiplies it again: 1,073,741,824
    // bytes are passed as 1024.
    const std::vector<std::string> command{QRVN_SIMMAC_ENTER, "--", selfPath,
                                           std::to_string(size / MiB), std::to_string(rounds)};
    int status = 0;
    const pid_t pid = spawn(command);
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1;
    // The inner run's exit status becomes this one's; an end by a signal counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::int64_t size = megabytes * MiB;
    // This file tells the inner run from the outer one. Without it inside the simulated Mac, the
    // program would enter again and again.
    if (!fs::exists("/var/simmac/session.env"))
        return enterSimulatedMac(argv[0], size, rounds);

    // Inside: the simulated internet serves the file.
    const fs::path work = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                          "qrvn-direct-download-bench";
    fs::create_directories(work / "state");
    const pid_t server = spawn({QRVN_SIMMAC_INTERNET_SERVER, "--state", (work / "state").string(),
                                "--certificate", QRVN_SIMMAC_INTERNET_TLS "/server.pem", "--key",
                                QRVN_SIMMAC_INTERNET_TLS "/server.key",
                                (fs::path(QRVN_BENCH_FOLDER) / "direct-download").string()});
    const auto deadline = WallClock::now() + std::chrono::seconds(10);
    // Both ports must answer, since both schemes are measured. The ports are tried before the
    // deadline is looked at, and a server that could not be started ends the wait after the first
    // failed try.
    while (!(answers(80) && answers(443))) {
        if (server < 0 || WallClock::now() > deadline) {
            std::fprintf(stderr, "the simulated internet did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    DirectDownloadInstaller installer;
    installer.http = std::make_shared<LiveHTTPFetcher>();
    installer.fs = std::make_shared<LiveFileSystem>();
    installer.workFolder = work / "download";
    DownloadableApp app;
    app.slug = "big";
    app.fileKind = DownloadableApp::FileKind::zip;

    std::printf("%ld MiB, %d rounds, medians (MB/s = 1,000,000 bytes per second)\n", megabytes,
                rounds);
    std::printf("%-6s %14s %14s %8s %12s %12s\n", "", "curl -o MB/s", "download MB/s", "ratio",
                "curl CPU s", "download CPU s");
    for (const std::string scheme : {"http", "https"}) {
        const auto url = scheme + "://dl.foo-maker.test/big.bin";
        std::vector<double> curlWall, curlCPU, ownWall, ownCPU;
        for (int round = 0; round < rounds; ++round) {
            Cost curl, own;
            // Even rounds start with curl and odd ones with the installer, so neither always
            // profits from running second.
            if (round % 2 == 0) {
                curl = curlCost(url, work / "curl.out", size);
                own = installerCost(installer, app, url, size);
            } else {
                own = installerCost(installer, app, url, size);
                curl = curlCost(url, work / "curl.out", size);
            }
            curlWall.push_back(curl.wall);
            curlCPU.push_back(curl.cpu);
            ownWall.push_back(own.wall);
            ownCPU.push_back(own.cpu);
        }
        // Sizes are in MiB but rates in units of 1,000,000 bytes: 1024 MiB are 1073.7 MB, so a
        // median of 2 s gives 536.9 MB/s. A printed ratio above 1 means the installer was faster.
        const double curlRate = static_cast<double>(size) / 1e6 / median(curlWall);
        const double ownRate = static_cast<double>(size) / 1e6 / median(ownWall);
        std::printf("%-6s %14.1f %14.1f %7.2fx %12.2f %12.2f\n", scheme.c_str(), curlRate, ownRate,
                    ownRate / curlRate, median(curlCPU), median(ownCPU));
    }
    ::kill(server, SIGTERM);
    // The server is waited for before the work folder goes, because its state folder lies in
    // there.
    int status = 0;
    ::waitpid(server, &status, 0);
    fs::remove_all(work);
    return 0;
}
