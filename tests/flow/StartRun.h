#pragma once
// A flow model ready to start a run in tests: an edition with a fixed prober and an optional
// fixed stage plan, the run's in-memory services, and the usage events it sends.

#include "fakes/FlowHarness.h"
#include "fakes/FlowServices.h"
#include "fakes/TelemetryRecorder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

// Gives the same bundle every time.
struct FixedProber final : SetupProber {
    SetupProbeBundle bundle;
    SetupProbeBundle probe(const ShellRunner&,
                           const std::shared_ptr<FileSystemOperating>&) const override {
        return bundle;
    }
};

// Gives the same plan every time (none when absent).
struct FixedPlan final : SpineProvider {
    std::optional<SetupWorkflow> plan;
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return plan;
    }
    std::vector<SetupRemediation> remediations(const std::string&, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        return {};
    }
};

inline std::vector<std::string> eventNames(const std::vector<TelemetryRecorder::Recorded>& events) {
    std::vector<std::string> names;
    for (const auto& event : events)
        names.push_back(event.name);
    return names;
}

// The events of one name, in order.
inline std::vector<JSONProperties> eventsNamed(const std::vector<TelemetryRecorder::Recorded>& all,
                                               const std::string& name) {
    std::vector<JSONProperties> found;
    for (const auto& event : all)
        if (event.name == name)
            found.push_back(event.data);
    return found;
}

inline ProductConfig startConfig(std::shared_ptr<FixedProber> prober,
                                 std::shared_ptr<FixedPlan> plan,
                                 const std::function<void(ProductConfig&)>& adjust) {
    ProductConfig config;
    config.userDefaultsPrefix = "guide";
    config.prober = std::move(prober);
    config.spineProvider = std::move(plan);
    if (adjust)
        adjust(config);
    return config;
}

struct StartRun : FlowHarness {
    std::shared_ptr<FixedProber> prober;
    std::shared_ptr<FixedPlan> plan;
    FlowServices machine;

    // The edition's plan is `stages` (the engine's default plan when empty).
    explicit StartRun(const std::vector<StageSpec>& stages = {},
                      const std::function<void(ProductConfig&)>& adjust = {},
                      std::shared_ptr<FixedProber> p = std::make_shared<FixedProber>(),
                      std::shared_ptr<FixedPlan> f = std::make_shared<FixedPlan>())
        : FlowHarness(startConfig(p, stages.empty() ? nullptr : f, adjust)), prober(std::move(p)),
          plan(std::move(f)) {
        if (!stages.empty())
            plan->plan = workflowOf(stages);
        machineProfile = SystemProfile{};
    }

    // start, then everything it set off.
    void startAndSettle(std::optional<SystemProfile> fallback = std::nullopt) {
        model->start(machine.services(), std::move(fallback));
        settle();
    }
    void answer(const std::string& key, const std::string& value, bool skipped = false) {
        model->recordQuestionAnswer(key, value, skipped, machine.services(), std::nullopt);
        settle();
    }
};

} // namespace qrvn::test
