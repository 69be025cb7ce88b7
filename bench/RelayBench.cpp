// How fast a remedy relays a program's output into its runner stream: `streamLoginShellCommand`
// running `cat` of a file in a login zsh, its lines sent as `output` events and read by the
// step's reader on another thread, against `streamLines` of the same `cat` read directly.
//
// The file holds 100-byte lines and sits in the page cache. The relay's figure includes the
// login shell's start.
//
//   build/bench/qrvn_relay_bench [megabytes] [rounds]

#include "LineFile.h"
#include "runner/SetupRemediationRunner.h"
#include "services/LiveProcessCancellation.h"
#include "services/LiveProcessRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace qrvn;
using WallClock = std::chrono::steady_clock;

namespace {

using bench::kLineLength;

std::string makeInput(std::size_t megabytes) {
    return bench::makeLineFile("qrvn-relay-bench-", megabytes);
}

struct Measure {
    double wall = 1e9;
    std::size_t bytes = 0;
};

Measure streamLinesAlone(const std::string& path) {
    const auto start = WallClock::now();
    LiveProcessRunner runner;
    auto stream =
        runner.streamLines("/bin/cat", {path}, std::nullopt, LiveProcessCancellation::make());
    Measure m;
    while (auto event = stream.next())
        if (auto line = event->as<ProcessStreamEvent::Line>())
            m.bytes += line->text.size() + 1;
    m.wall = std::chrono::duration<double>(WallClock::now() - start).count();
    return m;
}

Measure relayed(const std::string& path) {
    const auto start = WallClock::now();
    SetupRemediationRunner runner;
    runner.process = std::make_shared<LiveProcessRunner>();
    auto [stream, continuation] = SetupRemediationRunner::Stream::make();
    std::thread remedy([&runner, continuation = continuation, path] {
        const auto status = runner.streamLoginShellCommand("/bin/cat '" + path + "'", continuation);
        continuation.send(SetupRemediationRunner::Event::completed(status));
        continuation.finish();
    });
    Measure m;
    while (auto event = stream.next())
        if (auto output = event->as<SetupRemediationRunner::Event::Output>())
            m.bytes += output->line.size() + 1;
    remedy.join();
    m.wall = std::chrono::duration<double>(WallClock::now() - start).count();
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto path = makeInput(megabytes);
    const std::size_t expected = megabytes * 1000 * 1000;

    Measure alone, relay;
    for (int round = 0; round < rounds; ++round) {
        const auto a = streamLinesAlone(path);
        const auto r = relayed(path);
        if (a.bytes != expected || r.bytes != expected)
            std::printf("round %d: read %zu and %zu bytes of %zu\n", round, a.bytes, r.bytes,
                        expected);
        if (a.wall < alone.wall)
            alone = a;
        if (r.wall < relay.wall)
            relay = r;
    }
    std::remove(path.c_str());

    const double mb = double(expected) / 1e6;
    std::printf("%zu MB of %zu-byte lines through cat, best of %d\n", megabytes, kLineLength,
                rounds);
    std::printf("streamLines alone:             %.3f s, %.0f MB/s\n", alone.wall, mb / alone.wall);
    std::printf("relayed into a runner stream:  %.3f s, %.0f MB/s (goal >= 100 MB/s)\n", relay.wall,
                mb / relay.wall);
    std::printf("throughput ratio (relay / streamLines alone): %.2fx\n", alone.wall / relay.wall);
    return 0;
}
