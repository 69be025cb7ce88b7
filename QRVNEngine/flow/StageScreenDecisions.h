#pragma once
// The decisions of a stage screen: which workflow stage it shows, its header texts and links,
// which body it draws (the frame's own panels or the stage's content), the footer line, and
// which content or notice the stage content shows. No Qt: the screen only renders these.

#include "flow/FlowObservers.h"
#include "model/ProductConfig.h"
#include "model/SetupDiagnosis.h"
#include "model/SetupRemediation.h"
#include "model/SetupWorkflow.h"
#include "model/SpineScreenCopy.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

class SetupFlowModel;
class SetupStage;

namespace StageTexts {
inline constexpr const char* damagedToolsTitle = "Your Command Line Tools need reinstalling";
inline constexpr const char* damagedToolsExplainer =
    "Some of Apple's developer tools on this Mac have stopped working. This can happen after a "
    "macOS update. Reinstalling them usually fixes it.";
// Ends an administrator warning's detail; dropped once a refusal blocks the stage.
inline constexpr const char* adminWarningRetrySuffix =
    " You can still try below, in case this check is wrong.";
inline constexpr const char* claudeExplainerGeneral =
    "Claude Desktop includes AI chat, and a tab where Claude works on your projects. If you use "
    "a terminal, add Claude Code CLI too. Anything already installed is grayed out.";
inline constexpr const char* claudeExplainerDevelopers =
    "Claude Desktop includes AI chat, and a tab for Claude Code for coding. Claude Code CLI "
    "brings the same Claude Code to the terminal. Most developers use both. Anything already "
    "installed is grayed out.";

inline constexpr const char* xcodeLicenseNotice =
    "This step uses Homebrew, which can't install anything until Xcode's license is agreed to. "
    "Quit and restart this app. Next time you open this app, you can agree to the license.";
inline constexpr const char* toolsNotice =
    "Homebrew can't install until Apple's Command Line Tools are installed.";
inline constexpr const char* toolsHelpLink = "How to download the Command Line Tools →";
inline constexpr const char* homebrewMissingNotice =
    "This step installs with Homebrew, which isn't installed yet. Install Homebrew first, or "
    "skip.";
inline constexpr const char* otherAccountNotice =
    "Homebrew on this Mac belongs to another account, so this account can't install with it. "
    "You can skip this step.";
} // namespace StageTexts

// The stage of the first workflow step with this domain; none without a workflow or such step.
std::shared_ptr<const SetupStage> findWorkflowStage(const std::optional<SetupWorkflow>& workflow,
                                                    const std::string& domainID);

struct StageHeader {
    std::string title;
    std::string explainer;
    bool operator==(const StageHeader&) const = default;
};

struct StageHeaderInputs {
    std::string domainID;
    SetupDiagnosis diagnosis;
    std::optional<SpineScreenCopy> screenCopy;
    bool damagedToolsSurvivedReinstall = false;
    bool blockedByAdminRefusal = false;
    bool treatedAsDeveloper = false;
};

// The header's title and explainer: damaged tools not yet reinstalled, then the warnings, then
// the edition's screen copy, then the diagnosis; the Claude stage's text for developers.
StageHeader stageHeader(const StageHeaderInputs& inputs);

// The stage's guide article: the policy's path for it (else the fallback path) under the
// article base; the base itself when the path is empty.
std::string stageArticleURL(const std::string& domainID, const ProductConfig& config);
bool stageShowsArticleLink(const std::string& domainID, const SpineRenderPolicy& policy);
std::optional<std::string> stageVideoURL(const std::string& domainID,
                                         const SpineRenderPolicy& policy);

enum class StageBodyKind {
    nothing,            // a ready stage: the header alone
    blockedNotice,      // the detail (unless the header shows it) and Continue
    damagedToolsPanel,  // the tools stayed damaged after a reinstall
    adminRefusalNotice, // an administrator refusal blocks the stage
    xcodeLicensePanel,
    failureRamp, // a failed install of a stage that keeps its help
    stageContent,
};

struct StageBodyInputs {
    std::string domainID;
    SetupDiagnosis diagnosis;
    bool damagedToolsSurvivedReinstall = false;
    bool blockedByAdminRefusal = false;
    bool hasRecordedFailure = false; // failedStageErrors holds an entry for the stage
};

StageBodyKind stageBodyKind(const StageBodyInputs& inputs);

// The blocked notice's text: the detail, unless the header already shows it.
std::optional<std::string> blockedNoticeText(const SetupDiagnosis& diagnosis,
                                             const std::string& explainer);

// The line under the stage content: the screen copy's footer, else the diagnosis's.
std::optional<std::string> stageFooter(const std::optional<SpineScreenCopy>& screenCopy,
                                       const SetupDiagnosis& diagnosis);

// Whether a change of the model's property can change a stage screen (its header or body).
bool stageScreenReads(FlowProperty property);

// ---- the stage content -----------------------------------------------------------------------

enum class StageContentKind {
    xcodeLicenseNotice,
    toolsNotice,
    homebrewMissingNotice,
    otherAccountNotice,
    specialKind,
    pathRepair,
    remedyRows, // one row per remedy; with none, the stage's Skip or Done alone
};

struct StageContentInputs {
    std::string domainID;
    bool skippedXcodeLicenseStillBlocks = false;
    bool homebrewBlockedByCommandLineTools = false;
    bool hasToolsFailureCause = false;
    bool homebrewIndependent = false;
    bool homebrewInstalled = true;
    bool blockedByOtherAccountHomebrew = false;
    bool hasSpecialKind = false;
    bool pathRepairWithClaudeDesktop = false;
};

// The first of the content's tests that holds, in order.
StageContentKind stageContentKind(const StageContentInputs& inputs);

// The inputs of a stage as the model sees them now.
StageContentInputs stageContentInputs(const SetupFlowModel& model, const std::string& domainID,
                                      const std::vector<SetupRemediation>& remediations,
                                      const FileSystemOperating* fs);

// A stage whose first remedy repairs PATH and that also offers the desktop app.
bool pathRepairWithClaudeDesktop(const std::vector<SetupRemediation>& remediations);
bool workflowHasHomebrewStage(const std::optional<SetupWorkflow>& workflow);
// The templates of the remedies that create projects, in order, by raw value.
std::vector<std::string> projectTemplates(const std::vector<SetupRemediation>& remediations);

// The buttons under the Homebrew-missing notice.
struct HomebrewFirstButtons {
    bool showsInstallFirst = false;
    bool installFirstEnabled = false;
    bool operator==(const HomebrewFirstButtons&) const = default;
};
HomebrewFirstButtons homebrewFirstButtons(bool workflowHasHomebrewStage, bool refusalNoticeShown);

// ---- the actions of the frame and the notices -------------------------------------------------

// Continue on a blocked stage: reports the skip as "blocked_no_remedy", then moves on.
void blockedStageContinue(SetupFlowModel& model, const std::string& domainID);
// Skip under the Homebrew-missing notice: reports "homebrew_missing", then moves on.
void skipWithoutHomebrew(SetupFlowModel& model, const std::string& domainID);
// Skip under the other notices: the model's skip of the stage.
void noticeSkip(SetupFlowModel& model, const std::string& domainID);
// "Install Homebrew first": shows the "homebrew" stage.
void showHomebrewStage(SetupFlowModel& model);

} // namespace qrvn
