#pragma once
// A flow model for tests: a manual dispatcher on a virtual clock, fresh process-wide values and
// a run-screen record of its own, and workflows built from short descriptions.

#include "fakes/ManualDispatcher.h"
#include "flow/SetupFlowModel.h"
#include "model/BasicSetupStage.h"

#include <memory>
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

    explicit FlowHarness(ProductConfig config = {}) {
        model = SetupFlowModel::create(std::move(config), {.dispatcher = dispatcher,
                                                           .clock = clock,
                                                           .processWide = &processWide,
                                                           .runScreen = &runScreen,
                                                           .licenseEvidence = licenseEvidence});
    }
    SetupFlowModel& operator*() { return *model; }
    SetupFlowModel* operator->() { return model.get(); }
};

} // namespace qrvn::test
