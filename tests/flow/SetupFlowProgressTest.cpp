// What the flow model keeps between runs, and how a new workflow shows completed stages and the
// licence offered again.

#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/RecordingKeyValueStore.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::StageSpec;
using Class = SetupDiagnosisClassification;
using Kind = SpineRenderPolicy::SpecialStageKind;

ProductConfig prefixed() {
    ProductConfig config;
    // Spelled out in the expected keys below, so changing it means changing those strings too.
    config.userDefaultsPrefix = "com.example.guide";
    return config;
}

struct StoredProgress : FlowHarness {
    // Kept under its own type next to services, since the tests need seed() and changes() on the
    // very store the model writes to.
    std::shared_ptr<test::RecordingKeyValueStore> store =
        std::make_shared<test::RecordingKeyValueStore>();
    AppServices services;
    StoredProgress() : FlowHarness(prefixed()) {
        // The home folder ends up in the path of a project made without a location, as in
        // /Users/ada/Projects/AI-Simple-Project.
        services.fs = std::make_shared<test::InMemoryFileSystem>("/Users/ada");
        services.store = store;
    }
};

TEST(SetupFlowProgress, KeysCarryTheEditionsPrefix) {
    StoredProgress flow;
    EXPECT_EQ(flow->answerBucketKey("experience"), "com.example.guide.experience_bucket");
    EXPECT_EQ(flow->answerSkippedKey("workplace"), "com.example.guide.workplace_skipped");
}

// Three marks cause two writes: git writes "git", clt writes the whole set sorted as "clt\ngit",
// and the second git changes nothing. A write replaces the full value and doesn't append a line.
TEST(SetupFlowProgress, CompletedDomainsAreStoredSortedAndOnlyWhenNew) {
    StoredProgress flow;
    flow->markDomainCompleted("git", flow.services);
    flow->markDomainCompleted("clt", flow.services);
    flow->markDomainCompleted("git", flow.services);
    EXPECT_EQ(flow.store->changes(),
              (std::vector<test::RecordingKeyValueStore::Change>{
                  {"com.example.guide.completed_domains", KeyValue(std::string("git"))},
                  {"com.example.guide.completed_domains", KeyValue(std::string("clt\ngit"))}}));
    EXPECT_EQ(flow->completedThisRun, (std::set<std::string>{"clt", "git"}));
}

TEST(SetupFlowProgress, StoredDomainsLoadLineByLinePassingOverBlankLines) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::set<std::string> expected;
    } cases[] = {
        {"nothing stored", std::nullopt, {}},
        {"empty", std::string(""), {}},
        {"blank lines", std::string("git\n\nshell-config\n"), {"git", "shell-config"}},
        {"duplicates", std::string("\ngit\ngit"), {"git"}},
    };
    for (const auto& c : cases) {
        StoredProgress flow;
        // A domain already in memory must be gone after loading, even when nothing is stored:
        // loading replaces the set and doesn't merge into it.
        flow->completedDomains = {"left-over"};
        // An absent value leaves the key unset, which keeps that row apart from the stored empty
        // string.
        if (c.stored)
            flow.store->seed("com.example.guide.completed_domains", *c.stored);
        flow->loadCompletedDomains(flow.services);
        EXPECT_EQ(flow->completedDomains, c.expected) << c.name;
    }
}

