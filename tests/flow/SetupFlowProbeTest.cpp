// Probing the Mac for a run (profile sources, the prober, starter projects found again, AI
// assistants) and building the run's stages from the edition's plan.

#include "fakes/FlowHarness.h"
#include "fakes/FlowServices.h"
#include "model/ClaudeFamilyStagePlan.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::FlowServices;
using test::StageSpec;
using test::workflowOf;
using Class = SetupDiagnosisClassification;
using ProbeResult = SetupFlowModel::ProbeResult;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;

// Gives the same bundle every time and counts its runs.
struct FixedProber final : SetupProber {
    SetupProbeBundle bundle;
    // Mutable because probe() is const. Tests read it to see that no probes run without a profile.
    mutable int runs = 0;
    SetupProbeBundle probe(const ShellRunner&,
                           const std::shared_ptr<FileSystemOperating>&) const override {
        ++runs;
        return bundle;
    }
};

// Gives `plan` (none when absent) and remembers the session and leading text it was given.
struct RecordingProvider final : SpineProvider {
    // A test may clear this after the model is built, since the config shares the provider by
    // pointer. An empty plan makes the model fall back to its built-in one.
    std::optional<SetupWorkflow> plan;
    // Stays empty until workflow() is called, which tells an uncalled provider from one that was
    // given an empty session.
    mutable std::optional<SetupSession> session;
    mutable bool leadingTextGiven = false;
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>& leadingText,
                                          const SystemProfile&, const SetupProbeBundle&,
                                          const SetupSession& given) const override {
        leadingTextGiven = leadingText.has_value();
        session = given;
        return plan;
    }
    std::vector<SetupRemediation> remediations(const std::string&, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        return {};
    }
};

SystemProfile profileNamed(Architecture architecture) {
    SystemProfile profile;
    profile.architecture = architecture;
    return profile;
}

// Order and duplicates are kept, so comparing two results also compares the order of the stages.
std::vector<std::string> domainsOf(const std::vector<WorkflowStep>& steps) {
    std::vector<std::string> ids;
    for (const auto& step : steps)
        ids.push_back(step.stage->domainID());
    return ids;
}

// A harness whose edition probes with a FixedProber, and the services of the run.
struct ProbeRun : FlowHarness {
    // The same object the config holds, so runs made by the model can be counted here.
    std::shared_ptr<FixedProber> prober;
    FlowServices machine;

    static ProductConfig withProber(std::shared_ptr<FixedProber> prober) {
        ProductConfig config;
        // The prefix is part of the store keys: rememberProjects() must write under "test." for
        // the model to find the paths.
        config.userDefaultsPrefix = "test";
        config.prober = std::move(prober);
        return config;
    }
    // The base is built before the members, so withProber(p) copies the pointer first and the move
    // into prober comes after. Both then point to one prober.
    explicit ProbeRun(std::shared_ptr<FixedProber> p = std::make_shared<FixedProber>())
        : FlowHarness(withProber(p)), prober(std::move(p)) {}

    // Runs the probe to its end.
    ProbeResult probe(std::optional<SystemProfile> fallback = std::nullopt) {
        // Two levels of optional: the outer one is empty until the callback runs, the inner one is
        // empty when no profile could be had. With emplace even an empty result counts as
        // delivered.
        std::optional<ProbeResult> delivered;
        model->probeMachine(machine.services(), std::move(fallback),
                            [&](ProbeResult result) { delivered.emplace(std::move(result)); });
        // Must come before settle(), since a callback run inside probeMachine() would already have
        // filled the result.
        EXPECT_FALSE(delivered) << "the result arrives on the user-interface thread";
        settle();
        EXPECT_TRUE(delivered);
        // The expectation above doesn't stop the test, so a result that failed to arrive is
        // returned as an empty one. Callers check for that before reading it.
        return delivered.value_or(std::nullopt);
    }
    void rememberProjects(const std::string& text) {
        machine.store->seed("test.created_project_paths", text);
    }
};

