/*
 * Turns a stage's diagnosis, the flow model's state and the edition's copy into what a stage
 * screen draws: header, links, body kind, footer and content kind. Most functions are pure and
 * return the first test that holds, so the order of the tests is itself the rule. stageBodyKind
 * decides first; when it answers stageContent, stageContentInputs takes a snapshot of the model
 * and stageContentKind judges that snapshot. The four functions at the end act on the model
 * instead, by advancing, skipping or jumping to a stage.
 */
#include "flow/StageScreenDecisions.h"
#include "model/ProductURLs.h"

#include "flow/SetupFlowModel.h"
#include "flow/StageSelections.h"
#include "model/SetupStage.h"
#include "model/SharedDomainSets.h"
#include "support/RawValue.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

} // namespace

// Steps without a stage are passed over. The result shares ownership, so the stage stays valid
// even if the workflow is replaced while a screen still shows it.
std::shared_ptr<const SetupStage> findWorkflowStage(const std::optional<SetupWorkflow>& workflow,
                                                    const std::string& domainID) {
    if (!workflow)
        return nullptr;
    for (const auto& step : workflow->steps)
        if (step.stage && step.stage->domainID() == domainID)
            return step.stage;
    return nullptr;
}

StageHeader stageHeader(const StageHeaderInputs& in) {
    const SetupDiagnosis& diagnosis = in.diagnosis;
    StageHeader header;
    // The fixed text says a reinstall usually helps, so it is used only until one has been tried.
    // Damage that survived a reinstall falls to the next branch and shows the dinosis's own words.
    if (diagnosis.isDamagedCommandLineTools && !in.damagedToolsSurvivedReinstall) {
        header = {StageTexts::damagedToolsTitle, StageTexts::damagedToolsExplainer};
    } else if (diagnosis.isDamagedCommandLineTools || diagnosis.isNonAdminWarning) {
        header = {diagnosis.headline, diagnosis.detail};
        const std::string suffix = StageTexts::adminWarningRetrySuffix;
        // The explainer equals the detail here, so cutting by length removes exactly the suffix.
        // The hasSuffix test also keeps the subtraction from wrapping below zero: a detail of 120
        // characters with the 54-character suffix leaves 66.
        if (in.blockedByAdminRefusal && diagnosis.isNonAdminWarning &&
            hasSuffix(diagnosis.detail, suffix))
            header.explainer.resize(diagnosis.detail.size() - suffix.size());
    } else if (in.screenCopy) {
        header = {in.screenCopy->headline, in.screenCopy->body};
    } else {
        header = {diagnosis.headline, diagnosis.detail};
    }
    // Runs after the branches, so it applies whichever source supplied the explainer. The match is
    // on the whole text: an edition with its own wording keeps it, and a general text that differs
    // by one character is not swapped.
    if (in.domainID == "ai-claude" && in.treatedAsDeveloper &&
        header.explainer == StageTexts::claudeExplainerGeneral)
        header.explainer = StageTexts::claudeExplainerDevelopers;
    return header;
}

// A domain listed with an empty path counts as found, so it does not take the fallback path.
std::string stageArticleURL(const std::string& domainID, const ProductConfig& config) {
    const auto& policy = config.spinePolicy;
    const auto entry = policy.stageArticlePaths.find(domainID);
    return articleAddress(config.urls.articleBase, entry != policy.stageArticlePaths.end()
                                                       ? entry->second
                                                       : policy.fallbackArticlePath);
}

// Either list is enough to hide the link; a policy can hide more links but cannot bring back one
// from the always-hidden set.
bool stageShowsArticleLink(const std::string& domainID, const SpineRenderPolicy& policy) {
    return !articleLinkAlwaysHiddenDomains().contains(domainID) &&
           !policy.domainsWithoutArticleLink.contains(domainID);
}

std::optional<std::string> stageVideoURL(const std::string& domainID,
                                         const SpineRenderPolicy& policy) {
    const auto entry = policy.stageVideoURLs.find(domainID);
    if (entry == policy.stageVideoURLs.end())
        return std::nullopt;
    return entry->second;
}

// Ready and blocked are settled before the flags are read, so a ready stage with a recorded
// failure still draws nothing below its header. Among the rest, a refusal outranks the license
// panel and the failure ramp.
StageBodyKind stageBodyKind(const StageBodyInputs& in) {
    switch (in.diagnosis.classification) {
    case Classification::ready:
        return StageBodyKind::nothing;
    case Classification::blocked:
        return StageBodyKind::blockedNotice;
    default:
        break;
    }
    if (in.diagnosis.isDamagedCommandLineTools && in.damagedToolsSurvivedReinstall)
        return StageBodyKind::damagedToolsPanel;
    if (in.blockedByAdminRefusal)
        return StageBodyKind::adminRefusalNotice;
    if (in.domainID == "xcode-license")
        return StageBodyKind::xcodeLicensePanel;
    // A recorded failure alone is not enough: a stage outside the ramp domains keeps showing its
    // normal content after a failed install.
    if (SetupFlowModel::failureRampDomains().contains(in.domainID) && in.hasRecordedFailure)
        return StageBodyKind::failureRamp;
    return StageBodyKind::stageContent;
}

std::optional<std::string> blockedNoticeText(const SetupDiagnosis& diagnosis,
                                             const std::string& explainer) {
    // The two differ when the header took its text from the screen copy; the detail would then
    // appear nowhere unless the notice showed it.
    if (diagnosis.detail == explainer)
        return std::nullopt;
    return diagnosis.detail;
}

