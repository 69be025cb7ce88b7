// How long entering a simulated Mac takes, against entering a bare mount namespace: the wall
// time of "simmac/enter --scenario new-mac -- true" over that of "unshare --mount true", the
// median of several rounds each, with the Mac built for each run and kept built (SIMMAC_CACHE,
// as the tests run it). Also the processor time (user and system, the run's whole tree) of a
// kept run, and the wall time of 8 kept runs at once over 8 bare ones at once, as
// "ctest -L simmac -j 8" starts them: on a busy machine the processor time is what the tests'
// wall time follows. Run as root (as the simulated Mac needs).
//
//   build/bench/qrvn_simmac_start_bench [rounds] [scenario]

#include "Measure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using WallClock = std::chrono::steady_clock;

pid_t start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Whether the program ended with status 0; adds the processor seconds of its tree to `cpu`.
bool finished(pid_t pid, double* cpu = nullptr) {
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (cpu)
        *cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds that one run of the program took; negative when it failed. `cpu` as for finished.
double timedRun(const std::vector<std::string>& command, double* cpu = nullptr) {
    const auto started = WallClock::now();
    if (!finished(start(command), cpu))
        return -1;
    return std::chrono::duration<double>(WallClock::now() - started).count();
}

// Seconds that `count` runs of the program started at once took; negative when one failed.
double timedBurst(const std::vector<std::string>& command, int count) {
    const auto started = WallClock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i)
        pids.push_back(start(command));
    bool failed = false;
    for (const pid_t pid : pids)
        failed = !finished(pid) || failed;
    return failed ? -1 : std::chrono::duration<double>(WallClock::now() - started).count();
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

    constexpr int kBurst = 8;
    std::vector<double> builtTimes, keptTimes, bareTimes, keptCPU, keptBursts, bareBursts;
    bool failed = false;
    for (int i = 0; i < rounds && !failed; ++i) {
        unsetenv("SIMMAC_CACHE");
        const double built = timedRun(enter);
        setenv("SIMMAC_CACHE", cache.c_str(), 1);
        if (i == 0)
            timedRun(enter); // keeps the Mac
        double cpu = 0;
        const double kept = timedRun(enter, &cpu);
        const double b = timedRun(bare);
        const double keptBurst = timedBurst(enter, kBurst);
        const double bareBurst = timedBurst(bare, kBurst);
        failed = built < 0 || kept < 0 || b < 0 || keptBurst < 0 || bareBurst < 0;
        builtTimes.push_back(built);
        keptTimes.push_back(kept);
        bareTimes.push_back(b);
        keptCPU.push_back(cpu);
        keptBursts.push_back(keptBurst);
        bareBursts.push_back(bareBurst);
    }
    std::filesystem::remove_all(cache);
    if (failed) {
        std::fprintf(stderr, "a run failed (the simulated Mac needs root)\n");
        return 1;
    }
    const double built = qrvn::bench::median(builtTimes), kept = qrvn::bench::median(keptTimes),
                 b = qrvn::bench::median(bareTimes);
    std::printf("unshare --mount true:                          %.3f s (median of %d)\n", b,
                rounds);
    std::printf("simmac/enter --scenario %s -- true, built: %.3f s  ratio %.1fx\n",
                scenario.c_str(), built, built / b);
    std::printf("simmac/enter --scenario %s -- true, kept:  %.3f s  ratio %.1fx\n",
                scenario.c_str(), kept, kept / b);
    std::printf("  processor time of a kept run (user + system):  %.3f s\n",
                qrvn::bench::median(keptCPU));
    const double keptBurst = qrvn::bench::median(keptBursts),
                 bareBurst = qrvn::bench::median(bareBursts);
    std::printf("  %d kept runs at once: %.3f s, %d bare at once: %.3f s  ratio %.1fx\n", kBurst,
                keptBurst, kBurst, bareBurst, keptBurst / bareBurst);
    return 0;
}
