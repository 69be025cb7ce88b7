// How long entering a simulated Mac takes, against entering a bare mount namespace: the wall
// time of "simmac/enter --scenario new-mac -- true" over that of "unshare --mount true", the
// median of several rounds each, with the Mac built for each run and kept built (SIMMAC_CACHE,
// as the tests run it). Run as root (as the simulated Mac needs).
//
//   build/bench/qrvn_simmac_start_bench [rounds] [scenario]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using WallClock = std::chrono::steady_clock;

// Seconds that one run of the program took; negative when it failed.
double timedRun(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto started = WallClock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(WallClock::now() - started).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string scenario = argc > 2 ? argv[2] : "new-mac";
    setenv("SIMMAC_SUDO_HELPER", QRVN_SIMMAC_HELPER, 1);
    const std::vector<std::string> enter = {QRVN_SIMMAC_ENTER, "--scenario", scenario, "--",
                                            "true"};
    const std::vector<std::string> bare = {"unshare", "--mount", "true"};
    char cacheTemplate[] = "/tmp/qrvn-simmac-bench-XXXXXX";
    if (!mkdtemp(cacheTemplate))
        return 1;
    const std::string cache = cacheTemplate;

    std::vector<double> builtTimes, keptTimes, bareTimes;
    bool failed = false;
    for (int i = 0; i < rounds && !failed; ++i) {
        unsetenv("SIMMAC_CACHE");
        const double built = timedRun(enter);
        setenv("SIMMAC_CACHE", cache.c_str(), 1);
        if (i == 0)
            timedRun(enter); // keeps the Mac
        const double kept = timedRun(enter);
        const double b = timedRun(bare);
        failed = built < 0 || kept < 0 || b < 0;
        builtTimes.push_back(built);
        keptTimes.push_back(kept);
        bareTimes.push_back(b);
    }
    std::filesystem::remove_all(cache);
    if (failed) {
        std::fprintf(stderr, "a run failed (the simulated Mac needs root)\n");
        return 1;
    }
    const double built = median(builtTimes), kept = median(keptTimes), b = median(bareTimes);
    std::printf("unshare --mount true:                          %.3f s (median of %d)\n", b,
                rounds);
    std::printf("simmac/enter --scenario %s -- true, built: %.3f s  ratio %.1fx\n",
                scenario.c_str(), built, built / b);
    std::printf("simmac/enter --scenario %s -- true, kept:  %.3f s  ratio %.1fx\n",
                scenario.c_str(), kept, kept / b);
    return 0;
}
