#pragma once
// A root view over fakes, for the window and root tests: the probes answer at once with the
// Mac's facts (counting their runs), the user-interface thread is a manual dispatcher on a
// virtual clock (settle() runs what is due), the run bookkeeping and the run-screen record are
// the test's own, and the usage events go to a recorder.

#include "RootView.h"

#include "fakes/FlowServices.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "flow/RunLifecycle.h"
#include "flow/SetupRunScreen.h"

#include <memory>
#include <optional>
#include <string>

namespace qrvn::test {

// The Mac the probes describe.
struct MacFacts {
    Architecture architecture = Architecture::appleSilicon;
    int macOSMajor = 26;
};

struct RootHarness {
    TelemetryRecorder telemetry;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualDispatcher> dispatcher = std::make_shared<ManualDispatcher>(clock);
    FlowServices flowServices;
    std::shared_ptr<RecordingKeyValueStore> store = flowServices.store; // consent and answers
    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
    std::shared_ptr<RecordingKeyValueStore> lifecycleStore =
        std::make_shared<RecordingKeyValueStore>();
    RunLifecycle lifecycle{lifecycleStore, std::make_shared<TelemetryRunLifecycleEvents>(), clock};
    SetupRunScreen runScreen;
    int architectureProbes = 0;
    int profileProbes = 0;
    int quits = 0;
    // The probes wait here when `holdProbes` is set, until the test runs them.
    bool holdProbes = false;
    std::vector<std::function<void()>> heldWork;
    std::optional<SystemProfile> machineProfile = SystemProfile{};

    std::string consentKey() const {
        return ProductConfig::current().userDefaultsPrefix + ".consented";
    }
    void consent() { store->seed(consentKey(), true); }

    RootEnvironment environment(MacFacts mac) {
        RootEnvironment environment;
        environment.services = flowServices.services();
        environment.links = LinkServices{opener, store, "guide.example"};
        environment.dispatcher = dispatcher;
        environment.clock = clock;
        environment.lifecycle = &lifecycle;
        environment.runScreen = &runScreen;
        environment.macOSMajor = mac.macOSMajor;
        environment.runInBackground = [this](std::function<void()> work) {
            if (holdProbes)
                heldWork.push_back(std::move(work));
            else
                work();
        };
        environment.detectArchitecture = [this, architecture = mac.architecture] {
            ++architectureProbes;
            return architecture;
        };
        environment.profileMachine = [this]() -> std::optional<SystemProfile> {
            ++profileProbes;
            return machineProfile;
        };
        environment.flow.profileMachine = [this](const AppServices&) { return machineProfile; };
        environment.runID = "run-1";
        environment.pid = 4242;
        environment.quit = [this] { ++quits; };
        return environment;
    }

    // Runs the held work and what is due on the user-interface thread until nothing is left.
    void settle() {
        for (;;) {
            auto work = std::move(heldWork);
            heldWork.clear();
            for (auto& each : work)
                each();
            if (dispatcher->runDue() == 0 && heldWork.empty())
                return;
        }
    }
};

} // namespace qrvn::test
