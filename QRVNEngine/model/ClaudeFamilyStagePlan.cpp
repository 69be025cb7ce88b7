/*
 * Builds the ordered list of stages by turning each domain identifier into a step with its
 * diagnosis and actions. The plan function fixes order and placement; claudeFamilyStep fills in
 * the content from the profile and the probes. A stage stays in the plan when it is already ready,
 * and only its diagnosis and actions differ.
 */
#include "model/ClaudeFamilyStagePlan.h"

#include "model/BasicSetupStage.h"
#include "model/ClaudeFamilyDiagnoses.h"
#include "model/ExperienceQuestionCopy.h"

#include <memory>

namespace qrvn {

WorkflowStep claudeFamilyStep(const std::string& domainID, DomainPlacement placement,
                              const SystemProfile& profile, const SetupProbeBundle& bundle) {
    SetupDiagnosis diagnosis;
    if (auto known = claudeDomainDiagnosis(domainID, profile, bundle)) {
        diagnosis = std::move(*known);
    } else {
        diagnosis.headline = domainID;
        diagnosis.classification = SetupDiagnosisClassification::unknown;
    }
    // Always the blank session: a session's answers never change the remedies of a planned stage.
    std::vector<SetupAction> actions;
    // Keeps the offer order of the remedies; a domain without remedies gets a stage with no
    // actions.
    for (const SetupRemediation& remedy :
         claudeDomainRemediations(domainID, profile, bundle, SetupSession::empty()))
        actions.push_back(SetupAction::forRemedy(remedy));
    // Copies of the step share this one stage, which is why it is held as const.
    return {
        std::make_shared<const BasicSetupStage>(domainID, std::move(diagnosis), std::move(actions)),
        placement};
}

SetupWorkflow claudeFamilyStagePlan(const SystemProfile& profile, const SetupProbeBundle& bundle,
                                    const SetupSession& session, bool offersPellum) {
    SetupWorkflow workflow;
    // Appends, so the order of the calls below is the order of the steps. It captures by reference
    // and must not outlive this call.
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        workflow.steps.push_back(claudeFamilyStep(domainID, placement, profile, bundle));
    };

    for (const char* domainID :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "warp"})
        add(domainID, DomainPlacement::primary);
    if (offersPellum)
        add("pellum", DomainPlacement::primary);
    add("ai-claude", DomainPlacement::primary);
    add("codex", DomainPlacement::primary);

    for (const char* domainID : {"project", "skills", "mcp-webfetch"})
        add(domainID, DomainPlacement::offer);
    // The answer is tested for presence before it is dereferenced; an unanswered question leaves
    // the stage out.
    if (session.workplaceBucket &&
        ExperienceQuestionCopy::workTeamBuckets().contains(*session.workplaceBucket))
        add("mcp-workteams", DomainPlacement::offer);
    // Added after the conditional stage, so it closes the offers whether or not that one is
    // present.
    add("agent-docs", DomainPlacement::offer);

    for (const char* domainID : {"editor", "notes", "languages", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

} // namespace qrvn
