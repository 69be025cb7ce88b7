// The test driver of the progress panel over a flow model with fakes: the catalogue list's
// ticks become the pending install, each remedy runs through the runner to the end of its
// stream, each ending is reported, and the model hears the outcome the panel would hand it.

#include "fakes/FakeProcessRunner.h"
#include "fakes/FlowHarness.h"
#include "fakes/FlowServices.h"
#include "fakes/ProgressViewDriver.h"
#include "fakes/TelemetryRecorder.h"
#include "model/SpineProvider.h"
#include "probing/SetupProber.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ProgressViewDriver;
using Step = SetupFlowModel::Step;
using Outcome = SetupActionProgressView::Outcome;
using Kind = ProgressViewDriver::Ending::Kind;

const auto brewBin = SetupRemediation::repairPath("/opt/homebrew/bin");
const auto localBin = SetupRemediation::repairPath("/Users/x/.local/bin");
const auto claudeLocal = SetupRemediation::repairPath("/Users/x/.claude/local");
// A directory with a line break is refused: its line would not stay one line.
const auto refusedDirectory = SetupRemediation::repairPath("/opt/odd\ndir");

// The slug fills the names and the download location, so app("a") and app("b") differ in each of
// these fields and their remedies can be told apart by id.
DownloadableApp app(const std::string& slug) {
    DownloadableApp record;
    record.slug = slug;
    record.displayName = slug;
    record.bundleName = slug + ".app";
    record.downloadURL = "https://dl.example.test/" + slug + ".zip";
    return record;
}
const auto appA = SetupRemediation::downloadApp(app("a"));
const auto appB = SetupRemediation::downloadApp(app("b"));
const auto appC = SetupRemediation::downloadApp(app("c"));

// "apps" is a tick list of three apps and a row the stage does not offer; "paths" offers the
// repairs; "later" follows.
class PathsPlan final : public SpineProvider {
public:
    // Returns the same three stages whatever the profile, probes or session say, so a rebuilt plan
    // matches the one PanelRun puts into the model.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return test::workflowOf({{"apps"}, {"paths"}, {"later"}});
    }
    // The remedies returned here decide which ticks count as offered. A stage without an entry,
    // such as "later", gets an empty list.
    std::vector<SetupRemediation> remediations(const std::string& domainID, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        if (domainID == "apps")
            return {appA, appB, appC};
        if (domainID == "paths")
            return {brewBin, refusedDirectory, localBin, claudeLocal};
        return {};
    }
};

class EmptyProber final : public SetupProber {
public:
    SetupProbeBundle probe(const ShellRunner&,
                           const std::shared_ptr<FileSystemOperating>&) const override {
        return {};
    }
};

// The remediationID ties a row to a remedy of the stage; the label only repeats it, as no test
// here depends on the wording.
SpineRenderPolicy::CaskChoice row(const std::string& remediationID) {
    SpineRenderPolicy::CaskChoice choice;
    choice.label = remediationID;
    choice.remediationID = remediationID;
    choice.accessibilityID = "install-" + remediationID;
    return choice;
}

ProductConfig pathsEdition() {
    ProductConfig config;
    config.spineProvider = std::make_shared<PathsPlan>();
    config.prober = std::make_shared<EmptyProber>();
    // Only "apps" gets a tick list. Its last row, "brew:nothing", has no counterpart among the
    // remedies PathsPlan returns for that stage, so a tick on it has nothing to install.
    config.spinePolicy.specialStages.emplace(
        "apps", SpineRenderPolicy::SpecialStageKind::caskMultiselect(
                    "Apps", "install-apps",
                    {row(appA.id()), row(appB.id()), row(appC.id()), row("brew:nothing")}, false));
    return config;
}

// The home folder given here has to agree with the paths of localBin and claudeLocal and with the
// profile file that PanelRun::zprofile() reads.
test::FlowServices macOfX() {
    test::FlowServices mac;
    mac.fs = std::make_shared<test::InMemoryFileSystem>("/Users/x");
    return mac;
}

