#pragma once
// A flow model for tests: a manual dispatcher on a virtual clock, fresh process-wide values and
// a run-screen record of its own, and workflows built from short descriptions.

#include "fakes/ManualDispatcher.h"
#include "fakes/RecordingKeyValueStore.h"
#include "flow/SetupFlowModel.h"
#include "model/BasicSetupStage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

struct StageSpec {
    std::string domainID;
    DomainPlacement placement = DomainPlacement::primary;
    SetupDiagnosisClassification classification = SetupDiagnosisClassification::fixable;
};

inline WorkflowStep workflowStep(const StageSpec& spec) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = spec.domainID + " headline";
    diagnosis.detail = spec.domainID + " detail";
    diagnosis.classification = spec.classification;
    diagnosis.footer = "footer";
    return {std::make_shared<BasicSetupStage>(
                spec.domainID, diagnosis,
                std::vector<SetupAction>{SetupAction{spec.domainID, spec.domainID, "", {}}}),
            spec.placement};
}

inline SetupWorkflow workflowOf(const std::vector<StageSpec>& specs) {
    SetupWorkflow workflow;
    for (const auto& spec : specs)
        workflow.steps.push_back(workflowStep(spec));
    return workflow;
}

inline SystemProfile profileWithHomebrew(bool present = true) {
    SystemProfile profile;
    if (present)
        profile.homebrewPrefix = "/opt/homebrew";
    return profile;
}

struct FlowHarness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualDispatcher> dispatcher = std::make_shared<ManualDispatcher>(clock);
    ProcessWideState processWide;
    SetupRunScreen runScreen;
    // The licence evidence that a skipped licence reports.
    std::shared_ptr<XcodeLicense::EvidenceRecord> licenseEvidence =
        std::make_shared<XcodeLicense::EvidenceRecord>();
    std::shared_ptr<SetupFlowModel> model;

    // Starting a run: work sent off the user-interface thread waits in `background` until
    // the test runs it (settle() runs it and the dispatcher until both are idle); the machine
    // profiler yields `machineProfile`, the network measurement `networkResult`.
    std::vector<std::function<void()>> background;
    std::optional<SystemProfile> machineProfile;
    int profilerRuns = 0;
    NetworkReadinessResult networkResult;
    int quitRequests = 0;
    // The application's standard user defaults, in memory.
    std::shared_ptr<RecordingKeyValueStore> standardDefaults =
        std::make_shared<RecordingKeyValueStore>();

    explicit FlowHarness(ProductConfig config = {}) {
        model = SetupFlowModel::create(
            std::move(config),
            {.dispatcher = dispatcher,
             .clock = clock,
             .processWide = &processWide,
             .runScreen = &runScreen,
             .licenseEvidence = licenseEvidence,
             .runInBackground =
                 [this](std::function<void()> work) { background.push_back(std::move(work)); },
             .profileMachine =
                 [this](const AppServices&) {
                     ++profilerRuns;
                     return machineProfile;
                 },
             .measureNetwork = [this](const NetworkReadinessConfig&,
                                      const AppServices&) { return networkResult; },
             .quitApplication = [this] { ++quitRequests; },
             .standardDefaults = standardDefaults});
    }
    FlowHarness(const FlowHarness&) = delete;
    FlowHarness& operator=(const FlowHarness&) = delete;

    // Runs the background work and the work posted to the user-interface thread until neither
    // has any left (due by the clock's now).
    void settle() {
        for (;;) {
            auto work = std::move(background);
            background.clear();
            for (auto& each : work)
                each();
            if (dispatcher->runDue() == 0 && background.empty())
                return;
        }
    }
    SetupFlowModel& operator*() { return *model; }
    SetupFlowModel* operator->() { return model.get(); }
};

} // namespace qrvn::test