std::optional<std::string> stageFooter(const std::optional<SpineScreenCopy>& screenCopy,
                                       const SetupDiagnosis& diagnosis) {
    // Screen copy that has no footer does not suppress the line; the diagnosis's footer is used.
    if (screenCopy && screenCopy->footer)
        return screenCopy->footer;
    return diagnosis.footer;
}

// Lists the properties that are not read and answers true for the rest, so a newly added property
// causes a needless refresh and not a stale screen. A property that the header or body starts to
// read must leave this list.
bool stageScreenReads(FlowProperty property) {
    switch (property) {
    case FlowProperty::step:
    case FlowProperty::pendingInstall:
    case FlowProperty::clicksGuarded:
    case FlowProperty::outcomeAudit:
    case FlowProperty::outcomeLines:
    case FlowProperty::loginShellFiles:
        return false;
    default:
        return true;
    }
}

StageContentKind stageContentKind(const StageContentInputs& in) {
    const bool homebrewDependent = !in.homebrewIndependent;
    // The Homebrew stage is named outright, so this notice reaches it whatever its independence
    // flag says.
    if (in.skippedXcodeLicenseStillBlocks && (in.domainID == "homebrew" || homebrewDependent))
        return StageContentKind::xcodeLicenseNotice;
    // Both flags are needed. Without a recorded cause the stage goes on to the later tests, where
    // a dependent stage without Homebrew gets the missing notice.
    if (in.homebrewBlockedByCommandLineTools && in.hasToolsFailureCause)
        return StageContentKind::toolsNotice;
    if (homebrewDependent && !in.homebrewInstalled)
        return StageContentKind::homebrewMissingNotice;
    if (in.blockedByOtherAccountHomebrew)
        return StageContentKind::otherAccountNotice;
    // Stands after the notices, so a picker is not drawn while one of them applies, and before
    // path repair, which a special kind therefore overrides.
    if (in.hasSpecialKind)
        return StageContentKind::specialKind;
    if (in.pathRepairWithClaudeDesktop)
        return StageContentKind::pathRepair;
    return StageContentKind::remedyRows;
}

// Most values are asked for this domain, but the tools failure cause and the skipped license are
// model-wide. The result is a copy that does not follow later model changes, so build it again
// after one.
StageContentInputs stageContentInputs(const SetupFlowModel& model, const std::string& domainID,
                                      const std::vector<SetupRemediation>& remediations,
                                      const FileSystemOperating* fs) {
    return {
        .domainID = domainID,
        .skippedXcodeLicenseStillBlocks = model.skippedXcodeLicenseStillBlocks(),
        .homebrewBlockedByCommandLineTools = model.homebrewBlockedByCommandLineTools(domainID),
        .hasToolsFailureCause = model.failedToolsCause.get().has_value(),
        .homebrewIndependent = model.isHomebrewIndependent(domainID),
        .homebrewInstalled = homebrewIsInstalled(model.profile.get(), fs),
        .blockedByOtherAccountHomebrew = model.stageBlockedByOtherAccountHomebrew(domainID),
        .hasSpecialKind = model.resolveSpecialStageKind(domainID, remediations).has_value(),
        .pathRepairWithClaudeDesktop = pathRepairWithClaudeDesktop(remediations),
    };
}

bool pathRepairWithClaudeDesktop(const std::vector<SetupRemediation>& remediations) {
    // The empty test must come first, since front() on an empty vector is undefined. Position
    // matters for the repair only: repair then desktop is true, desktop then repair is false.
    if (remediations.empty() || !remediations.front().as<SetupRemediation::RepairPath>())
        return false;
    return std::ranges::any_of(remediations, [](const SetupRemediation& remedy) {
        return remedy == SetupRemediation::installClaudeDesktop();
    });
}

bool workflowHasHomebrewStage(const std::optional<SetupWorkflow>& workflow) {
    return findWorkflowStage(workflow, "homebrew") != nullptr;
}

std::vector<std::string> projectTemplates(const std::vector<SetupRemediation>& remediations) {
    std::vector<std::string> templates;
    for (const auto& remedy : remediations)
        if (const auto* create = remedy.as<SetupRemediation::CreateProject>())
            templates.emplace_back(rawValue(create->projectTemplate));
    return templates;
}

// While the refusal notice is up the button stays visible but disabled; it disappears only when
// the workflow has no Homebrew stage.
HomebrewFirstButtons homebrewFirstButtons(bool hasHomebrewStage, bool refusalNoticeShown) {
    return {.showsInstallFirst = hasHomebrewStage,
            .installFirstEnabled = hasHomebrewStage && !refusalNoticeShown};
}

void blockedStageContinue(SetupFlowModel& model, const std::string& domainID) {
    TelemetryEvents::sendRemediationSkipped(domainID, "blocked_no_remedy");
    model.advanceAfterStage(domainID);
}

void skipWithoutHomebrew(SetupFlowModel& model, const std::string& domainID) {
    TelemetryEvents::sendRemediationSkipped(domainID, "homebrew_missing");
    model.advanceAfterStage(domainID);
}

// Unlike the two skips above, this sends no telemetry itself and leaves the whole skip to the
// model.
void noticeSkip(SetupFlowModel& model, const std::string& domainID) {
    model.skipStage(domainID);
}

// Sets the step without checking that the workflow has such a stage; homebrewFirstButtons is what
// ties the button to that condition.
void showHomebrewStage(SetupFlowModel& model) {
    model.step.set(SetupFlowModel::Step::stage("homebrew"));
}

} // namespace qrvn