TEST(SetupFlowProbe, StoredProjectPathsDropEmptyLinesAndKeepTheirOrder) {
    ProbeRun run;
    EXPECT_TRUE(run->storedCreatedProjectPaths(run.machine.services()).empty());
    // Split at newlines this gives five pieces, three of them empty. B stays ahead of A because
    // the stored order counts, not the alphabet.
    run.rememberProjects("\n/Users/tester/Projects/B\n\n/Users/tester/Projects/A\n");
    EXPECT_EQ(run->storedCreatedProjectPaths(run.machine.services()),
              (std::vector<std::string>{"/Users/tester/Projects/B", "/Users/tester/Projects/A"}));
}

// Of four remembered paths two count. A path must exist as a folder and its last part must be a
// template's folder name; the parent doesn't matter, as Work shows, nor does a trailing slash. The
// knowledge base folder is gone, and My-Own-Folder names no template.
TEST(SetupFlowProbe, OnlyRememberedFoldersThatStillExistAndNameATemplateCount) {
    ProbeRun run;
    run.machine.fs->addDirectory("/Users/tester/Projects/AI-Coding-Lite");
    run.machine.fs->addDirectory("/Users/tester/Work/Python-Example-Project/");
    run.machine.fs->addDirectory("/Users/tester/Projects/My-Own-Folder");
    run.rememberProjects("/Users/tester/Projects/AI-Coding-Lite\n"
                         "/Users/tester/Work/Python-Example-Project/\n"
                         "/Users/tester/Projects/AI-Knowledgebase\n" // deleted since
                         "/Users/tester/Projects/My-Own-Folder\n");
    EXPECT_EQ(run->existingCreatedTemplates(run.machine.services()),
              (std::set<ProjectTemplate>{ProjectTemplate::coding, ProjectTemplate::python}));
}

TEST(SetupFlowProbe, RememberedProjectsAreAddedToWhatTheProberFound) {
    ProbeRun run;
    run.machine.fs->addDirectory("/Users/tester/Projects/AI-Coding-Lite");
    run.rememberProjects("/Users/tester/Projects/AI-Coding-Lite\n"
                         "/Users/tester/Projects/AI-Knowledgebase");
    // Apple silicon fits the /opt/homebrew/bin path used for the assistant further down, which is
    // Homebrew's default place on that architecture.
    run.machineProfile = profileNamed(Architecture::appleSilicon);

    auto result = run.probe();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first, *run.machineProfile);
    // The prober's bundle is left at its defaults, so this true comes from the remembered folder.
    EXPECT_TRUE(result->second.projectExists);
    EXPECT_FALSE(result->second.pythonProjectExists);
    EXPECT_FALSE(result->second.knowledgebaseExists) << "deleted, and no folder found by search";
    EXPECT_FALSE(result->second.aiAssistantInstalled);

    // The knowledge base found by the folder search; an assistant's command in Homebrew's bin.
    run.machine.fs->addDirectory("/Users/tester/Documents/AI-Knowledgebase");
    run.machine.fs->addExecutable("/opt/homebrew/bin/codex");
    // A second probe on the same model must see the files added since, so findings can't be reused
    // from the first. The remembered knowledge base path is still missing; the folder under
    // Documents is what counts.
    result = run.probe();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->second.knowledgebaseExists);
    EXPECT_TRUE(result->second.aiAssistantInstalled);
}

// Project findings and the assistant finding merge differently. projectExists stays true with
// nothing remembered, because remembered projects add to the prober's answer and don't clear it.
// aiAssistantInstalled is replaced by a look at the disk, so the prober's true turns into false
// here.
TEST(SetupFlowProbe, FindingsOfTheProberAreNeverTakenBack) {
    auto prober = std::make_shared<FixedProber>();
    prober->bundle.projectExists = true;
    prober->bundle.aiAssistantInstalled = true; // no assistant on this disk
    ProbeRun run(prober);
    run.machineProfile = SystemProfile{};
    const auto result = run.probe();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->second.projectExists);
    EXPECT_FALSE(result->second.aiAssistantInstalled) << "the disk decides about assistants";
    EXPECT_EQ(prober->runs, 1);
}

