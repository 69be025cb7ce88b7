#pragma once
// The decisions of the diagnosis summary screen: which stages get a row, the rows themselves,
// the screen's title, each row's badge and the layout of the evidence block. No Qt: the screen
// only renders what these return.

#include "model/DiagnosisEvidence.h"
#include "model/SetupDiagnosis.h"
#include "model/SetupWorkflow.h"
#include "model/SharedDomainSets.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineRenderPolicy.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

// One row of the summary.
struct SummaryRowModel {
    std::string domainID;
    SetupDiagnosis diagnosis; // an extra row's is made up from its title and installed flag
    std::string title;
    std::optional<std::string> detail;
    bool isStepRow = false; // false for a row an edition adds under a stage

    bool operator==(const SummaryRowModel&) const = default;
};

// The primary steps, in plan order, whose domain is neither in the policy's excluded set nor
// in the fixed one.
std::vector<WorkflowStep> summaryStageSteps(const std::optional<SetupWorkflow>& workflow,
                                            const SpineRenderPolicy& policy);

// The rows of those steps: the edition's extra rows for a stage when it gives a list (an empty
// one: no row at all) and neither warning flag is set; else the stage's own row.
std::vector<SummaryRowModel> buildSummaryRows(const std::optional<SetupWorkflow>& workflow,
                                              const std::optional<SystemProfile>& profile,
                                              const SpineCopyProviding& copy,
                                              const SpineRenderPolicy& policy);

// Whether every primary step but "homebrew-app" is ready (true without a workflow); offers
// and optional stages do not count.
bool summaryAllReady(const std::optional<SetupWorkflow>& workflow);

// A row's badge, from its diagnosis.
enum class SummaryRowBadge { ready, needsFix, failed, info };
SummaryRowBadge summaryRowBadge(const SetupDiagnosis& diagnosis);

// Whether showing the row reports the administrator warning.
bool summaryRowWarnsAdmin(const SummaryRowModel& row);

// The evidence block's spacing and text size: compact from kCompactEvidenceRows rows in all.
struct EvidenceLayout {
    static constexpr int kCompactEvidenceRows = 7;
    bool compact = false;
    int blockSpacing = 12;  // between sections
    int sectionSpacing = 4; // between a heading and its rows
    bool smallBody = false;

    bool operator==(const EvidenceLayout&) const = default;
};
EvidenceLayout evidenceLayout(const DiagnosisEvidence& evidence);

// What the summary shows above its button: the edition's evidence when there are probes and it
// gives some, else the rows (nothing when there are none).
struct SummaryFindings {
    std::optional<DiagnosisEvidence> evidence;
    std::vector<SummaryRowModel> rows;
};
SummaryFindings summaryFindings(const std::optional<SetupWorkflow>& workflow,
                                const std::optional<SystemProfile>& profile,
                                const std::optional<SetupProbeBundle>& probes,
                                const SpineCopyProviding& copy, const SpineRenderPolicy& policy);

// The summary's title: the copy's all-ready title or its needs-attention title.
std::string summaryTitle(const std::optional<SetupWorkflow>& workflow,
                         const SpineCopyProviding& copy);

} // namespace qrvn
