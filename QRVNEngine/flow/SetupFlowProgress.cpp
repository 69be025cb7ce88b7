// The progress the flow model keeps between runs (completed domains, question answers' keys,
// created starter projects, all in user defaults under the edition's prefix) and the two passes
// that every newly built workflow goes through.

#include "flow/SetupFlowModel.h"

#include "model/BasicSetupStage.h"
#include "model/SetupAction.h"

#include <algorithm>
#include <filesystem>

namespace qrvn {

namespace {

// The pieces of a stored list: split at line feeds, empty pieces dropped.
std::vector<std::string> storedLines(const std::optional<std::string>& text) {
    // A missing value and an empty text both give an empty list, so callers need no first-run
    // case.
    std::vector<std::string> lines;
    if (!text)
        return lines;
    std::size_t start = 0;
    // For "git\n\nshell-config" (17 characters) the pieces end at 3, 4 and 17: "git" is kept, the
    // piece from 4 to 4 is dropped, "shell-config" is kept, and start becomes 18, which ends the
    // loop. The min turns "no line feed found" into the text's end, so the last piece needs no
    // line feed after it.
    while (start <= text->size()) {
        const auto end = std::min(text->find('\n', start), text->size());
        if (end > start)
            lines.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The inverse of storedLines as long as no entry is empty or holds a line feed itself. The order
// is that of the container: sorted for a set, insertion order for a vector.
std::string joinedLines(const auto& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty())
            text += '\n';
        text += id;
    }
    return text;
}

// Stages are shared as pointers to const, so a changed stage is a new object and earlier holders
// keep the old one. The headline and detail are carried over; the other diagnosis fields fall back
// to their defaults. The classification is the caller's choice: reofferXcodeLicense passes
// fixable.
std::shared_ptr<const SetupStage> readyStage(const SetupStage& stage,
                                             SetupDiagnosisClassification classification,
                                             std::vector<SetupAction> actions) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = stage.diagnosis().headline;
    diagnosis.detail = stage.diagnosis().detail;
    diagnosis.classification = classification;
    return std::make_shared<BasicSetupStage>(stage.domainID(), std::move(diagnosis),
                                             std::move(actions));
}

} // namespace

// Only these domains still count as completed in a later run. The others are stored too, but
// markCompletedStageReady trusts them only when they were completed in this run.
const std::set<std::string>& SetupFlowModel::carriedOverDomains() {
    static const std::set<std::string> domains{"shell-config", "git"};
    return domains;
}

// With the prefix "app" and the key "experience" this gives "app.experience_bucket". Writer and
// readers all build the name here; another suffix would orphan the answers already stored, and
// nextQuestionIndex would ask again.
std::string SetupFlowModel::answerBucketKey(const std::string& questionKey) const {
    return config.userDefaultsPrefix + "." + questionKey + "_bucket";
}

std::string SetupFlowModel::answerSkippedKey(const std::string& questionKey) const {
    return config.userDefaultsPrefix + "." + questionKey + "_skipped";
}

std::string SetupFlowModel::completedDomainsKey() const {
    return config.userDefaultsPrefix + ".completed_domains";
}

std::string SetupFlowModel::createdProjectPathsKey() const {
    return config.userDefaultsPrefix + ".created_project_paths";
}

void SetupFlowModel::loadCompletedDomains(const AppServices& services) {
    const auto lines = storedLines(services.store->string(completedDomainsKey()));
    completedDomains = std::set<std::string>(lines.begin(), lines.end());
}

// Both sets take the domain, because a domain known from an earlier run must still count as
// completed in this one. The store is written only when the lasting set grew.
void SetupFlowModel::markDomainCompleted(const std::string& domainID, const AppServices& services) {
    completedThisRun.insert(domainID);
    if (!completedDomains.insert(domainID).second)
        return;
    // A set iterates in ascending order: the stored text is sorted.
    services.store->set(KeyValue(joinedLines(completedDomains)), completedDomainsKey());
}

