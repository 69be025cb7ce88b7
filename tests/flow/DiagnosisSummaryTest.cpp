/*
 * Checks how a workflow's diagnoses become the summary: which stages get a row, what the rows,
 * title and badges say, and when evidence is shown in place of rows. The helpers build stages from
 * a bare classification and two flags, and `CopyWithExtras` supplies texts made from the domain
 * name, so an expected row can be written out in full. The tests go from choosing stages, through
 * the rows and the title, to `summaryFindings`, which brings rows and evidence together.
 */
#include "flow/DiagnosisSummary.h"

#include "model/BasicSetupStage.h"
#include "model/ClaudeSpineCopyProvider.h"

#include <gtest/gtest.h>

#include <map>

namespace qrvn {
namespace QRVN_UNITY_ID {

using C = SetupDiagnosisClassification;

// Two calls with the same arguments give equal diagnoses, headline included; the comparisons of
// whole rows below rely on that.
SetupDiagnosis diagnosis(C classification, bool nonAdmin = false, bool damagedTools = false) {
    SetupDiagnosis d;
    d.headline = "headline";
    d.classification = classification;
    d.isNonAdminWarning = nonAdmin;
    d.isDamagedCommandLineTools = damagedTools;
    return d;
}

// The stage has no actions, and its placement is primary unless a case says otherwise, because
// stages placed as offer or optional get no row and do not count for the title.
WorkflowStep step(std::string domain, SetupDiagnosis d,
                  DomainPlacement placement = DomainPlacement::primary) {
    return {std::make_shared<BasicSetupStage>(std::move(domain), std::move(d),
                                              std::vector<SetupAction>{}),
            placement};
}

// Row titles "<domain> title"; extra rows for the domains given.
class CopyWithExtras : public ClaudeSpineCopyProvider {
public:
    std::map<std::string, std::vector<SpineSummaryRow>> extras;
    // Mutable because the hook that counts is const. The count lets a test tell "was not asked"
    // from "was asked and gave nothing", which lead to the same rows.
    mutable int extraAsks = 0;

