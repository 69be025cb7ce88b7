#pragma once
// What a stage screen hands to the panels and pickers drawn in its body: the workflow screen
// (its model, selections and services), the stage and the probe results it was drawn from, and
// the stage's current remedies. Each panel is built afresh when the stage screen is drawn; a
// panel that changes the run sets the model's fields or pending install and lets the workflow
// screen redraw.

#include "flow/SetupFlowModel.h"
#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupStage.h"
#include "model/SpineRenderPolicy.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"
#include "views/SetupWorkflowView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qrvn {

struct StageContext {
    SetupWorkflowView& view;
    std::string domainID;
    std::shared_ptr<const SetupStage> stage; // the workflow's stage of that domain
    SystemProfile profile;
    SetupProbeBundle probes;
    // The stage's remedies now, for its domain, the profile, the probes and the session.
    std::vector<SetupRemediation> remediations;

    SetupFlowModel& model() const { return view.model(); }
    const SetupDiagnosis& diagnosis() const { return stage->diagnosis(); }
    WorkflowSelections& selections() const { return view.selections(); }
    const WorkflowEnvironment& environment() const { return view.environment(); }
    const AppServices& services() const { return view.environment().services; }
    const LinkServices& links() const { return view.environment().links; }
};

using StageKind = SpineRenderPolicy::SpecialStageKind;

// ---- the install list, the languages picker and the catalogue list --------------------------

// One remedy's install row; `carriesSkip` on the last row of the stage.
QWidget* remedyActionRow(const StageContext& context, const SetupRemediation& remedy,
                         bool carriesSkip);
// The stage's Skip, or Done when the stage's own installs already ran.
QWidget* stageSkipOrDone(const StageContext& context);
// The PATH repair offered together with the desktop app (the stage's remedies).
QWidget* pathRepairPanel(const StageContext& context);
QWidget* languagesPicker(const StageContext& context);
// The action of a grouped install's button: the stage's remedies as one pending install.
void startGroupedInstall(const StageContext& context, const StageKind::GroupedInstall& kind);
// The tickable rows of a multiselect stage, with "Install selected" and Skip under them.
QWidget* caskMultiselectContent(const StageContext& context,
                                const StageKind::CaskMultiselect& kind);

// ---- the pickers -----------------------------------------------------------------------------

QWidget* userPackageContent(const StageContext& context, const StageKind::UserPackageInstall& kind);
QWidget* skillsPicker(const StageContext& context);
QWidget* mcpPicker(const StageContext& context);
QWidget* gitWithGitHubPanel(const StageContext& context);

// ---- app results and example projects --------------------------------------------------------

QWidget* exampleProjectsPanel(const StageContext& context, std::vector<std::string> templates);
QWidget* chosenAppsSummary(const StageContext& context,
                           std::vector<SpineRenderPolicy::ChosenAppResult> results);

// ---- the panels shown in place of the stage's content ---------------------------------------

QWidget* damagedToolsPanel(const StageContext& context);
QWidget* adminRefusalNotice(const StageContext& context);
// `licenseLines`: the licence's text, none when it could not be read.
QWidget* xcodeLicensePanel(const StageContext& context,
                           std::optional<std::vector<std::string>> licenseLines);
QWidget* failureRampView(const StageContext& context, const std::string& errorText);

} // namespace qrvn