TEST(SetupFlowProgress, CreatedProjectsAreRememberedOnceInTheOrderMade) {
    StoredProgress flow;
    std::vector<FlowProperty> heard;
    const auto subscription =
        flow->observers.subscribe([&](FlowProperty p) { heard.push_back(p); });
    // The gh remedy between the two projects must be passed over without disturbing their order.
    // The second call repeats a known project and the third has none, so neither may write to the
    // store again.
    flow->recordCreatedProjects(
        {SetupRemediation::createProject(ProjectTemplate::simple, std::nullopt),
         SetupRemediation::installGh(),
         SetupRemediation::createProject(ProjectTemplate::python, "/Volumes/Work")},
        flow.services);
    flow->recordCreatedProjects(
        {SetupRemediation::createProject(ProjectTemplate::simple, std::nullopt)}, flow.services);
    flow->recordCreatedProjects({SetupRemediation::installGh()}, flow.services);

    // Without a location the folder goes under Projects in the home folder. A given location such
    // as /Volumes/Work is used directly as the parent.
    const std::vector<std::string> expected{"/Users/ada/Projects/AI-Simple-Project",
                                            "/Volumes/Work/Python-Example-Project"};
    EXPECT_EQ(flow->createdProjectPaths.get(), expected);
    EXPECT_EQ(flow.store->changes(), (std::vector<test::RecordingKeyValueStore::Change>{
                                         {"com.example.guide.created_project_paths",
                                          KeyValue(expected[0] + "\n" + expected[1])}}));
    // Observers hear the property twice in all, although the store gets a single write holding
    // both paths.
    EXPECT_EQ(heard,
              (std::vector{FlowProperty::createdProjectPaths, FlowProperty::createdProjectPaths}));
}

// ---- the passes over a new workflow
// ----------------------------------------------------------------

const SetupStage& stageOf(const WorkflowStep& step) {
    // Borrowed from the step, so the reference must not outlive the stage. Calls on a temporary
    // step below finish reading within the same expression.
    return *step.stage;
}

// A completed stage becomes ready if its diagnosis was fixable or unknown; blocked and ready ones
// are kept. Two exceptions stay on offer although completed: the pickers, and homebrew when it is
// carried over from an earlier run. Git carried over in the same way is accepted.
TEST(SetupFlowProgress, CompletedStagesShowAsReadyWhereTheyMayNotBeOfferedAgain) {
    const auto ready = [](const std::string& d) {
        return StageSpec{d, DomainPlacement::primary, Class::ready};
    };
    const struct {
        const char* name;
        StageSpec stage;
        // Two sets, because homebrew is treated differently depending on which of them names it.
        std::set<std::string> earlier, thisRun;
        bool showsReady;
    } cases[] = {
        {"carried over from an earlier run", {"shell-config"}, {"shell-config"}, {}, true},
        {"git carried over", {"git"}, {"git"}, {}, true},
        {"homebrew only from an earlier run", {"homebrew"}, {"homebrew"}, {}, false},
        {"completed in this run", {"project"}, {}, {"project"}, true},
        {"unknown diagnosis completed",
         {"git", DomainPlacement::offer, Class::unknown},
         {},
         {"git"},
         true},
        {"blocked stays blocked",
         {"git", DomainPlacement::primary, Class::blocked},
         {},
         {"git"},
         false},
        {"ready keeps its own diagnosis", ready("git"), {}, {"git"}, false},
        {"catalogue picker stays open", {"apps-ai"}, {}, {"apps-ai"}, false},
        {"languages picker stays open", {"languages"}, {}, {"languages"}, false},
        {"grouped install shows ready", {"grouped"}, {}, {"grouped"}, true},
        {"not completed", {"node"}, {"git"}, {"clt"}, false},
    };
    for (const auto& c : cases) {
        ProductConfig config;
        // The kind of special stage decides, not the mere fact of being special: the two
        // multiselect kinds stay open, while the grouped install turns ready. Rows whose domain
        // isn't listed here follow the ordinary rules.
        config.spinePolicy.specialStages = {
            {"apps-ai", Kind::caskMultiselect("Apps", "apps", {}, false)},
            {"languages", Kind::languagesMultiselect()},
            {"grouped", Kind::groupedInstall("All", "all", "all")},
        };
        FlowHarness flow(config);
        flow->completedDomains = c.earlier;
        flow->completedThisRun = c.thisRun;
        const auto before = test::workflowStep(c.stage);
        const auto after = flow->applyCompletedDomains({before}).at(0);
        EXPECT_EQ(after.placement, before.placement) << c.name;
        // A rebuilt stage with equal contents would fail here. That matters for the row that is
        // ready from the start, where the classification alone couldn't show a rewrite.
        if (!c.showsReady) {
            EXPECT_EQ(after.stage, before.stage) << c.name; // the very same stage
            continue;
        }
        const auto& diagnosis = stageOf(after).diagnosis();
        EXPECT_EQ(diagnosis.classification, Class::ready) << c.name;
        EXPECT_EQ(diagnosis.headline, stageOf(before).diagnosis().headline) << c.name;
        EXPECT_EQ(diagnosis.footer, std::nullopt) << c.name;
        // The actions survive, unlike in the pass that hides AI screens, which empties them.
        EXPECT_EQ(stageOf(after).actions(), stageOf(before).actions()) << c.name;
    }
}