    std::string summaryRowTitle(const std::string& domainID, const SetupDiagnosis&) const override {
        return domainID + " title";
    }
    std::string allReadyTitle() const override { return "All ready"; }
    std::string needsAttentionTitle() const override { return "Needs attention"; }
    std::optional<std::vector<SpineSummaryRow>>
    extraSummaryRows(const std::string& domainID, const SetupDiagnosis&,
                     const std::optional<SystemProfile>&) const override {
        ++extraAsks;
        // Returning nothing and returning an empty list differ: without an entry the stage keeps
        // its own row, while an empty entry removes the row altogether.
        const auto found = extras.find(domainID);
        if (found == extras.end())
            return std::nullopt;
        return found->second;
    }
};

std::vector<std::string> domains(const std::vector<WorkflowStep>& steps) {
    std::vector<std::string> ids;
    for (const auto& s : steps)
        ids.push_back(s.stage->domainID());
    return ids;
}

// Seven stages leave two rows. The policy names just "git", so "xcode-license" and "homebrew-app"
// are held back by a second set that applies without the policy; "python" and "node" fall out by
// their placement. Being ready does not matter here: "clt" is ready and keeps its row.
TEST(DiagnosisSummaryTest, RowsGoToPrimaryStagesOutsideBothExcludedSets) {
    SpineRenderPolicy policy;
    policy.summaryExcludedDomains = {"git"};
    const SetupWorkflow workflow{{
        step("clt", diagnosis(C::ready)),
        step("xcode-license", diagnosis(C::fixable)),
        step("homebrew", diagnosis(C::fixable)),
        step("homebrew-app", diagnosis(C::fixable)),
        step("git", diagnosis(C::fixable)),
        step("python", diagnosis(C::fixable), DomainPlacement::offer),
        step("node", diagnosis(C::fixable), DomainPlacement::optional),
    }};
    EXPECT_EQ(domains(summaryStageSteps(workflow, policy)),
              (std::vector<std::string>{"clt", "homebrew"}));
    EXPECT_TRUE(summaryStageSteps(std::nullopt, policy).empty());
}

// The two flags work on different parts of the row: damaged tools replace the title, and a missing
// administrator account adds the detail. With both set, both texts appear. Either flag also keeps
// the copy provider from being asked for extra rows.
TEST(DiagnosisSummaryTest, StepRowsAndTheirWarningTexts) {
    const struct {
        const char* name;
        SetupDiagnosis diagnosis;
        std::string title;
        std::optional<std::string> detail;
        bool asksForExtras;
    } cases[] = {
        {"plain", diagnosis(C::fixable), "clt title", std::nullopt, true},
        {"damaged tools", diagnosis(C::fixable, false, true),
         "Command Line Tools: need reinstalling", std::nullopt, false},
        {"not an administrator", diagnosis(C::blocked, true, false), "clt title",
         "Needs an administrator account", false},
        {"both flags", diagnosis(C::blocked, true, true), "Command Line Tools: need reinstalling",
         "Needs an administrator account", false},
    };
    for (const auto& c : cases) {
        CopyWithExtras copy;
        copy.extras["clt"] = {{"Extra", true}}; // asked only when no flag is set
        if (!c.asksForExtras) {
            const auto rows =
                buildSummaryRows(SetupWorkflow{{step("clt", c.diagnosis)}}, std::nullopt, copy, {});
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_EQ(rows[0], (SummaryRowModel{"clt", c.diagnosis, c.title, c.detail, true}))
                << c.name;
            // The row alone would not show whether the extras were asked for and then thrown away;
            // a count of zero rules that out.
            EXPECT_EQ(copy.extraAsks, 0) << c.name;
        } else {
            // With the entry gone the provider answers with nothing, so the stage's own row stays
            // and can be compared; the "Extra" row would have replaced it.
            copy.extras.clear();
            const auto rows =
                buildSummaryRows(SetupWorkflow{{step("clt", c.diagnosis)}}, std::nullopt, copy, {});
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_EQ(rows[0], (SummaryRowModel{"clt", c.diagnosis, c.title, c.detail, true}))
                << c.name;
            EXPECT_EQ(copy.extraAsks, 1) << c.name;
        }
    }
}

TEST(DiagnosisSummaryTest, ExtraRowsReplaceTheStageRowAndAnEmptyListLeavesNoRow) {
    CopyWithExtras copy;
    copy.extras["languages"] = {{"Python", true}, {"Java", false}};
    copy.extras["apps"] = {};
    const SetupWorkflow workflow{{step("languages", diagnosis(C::fixable)),
                                  step("apps", diagnosis(C::fixable)),
                                  step("git", diagnosis(C::ready))}};
    const auto rows = buildSummaryRows(workflow, std::nullopt, copy, {});
    // "languages" gives two rows in place of its own, "apps" gives none because its list is empty,
    // and "git" has no entry and keeps its own: 2 + 0 + 1 = 3.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Python");
    EXPECT_FALSE(rows[0].isStepRow);
    // An extra row does not take over its stage's diagnosis but gets one of its own: the title
    // becomes the headline, the detail is empty, and the row's flag decides between ready (true)
    // and fixable (false). The domain remains that of the stage, so the "Java" row still belongs
    // to "languages".
    EXPECT_EQ(rows[0].diagnosis.headline, "Python");
    EXPECT_EQ(rows[0].diagnosis.detail, "");
    EXPECT_EQ(rows[0].diagnosis.classification, C::ready);
    EXPECT_EQ(rows[1].title, "Java");
    EXPECT_EQ(rows[1].diagnosis.classification, C::fixable);
    EXPECT_EQ(rows[1].domainID, "languages");
    EXPECT_EQ(rows[2],
              (SummaryRowModel{"git", diagnosis(C::ready), "git title", std::nullopt, true}));
}

// The title and the rows leave out different stages. "homebrew-app" counts for neither, but
// "xcode-license" counts for the title without having a row, so the title can ask for attention
// while the rows shown are all ready.
TEST(DiagnosisSummaryTest, TitleCountsPrimaryStagesButTheAppStage) {
    CopyWithExtras copy;
    const struct {
        const char* name;
        std::optional<SetupWorkflow> workflow;
        std::string title;
    } cases[] = {
        {"no workflow", std::nullopt, "All ready"},
        {"app stage not ready",
         SetupWorkflow{
             {step("clt", diagnosis(C::ready)), step("homebrew-app", diagnosis(C::fixable))}},
         "All ready"},
        {"offer and optional not ready",
         SetupWorkflow{{step("clt", diagnosis(C::ready)),
                        step("python", diagnosis(C::fixable), DomainPlacement::offer),
                        step("node", diagnosis(C::blocked), DomainPlacement::optional)}},
         "All ready"},
        {"licence not ready, though it has no row",
         SetupWorkflow{
             {step("clt", diagnosis(C::ready)), step("xcode-license", diagnosis(C::fixable))}},
         "Needs attention"},
        {"unknown counts as not ready", SetupWorkflow{{step("git", diagnosis(C::unknown))}},
         "Needs attention"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summaryTitle(c.workflow, copy), c.title) << c.name;
}

TEST(DiagnosisSummaryTest, BadgesAndTheAdminWarning) {
    EXPECT_EQ(summaryRowBadge(diagnosis(C::ready)), SummaryRowBadge::ready);
    EXPECT_EQ(summaryRowBadge(diagnosis(C::fixable)), SummaryRowBadge::needsFix);
    EXPECT_EQ(summaryRowBadge(diagnosis(C::blocked)), SummaryRowBadge::failed);
    EXPECT_EQ(summaryRowBadge(diagnosis(C::unknown)), SummaryRowBadge::info);

    // The warning needs a step row as well as the diagnosis flag: the same diagnosis stops warning
    // once the row is no longer a step row.
    SummaryRowModel row{"clt", diagnosis(C::blocked, true), "t", std::nullopt, true};
    EXPECT_TRUE(summaryRowWarnsAdmin(row));
    row.isStepRow = false;
    EXPECT_FALSE(summaryRowWarnsAdmin(row));
}

// Makes one section per number with that many equal lines, so {3, 0, 4} means three sections, the
// middle one empty, and seven lines in all.
DiagnosisEvidence evidenceOf(std::vector<std::size_t> rowCounts) {
    DiagnosisEvidence evidence;
    for (std::size_t count : rowCounts)
        evidence.sections.push_back({"heading", std::vector<std::string>(count, "line")});
    return evidence;
}

// The lines are added up over the sections: {3, 3} makes six and stays roomy, while {7} and {3, 0,
// 4} both reach seven and turn compact. How the lines are spread makes no difference.
TEST(DiagnosisSummaryTest, EvidenceTurnsCompactAtSevenRowsInAll) {
    const EvidenceLayout roomy{};
    const EvidenceLayout compact{true, 8, 2, true};
    EXPECT_EQ(evidenceLayout(evidenceOf({})), roomy);
    EXPECT_EQ(evidenceLayout(evidenceOf({6})), roomy);
    EXPECT_EQ(evidenceLayout(evidenceOf({3, 3})), roomy);
    EXPECT_EQ(evidenceLayout(evidenceOf({7})), compact);
    EXPECT_EQ(evidenceLayout(evidenceOf({3, 0, 4})), compact);
}

TEST(DiagnosisSummaryTest, EvidenceOnlyWithProbesAndWhenTheEditionGivesSome) {
    CopyWithExtras copy;
    SpineRenderPolicy policy;
    std::optional<DiagnosisEvidence> given = evidenceOf({2});
    // Captures `given` by reference, so the `reset` further down changes what the policy answers
    // without setting the callback again.
    policy.diagnosisEvidence = [&](const SetupProbeBundle&) { return given; };
    const SetupWorkflow workflow{{step("clt", diagnosis(C::fixable))}};

    // Evidence takes the place of the rows: the stage would have a row, as the next two calls
    // show, but here the list is empty.
    auto findings = summaryFindings(workflow, std::nullopt, SetupProbeBundle{}, copy, policy);
    EXPECT_EQ(findings.evidence, given);
    EXPECT_TRUE(findings.rows.empty());

    // `given` still holds evidence, but without probes it is not used and the row comes back.
    findings = summaryFindings(workflow, std::nullopt, std::nullopt, copy, policy);
    EXPECT_FALSE(findings.evidence);
    EXPECT_EQ(findings.rows.size(), 1u);

    given.reset();
    findings = summaryFindings(workflow, std::nullopt, SetupProbeBundle{}, copy, policy);
    EXPECT_FALSE(findings.evidence);
    EXPECT_EQ(findings.rows.size(), 1u);

    findings = summaryFindings(std::nullopt, std::nullopt, std::nullopt, copy, policy);
    EXPECT_FALSE(findings.evidence);
    EXPECT_TRUE(findings.rows.empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
