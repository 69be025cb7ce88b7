/*
 * Turns a domain identifier and the probe results into a diagnosis, a list of remedies and, for
 * whole plans, an ordered workflow of stages. Both plan builders go through step(), which asks
 * javaStageDiagnosis and javaStageRemediations about the same domain and packs the two answers
 * into one BasicSetupStage. For "clt" and "warp" the remedy lookup calls the diagnosis lookup in
 * turn, so a remedy is offered only when the diagnosis is classified as fixable. No results are
 * kept between calls, and the configuration in force is read again for each diagnosis.
 */
#include "editions/java/JavaStagePlan.h"

#include "model/BasicSetupStage.h"
#include "model/ExperienceQuestionCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/ProductConfig.h"
#include "model/SharedStageCatalog.h"

#include <memory>

namespace qrvn {

namespace {

bool isFixable(const SetupDiagnosis& diagnosis) {
    return diagnosis.classification == SetupDiagnosisClassification::fixable;
}

// Both Java domains share this choice and differ only in the JDK remedy passed in. An unset
// JAVA_HOME yields setJavaHome alone, without an install; the ready and managed states yield an
// empty list.
std::vector<SetupRemediation> javaRemediations(const SystemProfile& profile,
                                               const SetupRemediation& installJDK) {
    switch (javaPackageState(profile)) {
    case JavaPackageState::javaHomeUnset:
        return {SetupRemediation::setJavaHome()};
    case JavaPackageState::needsJDK:
        return {installJDK};
    case JavaPackageState::ready:
    case JavaPackageState::managedByVarnock:
        break;
    }
    return {};
}

// Always the blank session: a session's answers never change the remedies of a planned stage.
WorkflowStep step(const std::string& domainID, DomainPlacement placement,
                  const SystemProfile& profile, const SetupProbeBundle& bundle) {
    std::vector<SetupAction> actions;
    // Actions keep the order of the remedies, so the offer order set in javaStageRemediations
    // carries over to the stage.
    for (const SetupRemediation& remedy :
         javaStageRemediations(domainID, profile, bundle, SetupSession::empty()))
        actions.push_back(SetupAction::forRemedy(remedy));
    return {std::make_shared<const BasicSetupStage>(
                domainID, javaStageDiagnosis(domainID, profile, bundle), std::move(actions)),
            placement};
}

} // namespace

SetupDiagnosis javaStageDiagnosis(const std::string& domainID, const SystemProfile& profile,
                                  const SetupProbeBundle& bundle) {
    const SharedDomainCopy copy = ProductConfig::current().sharedDomainCopy;
    if (domainID == "clt")
        return cltDiagnosis(profile, copy);
    if (domainID == "homebrew")
        return homebrewDiagnosis(copy, profile.isAdministrator, homebrewState(profile, bundle));
    if (domainID == "java" || domainID == "java-package")
        return javaDiagnosis(profile, copy);
    if (domainID == "warp")
        return warpDiagnosis(profile, copy);
    // The catalogue's answer is optional. Only when it has none does the fallback below run, so a
    // misspelt identifier ends up as its own headline and not as an error.
    if (auto shared = SharedStageCatalog{}.diagnosis(domainID, profile, bundle))
        return std::move(*shared);
    SetupDiagnosis unknown;
    unknown.headline = domainID;
    unknown.classification = SetupDiagnosisClassification::unknown;
    return unknown;
}

std::vector<SetupRemediation> javaStageRemediations(const std::string& domainID,
                                                    const SystemProfile& profile,
                                                    const SetupProbeBundle& bundle,
                                                    const SetupSession& session) {
    // The state alone decides here, without the fixable test that "clt" and "warp" get. The
    // diagnosis is built from the same homebrewState call, which keeps text and remedy in step.
    if (domainID == "homebrew")
        return homebrewRemediations(homebrewState(profile, bundle));
    if (domainID == "clt") {
        if (isFixable(javaStageDiagnosis(domainID, profile, bundle)))
            return {SetupRemediation::installCommandLineTools()};
        return {};
    }
    if (domainID == "java")
        return javaRemediations(profile, SetupRemediation::installTemurin());
    if (domainID == "java-package")
        return javaRemediations(profile, SetupRemediation::installTemurinPackage());
    if (domainID == "warp") {
        if (isFixable(javaStageDiagnosis(domainID, profile, bundle)))
            return {SetupRemediation::installWarp()};
        return {};
    }
    return SharedStageCatalog{}.remediations(domainID, profile, bundle, session);
}

bool javaUserIsDeveloper(const SystemProfile& profile, const SetupSession& session) {
    // Tests whether a guess exists, not whether it is true: a guess of false returns false even on
    // a Mac with developer tooling.
    if (session.developerGuessAtLaunch)
        return *session.developerGuessAtLaunch;
    return profile.hasDeveloperTooling();
}

SetupWorkflow javaPackagePlan(const SystemProfile& profile, const SetupProbeBundle& bundle) {
    SetupWorkflow workflow;
    workflow.steps.push_back(step("java-package", DomainPlacement::primary, profile, bundle));
    return workflow;
}

SetupWorkflow javaFullPlan(const SystemProfile& profile, const SetupProbeBundle& bundle,
                           const SetupSession& optionalBandSession, bool offersPellum) {
    SetupWorkflow workflow;
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        workflow.steps.push_back(step(domainID, placement, profile, bundle));
    };

    // The order of the calls is the order of the stages. "homebrew" has to come before "java",
    // whose JDK remedy installs through Homebrew. The fixed lists give 7 primary and 10 optional
    // stages; "pellum" and "mcp-workteams" add one each, so the longest plan has 19.
    for (const char* domainID :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "java", "warp"})
        add(domainID, DomainPlacement::primary);
    if (offersPellum)
        add("pellum", DomainPlacement::primary);

    for (const char* domainID : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        add(domainID, DomainPlacement::optional);
    // Presence is tested before the bucket is dereferenced. No answer leaves the stage out, and so
    // does an answer outside workTeamBuckets.
    if (optionalBandSession.workplaceBucket &&
        ExperienceQuestionCopy::workTeamBuckets().contains(*optionalBandSession.workplaceBucket))
        add("mcp-workteams", DomainPlacement::optional);
    for (const char* domainID : {"agent-docs", "editor", "notes", "languages", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

} // namespace qrvn
