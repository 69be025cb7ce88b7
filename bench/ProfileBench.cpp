// How much the machine profile costs compared with its probes. Every program the probes run is
// a stand-in that takes a known time; the profile runs its fifteen probes at once, so its wall
// time should be close to the slowest probe's, far below the sum of all.
//
//   build/bench/qrvn_profile_bench [rounds]

#include "composition/CompositionRoot.h"
#include "probing/HomebrewEvidence.h"
#include "probing/Probes.h"
#include "probing/SystemProfiler.h"
#include "probing/XcodeCLTProbe.h"
#include "services/LiveProcessCancellation.h"

#include "fakes/InMemoryFileSystem.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace qrvn;
using WallClock = std::chrono::steady_clock;

namespace {

// Answers every program after a delay that depends on the program.
class TimedStandIns final : public ProcessRunning {
public:
    // The delay depends on the last part of the path alone: "/usr/bin/xcrun" gives "xcrun" and 220
    // ms. A bare name works too, because find_last_of then returns npos, and npos + 1 wraps to 0.
    // Programs that are not in the table take 20 ms.
    static std::chrono::milliseconds delayFor(const std::string& executable) {
        static const std::map<std::string, int> delays = {
            {"sysctl", 30}, {"uname", 30},       {"dseditgroup", 60},
            {"zsh", 150},   {"which", 20},       {"xcode-select", 40},
            {"xcrun", 220}, {"xcodebuild", 100}, {"java_home", 80},
        };
        const auto name = executable.substr(executable.find_last_of('/') + 1);
        const auto it = delays.find(name);
        return std::chrono::milliseconds(it == delays.end() ? 20 : it->second);
    }

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>&) override {
        // Sleeps on the caller's thread, so calls made from several threads overlap and together
        // last about as long as the longest one, while calls in a row add up.
        std::this_thread::sleep_for(delayFor(executable));
        const auto name = executable.substr(executable.find_last_of('/') + 1);
        if (name == "xcode-select")
            return {0, "/Library/Developer/CommandLineTools\n", ""};
        if (name == "sysctl")
            return {0, "1\n", ""};
        // The reply repeats the fourth argument as the member's name. A call with fewer than four
        // arguments throws std::out_of_range.
        if (name == "dseditgroup")
            return {0, "yes " + arguments.at(3) + " is a member of admin\n", ""};
        return {1, "", ""};
    }

    // Returns the stream at once and leaves the delay to a detached thread, which sends one line,
    // then the exit, then finishes the stream. The thread holds its own producer and a delay
    // worked out beforehand, because the executable reference may be gone by the time it runs.
    EventStream<ProcessStreamEvent> streamLines(const std::string& executable,
                                                const std::vector<std::string>&,
                                                const std::optional<Environment>&,
                                                std::shared_ptr<LiveProcessCancellation>) override {
        auto [stream, producer] = EventStream<ProcessStreamEvent>::make();
        std::thread([producer = producer, delay = delayFor(executable)] {
            std::this_thread::sleep_for(delay);
            producer.send(
                ProcessStreamEvent::line("/Library/Developer/CommandLineTools/usr/bin/clang"));
            producer.send(ProcessStreamEvent::exited(0));
            producer.finish();
        }).detach();
        return std::move(stream);
    }
};

double secondsOf(const std::function<void()>& work) {
    const auto start = WallClock::now();
    work();
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    qrvn::composeApplication();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto files = std::make_shared<test::InMemoryFileSystem>("/Users/bench");
    files->addDirectory("/Library/Developer/CommandLineTools/usr/bin");
    files->addExecutable("/Library/Developer/CommandLineTools/usr/bin/git");
    files->addExecutable("/opt/homebrew/bin/brew");
    files->addDirectory("/Applications/Warp.app");
    const SystemProfiler profiler{ShellRunner{std::make_shared<TimedStandIns>()}, files, nullptr};

    // Each probe can be run and timed by itself here. The comparison means something only while
    // this list matches what profile() runs, so a probe added there belongs here too. The entries
    // refer to files and profiler, which must outlive the list.
    const std::vector<std::pair<const char*, std::function<void()>>> probes = {
        {"architecture", [&] { profiler.detectArchitecture(); }},
        {"login shell", [&] { Shell::resolve(std::nullopt, "/bin/zsh"); }},
        {"Homebrew program", [&] { files->isExecutableFile("/opt/homebrew/bin/brew"); }},
        {"SDKMAN",
         [&] { files->fileExistsIsDirectory("/Users/bench/.sdkman/bin/sdkman-init.sh"); }},
        {"mise", [&] { profiler.findMise(); }},
        {"jenv", [&] { files->fileExistsIsDirectory("/Users/bench/.jenv"); }},
        {"asdf", [&] { files->fileExistsIsDirectory("/Users/bench/.asdf"); }},
        {"Varnock", [&] { profiler.findVarnock(); }},
        {"developer tools",
         [&] {
             XcodeCLTProbe{profiler.shell, files, 10.0, XcodeLicense::EvidenceRecord::shared()}
                 .probe();
         }},
        {"Java",
         [&] {
             Probes{profiler.shell, files}.javaState();
         }},
        {"AI tooling", [&] { profiler.detectAITooling(); }},
        {"terminals", [&] { profiler.detectTerminals(); }},
        {"Markdown editors", [&] { profiler.detectMarkdownEditors(); }},
        {"administrator", [&] { profiler.detectAdministrator(); }},
        {"Homebrew app", [&] { profiler.appInstalled("Homebrew.app"); }},
    };

    for (int round = 1; round <= rounds; ++round) {
        // Both are measured anew in each round. If three probes took 0.22, 0.15 and 0.06 s,
        // slowest would be 0.22 and sum 0.43.
        double slowest = 0, sum = 0;
        const char* slowestName = "";
        for (const auto& [name, probe] : probes) {
            const double t = secondsOf(probe);
            sum += t;
            // The strict comparison keeps the earlier name when two probes take equally long.
            if (t > slowest) {
                slowest = t;
                slowestName = name;
            }
        }
        // Runs after the single probes have returned, so the two measurements do not overlap.
        const double profile = secondsOf([&] { profiler.profile(); });
        // A ratio near 1 means the probes overlapped almost fully. Run one after another, they
        // would bring it to about sum / slowest, which is 0.43 / 0.22 = 1.95 for times of 0.22,
        // 0.15 and 0.06 s.
        std::printf("round %d: profile %.3f s | slowest probe (%s) %.3f s | all probes one after "
                    "another %.3f s"
                    " | profile / slowest %.2f\n",
                    round, profile, slowestName, slowest, sum, profile / slowest);
    }
    return 0;
}