// Completion in this run isn't enough when the probe speaks against it. Empty evidence means that
// Homebrew wasn't found, so the stage stays on offer; resolving on the path makes it ready.
// Without probe results nothing contradicts the completion, and it stands.
TEST(SetupFlowProgress, HomebrewCompletedThisRunStaysOfferedWhenTheProbeFoundNoHomebrew) {
    FlowHarness flow;
    flow->completedThisRun = {"homebrew"};
    const auto before = test::workflowStep({"homebrew"});
    SetupProbeBundle bundle;
    bundle.homebrew = HomebrewEvidence{};
    flow->probes.set(bundle);
    EXPECT_EQ(flow->markCompletedStageReady(before).stage, before.stage);

    bundle.homebrew->resolvesOnPath = true;
    flow->probes.set(bundle);
    EXPECT_EQ(stageOf(flow->markCompletedStageReady(before)).diagnosis().classification,
              Class::ready);
    flow->probes.set(std::nullopt);
    EXPECT_EQ(stageOf(flow->markCompletedStageReady(before)).diagnosis().classification,
              Class::ready);
}

TEST(SetupFlowProgress, ALicenceFailureOffersTheLicenceAgain) {
    FlowHarness flow;
    const std::vector<WorkflowStep> steps{
        test::workflowStep({"xcode-license", DomainPlacement::primary, Class::ready}),
        test::workflowStep({"git"})};
    // Run before the flag is set, so the ready licence stage must come back as the same object.
    const auto untouched = flow->applyXcodeLicenseRequirement(steps);
    EXPECT_EQ(untouched.at(0).stage, steps.at(0).stage) << "no licence failure";
    EXPECT_EQ(flow->applyCompletedDomains(steps).at(0).stage, steps.at(0).stage)
        << "nothing completed";

    flow->xcodeLicenseRequiredByInstall.set(true);
    // The flag overrides the ready diagnosis: the licence stage is rebuilt as fixable, with
    // accepting the licence as its one action. The git stage next to it must keep its own object.
    const auto after = flow->applyXcodeLicenseRequirement(steps);
    ASSERT_EQ(after.size(), 2u);
    const auto& licence = stageOf(after.at(0));
    EXPECT_EQ(licence.domainID(), "xcode-license");
    EXPECT_EQ(licence.diagnosis().classification, Class::fixable);
    EXPECT_EQ(licence.diagnosis().footer, std::nullopt);
    EXPECT_EQ(licence.actions(),
              std::vector{SetupAction::forRemedy(SetupRemediation::acceptXcodeLicense())});
    EXPECT_EQ(after.at(1).stage, steps.at(1).stage);

    // A licence stage that is already fixable isn't rebuilt, so the actions it came with aren't
    // replaced by the single accept action.
    const auto fixable = test::workflowStep({"xcode-license"});
    EXPECT_EQ(flow->reofferXcodeLicense(fixable).stage, fixable.stage) << "keeps its own actions";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
