// What the failure excerpt costs on long output compared with scrubbing the same output: the
// excerpt scrubs the joined lines and keeps the first 600 characters, so it should cost about
// what the scrubbing costs (goal: at most 1.2 times).
//
//   build/bench/qrvn_excerpt_bench [rounds]

#include "services/PrivacyScrubber.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qrvn;
using WallClock = std::chrono::steady_clock;

namespace {

// About 1 MB of installer output: progress, paths under the home folder, addresses, secrets.
std::vector<std::string> installerOutput() {
    const std::vector<std::string> pattern{
        "==> Downloading https://ghcr.io/v2/homebrew/core/wget/blobs/sha256:4d1a7c0e2b",
        "Already downloaded: /Users/alice/Library/Caches/Homebrew/downloads/wget--1.24.5.tar.gz",
        "==> Pouring wget--1.24.5.arm64_sonoma.bottle.tar.gz",
        "  /opt/homebrew/Cellar/wget/1.24.5: 91 files, 4.5MB",
        "Warning: alice's token=abc123&scope=repo was refused by https://bob:pw@example.com/x",
        "##O#-#                                                                      12.5%",
        "\u00c9tape termin\u00e9e \u2014 caf\u00e9 \U0001F44D\U0001F3FD done",
    };
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (std::size_t i = 0; bytes < (1u << 20); ++i) {
        lines.push_back(pattern[i % pattern.size()]);
        bytes += lines.back().size() + 1;
    }
    return lines;
}

template <class F> double bestSeconds(int rounds, F&& f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = WallClock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(WallClock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto lines = installerOutput();
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    text.pop_back();
    const std::vector<std::string> homes{"/Users/alice"};

    std::size_t sink = 0;
    const double scrub =
        bestSeconds(rounds, [&] { sink += redactPrivateText(text, "alice", homes).size(); });
    const double excerpt =
        bestSeconds(rounds, [&] { sink += redactedExcerpt(lines, 600, "alice", homes).size(); });

    std::printf("text: %zu bytes in %zu lines, best of %d rounds\n", text.size(), lines.size(),
                rounds);
    std::printf("redactPrivateText: %.3f s\n", scrub);
    std::printf("redactedExcerpt (600 characters): %.3f s\n", excerpt);
    std::printf("ratio excerpt / scrub: %.2fx (goal <= 1.2x)\n", excerpt / scrub);
    return sink == 0;
}