// Live mode asks the profiler. Fixture mode must not run it, hence the zero counts, and takes the
// current profile, then the fallback, then none. A replacement profiler comes before both of
// these.
TEST(SetupFlowProbe, WhereTheProfileComesFrom) {
    const auto current = profileNamed(Architecture::intel);
    const auto fallback = profileNamed(Architecture::appleSilicon);
    // Three different architectures make the source of a result visible: intel is the current
    // profile, appleSilicon the fallback and unknown the profiler's.
    const auto machine = profileNamed(Architecture::unknown);
    struct Case {
        const char* name;
        bool fixtureMode;
        std::optional<SystemProfile> current;
        std::optional<SystemProfile> fallback;
        bool replacement;
        std::optional<SystemProfile> expected;
        int profilerRuns;
    };
    const Case cases[] = {
        {"live: the profiler, never the fallback", false, current, fallback, false, machine, 1},
        {"fixture: the current profile first", true, current, fallback, false, current, 0},
        {"fixture: else the fallback", true, std::nullopt, fallback, false, fallback, 0},
        {"fixture without either: none", true, std::nullopt, std::nullopt, false, std::nullopt, 0},
        {"the replacement profiler above all", true, current, fallback, true, fallback, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRun run;
        run.machine.fixtureMode = c.fixtureMode;
        run.machineProfile = machine;
        run->profile.set(c.current);
        // In fixture mode the current profile would win over the fallback, so getting the
        // fallback's value back shows that the replacement was used.
        if (c.replacement)
            run->reprobeProfileNow = [fallback] { return fallback; };
        const auto result = run.probe(c.fallback);
        EXPECT_EQ(result ? std::optional(result->first) : std::nullopt, c.expected);
        EXPECT_EQ(run.profilerRuns, c.profilerRuns);
        EXPECT_EQ(run.prober->runs, c.expected ? 1 : 0) << "no profile, no probes";
    }
}

TEST(SetupFlowProbe, AReleasedModelGetsNoResult) {
    ProbeRun run;
    run.machineProfile = SystemProfile{};
    bool delivered = false;
    run->probeMachine(run.machine.services(), std::nullopt, [&](ProbeResult) { delivered = true; });
    // Released between the start of the probe and settle(), where results are handed over. The
    // callback must then be dropped, since what it captured may be gone together with the model.
    run.model.reset();
    run.settle();
    EXPECT_FALSE(delivered);
}

// ---- the run's stages ------------------------------------------------------------------------

TEST(SetupFlowRunSteps, AIScreensAreHiddenOnlyWhenNoAssistantWasFound) {
    // The first two are AI screens that still ask for something, one an offer and one primary, and
    // must be rewritten. The third is an AI screen that is already ready and the fourth isn't an
    // AI screen; both must pass through.
    const auto steps = workflowOf({{"agent-docs", offer, Class::fixable},
                                   {"skills", primary, Class::blocked},
                                   {"project", primary, Class::ready},
                                   {"git", primary, Class::fixable}})
                           .steps;
    SetupProbeBundle without;
    SetupProbeBundle with;
    with.aiAssistantInstalled = true;
    SpineRenderPolicy hides;
    hides.skipsAIScreensWithoutAssistant = true;
    SpineRenderPolicy keeps;
    keeps.skipsAIScreensWithoutAssistant = false;

    const auto hidden = SetupFlowModel::hideAIScreensWithoutAssistant(steps, without, hides);
    // Hidden screens are turned ready in place, not removed, so count and order must match before
    // the checks below index into the list.
    ASSERT_EQ(domainsOf(hidden), domainsOf(steps));
    for (std::size_t i : {0u, 1u}) {
        const auto& diagnosis = hidden[i].stage->diagnosis();
        EXPECT_EQ(diagnosis.classification, Class::ready);
        EXPECT_EQ(diagnosis.headline, steps[i].stage->diagnosis().headline);
        EXPECT_EQ(diagnosis.detail, steps[i].stage->diagnosis().detail);
        EXPECT_EQ(diagnosis.footer, std::nullopt);
        // Nothing may be left to run on a hidden screen, while its headline, detail and placement
        // are carried over.
        EXPECT_TRUE(hidden[i].stage->actions().empty());
        EXPECT_EQ(hidden[i].placement, steps[i].placement);
    }
    // Comparing the stage pointers shows that the stage wasn't rebuilt, not merely that the
    // contents agree.
    EXPECT_EQ(hidden[2].stage, steps[2].stage) << "a ready AI screen stays as it was";
    EXPECT_EQ(hidden[3].stage, steps[3].stage) << "other stages are left alone";

    // Each call lifts one condition: an assistant was found, the policy keeps the screens, or
    // there are no probe results. One of these is enough to leave the stages as they were. An
    // absent bundle counts as not knowing, not as having no assistant.
    for (const auto& unchanged :
         {SetupFlowModel::hideAIScreensWithoutAssistant(steps, with, hides),
          SetupFlowModel::hideAIScreensWithoutAssistant(steps, without, keeps),
          SetupFlowModel::hideAIScreensWithoutAssistant(steps, std::nullopt, hides)}) {
        ASSERT_EQ(unchanged.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(unchanged[i].stage, steps[i].stage);
    }
}

TEST(SetupFlowRunSteps, WithoutAProviderThePlanIsTheClaudeFamilysWithTheEditorOffer) {
    FlowHarness flow;
    SetupProbeBundle bundle;
    bundle.aiAssistantInstalled = true;
    SetupSession session;
    // The expected plan is built from an empty session, so the comparison below holds the built-in
    // plan to ignoring this bucket.
    session.workplaceBucket = *ExperienceQuestionCopy::workTeamBuckets().begin(); // not passed on
    const auto steps = flow->buildRunSteps(SystemProfile{}, bundle, session);
    const auto expected =
        claudeFamilyStagePlan(SystemProfile{}, bundle, SetupSession::empty(), true);
    const auto domains = domainsOf(steps);
    EXPECT_EQ(domains, domainsOf(expected.steps));
    // Equal lists alone would also pass if both plans lacked this stage, so its presence is
    // checked by itself.
    EXPECT_NE(std::find(domains.begin(), domains.end(), "pellum"), domains.end());
}

TEST(SetupFlowRunSteps, TheProvidersPlanGetsTheSessionAndPassesThroughEveryRewrite) {
    auto provider = std::make_shared<RecordingProvider>();
    // Each stage is meant for one rewrite: shell-config for completed domains, xcode-license for
    // the licence requirement and agent-docs for hiding AI screens. They go in as fixable, ready,
    // fixable and must come out as ready, fixable, ready.
    provider->plan = workflowOf({{"shell-config", primary, Class::fixable},
                                 {"xcode-license", primary, Class::ready},
                                 {"agent-docs", offer, Class::fixable}});
    ProductConfig config;
    config.spineProvider = provider;
    FlowHarness flow(config);
    flow->completedDomains = {"shell-config"}; // carried over from an earlier run
    flow->xcodeLicenseRequiredByInstall.set(true);
    SetupSession session;
    session.experienceBucket = "learning";

    // The render policy is left at its default and the bundle reports no assistant, which together
    // must hide agent-docs.
    const auto steps = flow->buildRunSteps(SystemProfile{}, SetupProbeBundle{}, session);
    ASSERT_TRUE(provider->session);
    EXPECT_EQ(provider->session->experienceBucket, "learning");
    EXPECT_FALSE(provider->leadingTextGiven);
    ASSERT_EQ(domainsOf(steps),
              (std::vector<std::string>{"shell-config", "xcode-license", "agent-docs"}));
    EXPECT_EQ(steps[0].stage->diagnosis().classification, Class::ready);   // completed earlier
    EXPECT_EQ(steps[1].stage->diagnosis().classification, Class::fixable); // licence offered again
    EXPECT_EQ(steps[2].stage->diagnosis().classification, Class::ready);   // no assistant

    // The config holds the same provider object, so clearing its plan affects the next call on the
    // same flow. The first domain stands for the whole plan here; the test above compares the full
    // list.
    provider->plan.reset(); // a provider without a plan: the Claude-family plan
    EXPECT_EQ(
        domainsOf(flow->buildRunSteps(SystemProfile{}, SetupProbeBundle{}, session)).front(),
        claudeFamilyStagePlan(SystemProfile{}, SetupProbeBundle{}, SetupSession::empty(), true)
            .steps.front()
            .stage->domainID());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
