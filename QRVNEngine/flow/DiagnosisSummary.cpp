/*
 * Turns a workflow and its diagnoses into the values the summary screen draws. summaryStageSteps
 * picks the steps, buildSummaryRows makes rows from them, and summaryFindings asks for those rows
 * only when the policy gives no evidence. The title takes its own path through summaryAllReady,
 * which walks the workflow itself and applies different exclusions. Nothing is kept between calls,
 * so each result depends on the arguments alone.
 */
#include "flow/DiagnosisSummary.h"

namespace qrvn {

namespace {
constexpr const char* kDamagedToolsTitle = "Command Line Tools: need reinstalling";
constexpr const char* kNonAdminDetail = "Needs an administrator account";
} // namespace

std::vector<WorkflowStep> summaryStageSteps(const std::optional<SetupWorkflow>& workflow,
                                            const SpineRenderPolicy& policy) {
    std::vector<WorkflowStep> steps;
    if (!workflow)
        return steps;
    const auto& always = summaryAlwaysExcludedDomains();
    for (const auto& step : workflow->steps) {
        // This also drops steps without a stage, so buildSummaryRows can dereference step.stage
        // unchecked.
        if (step.placement != DomainPlacement::primary || !step.stage)
            continue;
        const std::string& domain = step.stage->domainID();
        if (always.contains(domain) || policy.summaryExcludedDomains.contains(domain))
            continue;
        steps.push_back(step);
    }
    return steps;
}

std::vector<SummaryRowModel> buildSummaryRows(const std::optional<SetupWorkflow>& workflow,
                                              const std::optional<SystemProfile>& profile,
                                              const SpineCopyProviding& copy,
                                              const SpineRenderPolicy& policy) {
    std::vector<SummaryRowModel> rows;
    // The returned vector lives until the loop ends, so the references taken from each step stay
    // valid through its pass.
    for (const auto& step : summaryStageSteps(workflow, policy)) {
        const std::string& domain = step.stage->domainID();
        const SetupDiagnosis& diagnosis = step.stage->diagnosis();
        // A stage with either warning keeps its own row, since replacing it with extra rows would
        // hide the warning.
        if (!diagnosis.isNonAdminWarning && !diagnosis.isDamagedCommandLineTools) {
            // No value falls through to the stage's own row, while an empty list reaches the
            // continue below and leaves the stage without a row.
            if (auto extras = copy.extraSummaryRows(domain, diagnosis, profile)) {
                for (const auto& extra : *extras) {
                    SetupDiagnosis made;
                    made.headline = extra.title;
                    made.classification = extra.installed ? SetupDiagnosisClassification::ready
                                                          : SetupDiagnosisClassification::fixable;
                    // The false flag marks the row as an extra, which keeps summaryRowWarnsAdmin
                    // from reporting it.
                    rows.push_back({domain, std::move(made), extra.title, std::nullopt, false});
                }
                continue;
            }
        }
        // The damaged-tools title takes precedence over the copy's title for the domain.
        SummaryRowModel row{domain, diagnosis,
                            diagnosis.isDamagedCommandLineTools
                                ? std::string(kDamagedToolsTitle)
                                : copy.summaryRowTitle(domain, diagnosis),
                            std::nullopt, true};
        // This is separate from the title choice, so a diagnosis with both flags gets the
        // damaged-tools title and the administrator detail.
        if (diagnosis.isNonAdminWarning)
            row.detail = kNonAdminDetail;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool summaryAllReady(const std::optional<SetupWorkflow>& workflow) {
    if (!workflow)
        return true;
    for (const auto& step : workflow->steps) {
        // The policy's excluded domains are not consulted here, so a stage left out of the rows
        // can still make the result false.
        if (step.placement != DomainPlacement::primary || !step.stage ||
            step.stage->domainID() == "homebrew-app")
            continue;
        // Fixable, blocked and unknown all count as not ready.
        if (step.stage->diagnosis().classification != SetupDiagnosisClassification::ready)
            return false;
    }
    return true;
}

SummaryRowBadge summaryRowBadge(const SetupDiagnosis& diagnosis) {
    switch (diagnosis.classification) {
    case SetupDiagnosisClassification::ready:
        return SummaryRowBadge::ready;
    case SetupDiagnosisClassification::fixable:
        return SummaryRowBadge::needsFix;
    case SetupDiagnosisClassification::blocked:
        return SummaryRowBadge::failed;
    case SetupDiagnosisClassification::unknown:
        break;
    }
    // Unknown lands here through its break, as would a value outside the enumerators.
    return SummaryRowBadge::info;
}

bool summaryRowWarnsAdmin(const SummaryRowModel& row) {
    return row.isStepRow && row.diagnosis.isNonAdminWarning;
}

EvidenceLayout evidenceLayout(const DiagnosisEvidence& evidence) {
    std::size_t total = 0;
    for (const auto& section : evidence.sections)
        total += section.rows.size();
    // The total spans the sections: 3 and 4 rows make 7 and turn compact on, while 3 and 3 make 6
    // and keep the default spacing of 12 and 4.
    if (total < EvidenceLayout::kCompactEvidenceRows)
        return {};
    return {.compact = true, .blockSpacing = 8, .sectionSpacing = 2, .smallBody = true};
}

SummaryFindings summaryFindings(const std::optional<SetupWorkflow>& workflow,
                                const std::optional<SystemProfile>& profile,
                                const std::optional<SetupProbeBundle>& probes,
                                const SpineCopyProviding& copy, const SpineRenderPolicy& policy) {
    SummaryFindings findings;
    // The policy can leave this hook unset, so it is tested before the call.
    if (probes && policy.diagnosisEvidence) {
        findings.evidence = policy.diagnosisEvidence(*probes);
        // The test is for presence, not content: evidence without sections still takes the place
        // of the rows.
        if (findings.evidence)
            return findings;
    }
    findings.rows = buildSummaryRows(workflow, profile, copy, policy);
    return findings;
}

std::string summaryTitle(const std::optional<SetupWorkflow>& workflow,
                         const SpineCopyProviding& copy) {
    return summaryAllReady(workflow) ? copy.allReadyTitle() : copy.needsAttentionTitle();
}

} // namespace qrvn