// Member order matters. The FlowHarness base is built first and supplies model, and mac must stand
// before driver, because driver is initialised from both.
struct PanelRun : test::FlowHarness {
    test::TelemetryRecorder telemetry;
    test::FlowServices mac = macOfX();
    ProgressViewDriver driver{model, mac.services()};

    PanelRun() : FlowHarness(pathsEdition()) {
        // A fresh look at the machine gives the same profile as the one set below, so a reprobe
        // during a run does not change the conditions of the test.
        model->reprobeProfileNow = [] { return test::profileWithHomebrew(); };
        model->profile.set(test::profileWithHomebrew());
        model->probes.set(SetupProbeBundle{});
        model->workflow.set(test::workflowOf({{"apps"}, {"paths"}, {"later"}}));
        // Runs start on "paths", in the middle of the workflow: a success has a next stage to move
        // to, and a failure can be seen to stay.
        model->step.set(Step::stage("paths"));
    }
    // A profile file that was never written reads as empty text, so a search in it simply finds
    // nothing.
    std::string zprofile() const { return mac.fs->contents("/Users/x/.zprofile").value_or(""); }
    std::vector<std::string> eventNames() {
        std::vector<std::string> names;
        for (const auto& event : telemetry.events())
            names.push_back(event.name);
        return names;
    }
};

TEST(ProgressPanelRun, InstallSelectedTakesTheOfferedTicksInRowOrder) {
    PanelRun run;
    run.model->step.set(Step::stage("apps"));
    // The ticks arrive as C, the row without a remedy, then A. The pending install must hold A,
    // then C: the rows set the order, not the ticks, and B is left out because it was not ticked.
    ASSERT_TRUE(run.driver.installSelectedRows("apps", {appC.id(), "brew:nothing", appA.id()}));
    EXPECT_EQ(run.model->pendingInstall.get(),
              (SetupFlowModel::PendingInstall{.id = "install-apps",
                                              .title = "Apps",
                                              .remediations = {appA, appC},
                                              .continuesPastFailure = true,
                                              .notices = {}}))
        << "row order; the unoffered tick is dropped";
    // The telemetry lists the same filtered selection in the same order as the pending install, so
    // the dropped tick is not reported as chosen.
    EXPECT_EQ(run.telemetry.only("category_choice"),
              (JSONProperties{
                  {"category", JSONValue::string("apps")},
                  {"action", JSONValue::string("install")},
                  {"options_selected",
                   JSONValue::array({JSONValue::string(appA.id()), JSONValue::string(appC.id())})},
              }));
}

TEST(ProgressPanelRun, EachRemedyRunsToItsEndAndTheSuccessMovesTheRunOn) {
    PanelRun run;
    // The pending install is set directly, without the tick list, which also allows a choice of
    // continuesPastFailure and of remedies.
    run.model->pendingInstall.set(
        SetupFlowModel::PendingInstall{.id = "paths",
                                       .title = "Paths",
                                       .remediations = {brewBin, localBin},
                                       .continuesPastFailure = false,
                                       .notices = {}});
    const auto finished = run.driver.finishPendingInstall();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->outcome, Outcome::success);
    EXPECT_FALSE(finished->detail);
    ASSERT_EQ(finished->endings.size(), 2u);
    EXPECT_EQ(finished->endings[0].kind, Kind::succeeded);
    EXPECT_EQ(finished->endings[1].kind, Kind::succeeded);
    EXPECT_FALSE(run.model->pendingInstall.get()) << "the panel closes first";
    EXPECT_NE(run.zprofile().find("/opt/homebrew/bin"), std::string::npos);
    EXPECT_NE(run.zprofile().find("/Users/x/.local/bin"), std::string::npos);

    // The panel's result is checked before this call and the model's step after it, since the move
    // to the next stage may still be waiting to run.
    run.settle();
    EXPECT_EQ(run.model->step.get(), Step::stage("later"));
    EXPECT_TRUE(run.model->completedThisRun.contains("paths"));
    EXPECT_EQ(run.eventNames(),
              (std::vector<std::string>{"remediation_applied", "remediation_completed",
                                        "remediation_applied", "remediation_completed"}));
    // Each remedy sends two events, so with two remedies index 3 is the completion of the second
    // one, localBin.
    EXPECT_EQ(run.telemetry.events().at(3).data.at("remediation_id"),
              JSONValue::string(localBin.id()));
}