// Remedies that create no project are passed over. New paths are collected first and written once
// at the end, so a call that adds nothing leaves the store alone.
void SetupFlowModel::recordCreatedProjects(const std::vector<SetupRemediation>& remediations,
                                           const AppServices& services) {
    const std::filesystem::path home = services.fs->homeDirectory();
    bool grew = false;
    for (const auto& remedy : remediations) {
        const auto* project = remedy.as<SetupRemediation::CreateProject>();
        if (!project)
            continue;
        const std::filesystem::path base = project->destinationPath
                                               ? std::filesystem::path(*project->destinationPath)
                                               : home / "Projects";
        // Normalising makes different spellings of one folder compare equal: base
        // "/Users/me/Dev/../Code" with folder "site" becomes "/Users/me/Code/site". A relative
        // destination is resolved against the process's current directory.
        const auto path =
            std::filesystem::absolute(base / std::string(folderName(project->projectTemplate)))
                .lexically_normal()
                .string();
        if (std::find(createdProjectPaths->begin(), createdProjectPaths->end(), path) !=
            createdProjectPaths->end())
            continue;
        createdProjectPaths.modify([&](auto& paths) { paths.push_back(path); });
        grew = true;
    }
    if (grew)
        services.store->set(KeyValue(joinedLines(createdProjectPaths.get())),
                            createdProjectPathsKey());
}

// Turns a completed stage ready, which stageShown then passes without stopping. The early returns
// come first because they overrule the completed sets: pickers, and Homebrew when the evidence
// contradicts an earlier completion.
WorkflowStep SetupFlowModel::markCompletedStageReady(const WorkflowStep& workflowStep) const {
    const auto& stage = *workflowStep.stage;
    const auto& domainID = stage.domainID();
    const auto special = config.spinePolicy.specialStages.find(domainID);
    if (special != config.spinePolicy.specialStages.end()) {
        const auto& kind = special->second;
        using Kind = SpineRenderPolicy::SpecialStageKind;
        if (kind.as<Kind::CaskMultiselect>() || kind.as<Kind::LanguagesMultiselect>() ||
            kind.as<Kind::SkillsMultiselect>() || kind.as<Kind::MCPMultiselect>())
            return workflowStep; // a picker stays open for more choices
    }
    if (domainID == "homebrew" && probes.get() && probes.get()->homebrew) {
        const auto& evidence = *probes.get()->homebrew;
        if (evidence.locationsOnDisk.empty() && !evidence.resolvesOnPath)
            return workflowStep; // the latest probe found no Homebrew at all
    }
    // A "git" completed last week counts here; a "homebrew" completed last week does not, unless
    // it was completed again in this run.
    const bool completed =
        completedThisRun.contains(domainID) ||
        (completedDomains.contains(domainID) && carriedOverDomains().contains(domainID));
    if (!completed)
        return workflowStep;
    // A blocked stage stays blocked even when its domain was completed, so its obstacle remains
    // visible. A stage already ready needs no change.
    const auto classification = stage.diagnosis().classification;
    if (classification != SetupDiagnosisClassification::fixable &&
        classification != SetupDiagnosisClassification::unknown)
        return workflowStep;
    return {readyStage(stage, SetupDiagnosisClassification::ready, stage.actions()),
            workflowStep.placement};
}

// Works against markCompletedStageReady: a licence stage that is ready, unknown or blocked becomes
// fixable again, with accepting the licence as its one action. The placement is kept, and other
// stages pass through unchanged.
WorkflowStep SetupFlowModel::reofferXcodeLicense(const WorkflowStep& workflowStep) const {
    const auto& stage = *workflowStep.stage;
    if (stage.domainID() != "xcode-license" ||
        stage.diagnosis().classification == SetupDiagnosisClassification::fixable)
        return workflowStep;
    return {readyStage(stage, SetupDiagnosisClassification::fixable,
                       {SetupAction::forRemedy(SetupRemediation::acceptXcodeLicense())}),
            workflowStep.placement};
}

std::vector<WorkflowStep>
SetupFlowModel::applyCompletedDomains(std::vector<WorkflowStep> steps) const {
    if (completedDomains.empty() && completedThisRun.empty())
        return steps;
    for (auto& each : steps)
        each = markCompletedStageReady(each);
    return steps;
}

// Does nothing until an install has shown that the licence is needed; from then on the licence
// stage is offered whatever its diagnosis says.
std::vector<WorkflowStep>
SetupFlowModel::applyXcodeLicenseRequirement(std::vector<WorkflowStep> steps) const {
    if (!xcodeLicenseRequiredByInstall.get())
        return steps;
    for (auto& each : steps)
        each = reofferXcodeLicense(each);
    return steps;
}

} // namespace qrvn
