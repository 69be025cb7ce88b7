/*
 * Builds the command-line edition's ordered stage plan. `workflow` picks the domains and their
 * order, and `step` gives each one its diagnosis and actions. Both `step` and `remediations` pass
 * the same static `diagnosis` to `foundationRemediations`, so remedies and screens rest on one
 * reading of the profile and bundle.
 */
#include "editions/cli/CliSpineProvider.h"

#include "model/BasicSetupStage.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/FoundationRemediations.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"

#include <memory>

namespace qrvn {

namespace {

// Actions are built with an empty session, so they do not reflect this run's answers;
// `remediations` passes the real session instead.
WorkflowStep step(const std::string& domainID, DomainPlacement placement,
                  const SystemProfile& profile, const SetupProbeBundle& bundle) {
    std::vector<SetupAction> actions;
    for (const SetupRemediation& remedy : foundationRemediations(
             domainID, &CliSpineProvider::diagnosis, profile, bundle, SetupSession::empty()))
        actions.push_back(SetupAction::forRemedy(remedy));
    return {
        std::make_shared<const BasicSetupStage>(
            domainID, CliSpineProvider::diagnosis(domainID, profile, bundle), std::move(actions)),
        placement};
}

} // namespace

SetupDiagnosis CliSpineProvider::diagnosis(const std::string& domainID,
                                           const SystemProfile& profile,
                                           const SetupProbeBundle& bundle) {
    // The wording comes from whichever edition is current, not from this class, so editions
    // sharing this provider can word their diagnoses differently.
    const SharedDomainCopy copy = ProductConfig::current().sharedDomainCopy;
    if (domainID == "clt")
        return cltDiagnosis(profile, copy);
    if (domainID == "homebrew")
        return homebrewDiagnosis(copy, profile.isAdministrator, homebrewState(profile, bundle));
    if (domainID == "warp")
        return warpDiagnosis(profile, copy);
    // The three domains above are settled first, so a catalog entry for any of them would not be
    // reached from here.
    if (auto shared = SharedStageCatalog{}.diagnosis(domainID, profile, bundle))
        return std::move(*shared);
    // An unrecognised ID still gives a usable diagnosis, with the raw ID as its headline, so the
    // plan keeps the stage.
    SetupDiagnosis unknown;
    unknown.headline = domainID;
    unknown.classification = SetupDiagnosisClassification::unknown;
    return unknown;
}

std::optional<SetupWorkflow>
CliSpineProvider::workflow(const std::optional<std::string>& leadingText,
                           const SystemProfile& profile, const SetupProbeBundle& bundle,
                           const SetupSession& session) const {
    if (leadingText)
        return std::nullopt;
    SetupWorkflow workflow;
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        workflow.steps.push_back(step(domainID, placement, profile, bundle));
    };
    // Order matters: Homebrew relies on Apple's Command Line Tools, and Warp is installed with
    // Homebrew, so each follows what it needs.
    for (const char* domainID :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "warp"})
        add(domainID, DomainPlacement::primary);
    if (offersPellum)
        add("pellum", DomainPlacement::primary);
    for (const char* domainID : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        add(domainID, DomainPlacement::optional);
    // Presence is tested before the bucket is read; an unanswered question leaves this stage out.
    if (session.workplaceBucket &&
        ExperienceQuestionCopy::workTeamBuckets().contains(*session.workplaceBucket))
        add("mcp-workteams", DomainPlacement::optional);
    // The plan has 16 stages at its shortest, 6 primary and 10 optional. Pellum and
    // "mcp-workteams" add one each, for 18 at most.
    for (const char* domainID : {"agent-docs", "editor", "notes", "languages", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

std::vector<SetupRemediation> CliSpineProvider::remediations(const std::string& domainID,
                                                             const SystemProfile& profile,
                                                             const SetupProbeBundle& bundle,
                                                             const SetupSession& session) const {
    return foundationRemediations(domainID, &CliSpineProvider::diagnosis, profile, bundle, session);
}

} // namespace qrvn