TEST(ProgressPanelRun, AFailedRemedyStopsThePanelUnlessItContinuesPastFailures) {
    // The refused directory stands between two that work. Continuing gives three endings, the last
    // a success; stopping gives two, because localBin is never started.
    const struct {
        const char* name;
        bool continuesPastFailure;
        std::vector<Kind> endings;
    } cases[] = {
        {"continues", true, {Kind::succeeded, Kind::failed, Kind::succeeded}},
        {"stops", false, {Kind::succeeded, Kind::failed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRun run;
        run.model->pendingInstall.set(
            SetupFlowModel::PendingInstall{.id = "paths",
                                           .title = "Paths",
                                           .remediations = {brewBin, refusedDirectory, localBin},
                                           .continuesPastFailure = c.continuesPastFailure,
                                           .notices = {}});
        const auto finished = run.driver.finishPendingInstall();
        ASSERT_TRUE(finished);
        std::vector<Kind> kinds;
        for (const auto& ending : finished->endings)
            kinds.push_back(ending.kind);
        EXPECT_EQ(kinds, c.endings);
        EXPECT_EQ(finished->outcome, Outcome::failure) << "a failure anywhere fails the panel";
        ASSERT_TRUE(finished->detail);
        EXPECT_NE(finished->detail->errorText.find("line break"), std::string::npos)
            << finished->detail->errorText;
        // Index 1 is the refused remedy in both cases. The refusal is reported like a command that
        // ended with status 1, so it takes the same path as other failures.
        EXPECT_EQ(finished->endings[1].exitCode, 1);
        EXPECT_EQ(finished->endings[1].reason, "nonzero_exit");

        run.settle();
        // This holds in the continuing case too: the later success of localBin does not make up
        // for the failure, and the stage is not marked as completed.
        EXPECT_EQ(run.model->step.get(), Step::stage("paths")) << "the failed stage stays";
        EXPECT_FALSE(run.model->completedThisRun.contains("paths"));
        const auto failed = run.telemetry.only("remediation_failed");
        EXPECT_EQ(failed.at("remediation_id"), JSONValue::string(refusedDirectory.id()));
        EXPECT_EQ(failed.at("reason"), JSONValue::string("nonzero_exit"));
    }
}

TEST(ProgressPanelRun, NothingTickedOrPendingRunsNothing) {
    PanelRun run;
    // The two ticks fail for opposite reasons: "brew:nothing" has a row but no remedy, while
    // brewBin is a remedy of another stage and has no row here.
    EXPECT_FALSE(run.driver.installSelectedRows("apps", {"brew:nothing", brewBin.id()}))
        << "neither tick is an offered row";
    // The id does belong to a remedy of "paths", but that stage has no tick list in the edition's
    // policy, so there are no rows to select from.
    EXPECT_FALSE(run.driver.installSelectedRows("paths", {brewBin.id()})) << "no list there";
    EXPECT_FALSE(run.model->pendingInstall.get());
    EXPECT_FALSE(run.driver.finishPendingInstall());
    run.settle();
    EXPECT_EQ(run.model->step.get(), Step::stage("paths"));
    // A refused selection sends nothing at all, not even the category_choice event that an
    // accepted one sends.
    EXPECT_TRUE(run.eventNames().empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
