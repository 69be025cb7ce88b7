// The Homebrew edition's plan and remedies (model/BrewSpineProvider.h).

#include "model/BrewSpineProvider.h"

#include "model/BasicSetupStage.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/FoundationRemediations.h"

#include <memory>

namespace qrvn {

namespace {

// The Homebrew-style editions' remedy rule, with this edition's diagnosis.
std::vector<SetupRemediation> stageRemediations(const std::string& domainID,
                                                const SystemProfile& profile,
                                                const SetupProbeBundle& bundle,
                                                const SetupSession& session) {
    // Passing this edition's diagnosis function keeps the remedies in line with the diagnosis that
    // step() stores in the stage, since both come from the same rule.
    return foundationRemediations(domainID, &BrewSpineProvider::diagnosis, profile, bundle,
                                  session);
}

// A planned stage's actions are those of the blank session: the run's answers never change them.
WorkflowStep step(const std::string& domainID, DomainPlacement placement,
                  const SystemProfile& profile, const SetupProbeBundle& bundle) {
    std::vector<SetupAction> actions;
    // Each remedy becomes one action, in the order given. No remedies leaves the stage with an
    // empty action list, and the stage is still planned.
    for (const SetupRemediation& remedy :
         stageRemediations(domainID, profile, bundle, SetupSession::empty()))
        actions.push_back(SetupAction::forRemedy(remedy));
    return {
        std::make_shared<const BasicSetupStage>(
            domainID, BrewSpineProvider::diagnosis(domainID, profile, bundle), std::move(actions)),
        placement};
}

} // namespace

// Builds the plan by appending steps, so the order of the calls below is the order of the stages.
// The stages are added whatever their diagnosis says; just Pellum and the work team server depend
// on a condition.
std::optional<SetupWorkflow>
BrewSpineProvider::workflow(const std::optional<std::string>& leadingText,
                            const SystemProfile& profile, const SetupProbeBundle& bundle,
                            const SetupSession& session) const {
    // This provider makes no plan when there is a leading text. The caller gets no value rather
    // than an empty workflow.
    if (leadingText)
        return std::nullopt;
    SetupWorkflow workflow;
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        workflow.steps.push_back(step(domainID, placement, profile, bundle));
    };
    for (const char* domainID : {"clt", "shell-config", "xcode-license", "homebrew"})
        add(domainID, DomainPlacement::primary);
    add("warp", DomainPlacement::offer);
    // The flag is a setting of the provider. When it is on, Pellum comes straight after Warp and
    // before the other offers.
    if (offersPellum)
        add("pellum", DomainPlacement::offer);
    for (const char* domainID : {"homebrew-app", "user-package"})
        add(domainID, DomainPlacement::offer);
    for (const char* domainID : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        add(domainID, DomainPlacement::optional);
    // This is the one place where the session changes the plan. An unanswered workplace question,
    // or an answer outside the work team buckets, leaves the stage out.
    if (session.workplaceBucket &&
        ExperienceQuestionCopy::workTeamBuckets().contains(*session.workplaceBucket))
        add("mcp-workteams", DomainPlacement::optional);
    for (const char* domainID : {"agent-docs", "editor", "notes", "languages", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

// Unlike the actions stored in the plan, these remedies use the caller's session, so the two lists
// can differ for the same stage once the user has given answers.
std::vector<SetupRemediation> BrewSpineProvider::remediations(const std::string& domainID,
                                                              const SystemProfile& profile,
                                                              const SetupProbeBundle& bundle,
                                                              const SetupSession& session) const {
    return stageRemediations(domainID, profile, bundle, session);
}

} // namespace qrvn
