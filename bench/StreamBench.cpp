// How fast `streamLines` relays a program's output, against a plain read loop on the same
// pipe, and how much memory a consumer that falls behind costs.
//
// Both runs read `cat` of the same file (100-byte lines, in the page cache). The reference
// reads the pipe in 64 KiB pieces and throws them away; `streamLines` turns the same bytes into
// line events that the consumer takes one by one. The memory run starts the stream, reads
// nothing for a few seconds and then reads to the end, in a process of its own, so that its
// peak resident size is its own.
//
//   build/bench/qrvn_stream_bench [megabytes] [rounds]

#include "LineFile.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qrvn;
using WallClock = std::chrono::steady_clock;

namespace {

using bench::kLineLength;

std::string makeInput(std::size_t megabytes) {
    return bench::makeLineFile("qrvn-stream-bench-", megabytes);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Measure {
    double wall = 0, cpu = 0;
    std::size_t bytes = 0;
};

Measure plainReadLoop(const std::string& path) {
    const auto start = WallClock::now();
    const double cpu = cpuSeconds();
    FILE* pipe = ::popen(("exec /bin/cat '" + path + "'").c_str(), "r");
    std::vector<char> buffer(65536);
    Measure m;
    for (ssize_t n; (n = ::read(fileno(pipe), buffer.data(), buffer.size())) > 0;)
        m.bytes += static_cast<std::size_t>(n);
    ::pclose(pipe);
    m.wall = std::chrono::duration<double>(WallClock::now() - start).count();
    m.cpu = cpuSeconds() - cpu;
    return m;
}

Measure streamed(const std::string& path, std::chrono::milliseconds idleFirst = {}) {
    const auto start = WallClock::now();
    const double cpu = cpuSeconds();
    LiveProcessRunner runner;
    auto stream =
        runner.streamLines("/bin/cat", {path}, std::nullopt, LiveProcessCancellation::make());
    std::this_thread::sleep_for(idleFirst);
    Measure m;
    while (auto event = stream.next())
        if (auto line = event->as<ProcessStreamEvent::Line>())
            m.bytes += line->text.size() + 1;
    m.wall = std::chrono::duration<double>(WallClock::now() - start).count();
    m.cpu = cpuSeconds() - cpu;
    return m;
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the idle consumer in a child process and returns its peak resident size in KiB.
long idleConsumerPeak(const std::string& path, std::size_t expectedBytes) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const long before = peakResidentKiB();
        const auto m = streamed(path, std::chrono::seconds(3));
        const long result[3] = {before, peakResidentKiB(), m.bytes == expectedBytes ? 1L : 0L};
        [[maybe_unused]] auto n = ::write(fds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    long result[3] = {-1, -1, 0};
    [[maybe_unused]] auto n = ::read(fds[0], result, sizeof result);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    std::printf("idle consumer (3 s without reading): peak resident %.1f MB (%.1f MB before the "
                "stream)%s\n",
                double(result[1]) / 1024.0, double(result[0]) / 1024.0,
                result[2] ? "" : "  ** lines lost **");
    return result[1];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto path = makeInput(megabytes);
    const std::size_t expected = megabytes * 1000 * 1000;

    // The memory run first, before this process has threads of its own.
    const long peak = idleConsumerPeak(path, expected);

    Measure plain{1e9, 0, 0}, stream{1e9, 0, 0};
    for (int round = 0; round < rounds; ++round) {
        const auto p = plainReadLoop(path);
        const auto s = streamed(path);
        if (p.bytes != expected || s.bytes != expected)
            std::printf("round %d: read %zu and %zu bytes of %zu\n", round, p.bytes, s.bytes,
                        expected);
        if (p.wall < plain.wall)
            plain = p;
        if (s.wall < stream.wall)
            stream = s;
    }
    std::remove(path.c_str());

    const double mb = double(expected) / 1e6;
    std::printf("%zu MB of %zu-byte lines through cat, best of %d\n", megabytes, kLineLength,
                rounds);
    std::printf("plain read loop: %.3f s wall, %.3f s CPU, %.0f MB/s\n", plain.wall, plain.cpu,
                mb / plain.wall);
    std::printf("streamLines:     %.3f s wall, %.3f s CPU, %.0f MB/s\n", stream.wall, stream.cpu,
                mb / stream.wall);
    std::printf("throughput ratio (streamLines / plain read loop): %.2fx (goal >= 0.5x)\n",
                plain.wall / stream.wall);
    std::printf("CPU ratio (streamLines / plain read loop): %.1fx\n", stream.cpu / plain.cpu);
    std::printf("idle consumer peak: %.1f MB (goal < 32 MB)\n", double(peak) / 1024.0);
    return 0;
}
