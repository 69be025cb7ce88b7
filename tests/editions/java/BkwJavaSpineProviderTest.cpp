/*
 * Checks which setup steps the Java edition plans and what each step offers.
 * BkwJavaSpineProvider::workflow() picks between a short plan with only the Java package and a
 * full plan of many stages, using the system profile and the session. The JavaStagePlan tests call
 * the functions beneath it directly, for diagnoses, remedies and the plans themselves. The helpers
 * steps() and ids() reduce workflows and remedies to plain lists, so order counts in those
 * comparisons.
 */
#include "editions/java/BkwJavaSpineProvider.h"
#include "editions/java/JavaStagePlan.h"
#include "fakes/WorkflowListing.h"
#include "model/FoundationDiagnoses.h"
#include "model/SharedStageCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::ids;
using test::steps;

using Placement = DomainPlacement;
using Step = std::pair<std::string, Placement>;

constexpr const char* kArmBrew = "/opt/homebrew/bin/brew";

// The expected full plan in order: primary steps first, then optional ones. The project editor,
// when offered, is the last primary step, which moves every optional step one place along.
std::vector<Step> fullPlan(bool pellum) {
    std::vector<Step> plan;
    for (const char* id :
         {"clt", "shell-config", "xcode-license", "homebrew", "homebrew-app", "java", "warp"})
        plan.emplace_back(id, Placement::primary);
    if (pellum)
        plan.emplace_back("pellum", Placement::primary);
    for (const char* id : {"ai-claude", "codex", "project", "skills", "mcp-webfetch", "agent-docs",
                           "editor", "notes", "languages", "git"})
        plan.emplace_back(id, Placement::optional);
    return plan;
}

const std::vector<Step> kPackagePlan{{"java-package", Placement::primary}};

// Homebrew is the one trace of development work in this profile, and it is enough to bring the
// full plan when the session holds no launch guess.
SystemProfile withHomebrew() {
    SystemProfile profile;
    profile.homebrewPrefix = kArmBrew;
    return profile;
}

// Arguments left as nullopt stand for questions not answered, which is not the same as answering
// no.
SetupSession session(std::optional<bool> launchGuess, std::optional<bool> buildsSoftware,
                     std::optional<std::string> workplace = std::nullopt) {
    SetupSession s;
    s.developerGuessAtLaunch = launchGuess;
    s.buildsSoftware = buildsSoftware;
    s.workplaceBucket = std::move(workplace);
    return s;
}

// A launch guess, when there is one, decides alone: false gives the package plan even with
// Homebrew present, and true gives the full plan on a bare Mac. Without a guess, Homebrew decides.
// The answer about building software changes nothing in either row that sets it.
TEST(BkwJavaSpineProvider, PlansByWhetherTheUserIsADeveloper) {
    struct Case {
        const char* name;
        SystemProfile profile;
        SetupSession session;
        bool offersPellum;
        std::vector<Step> plan;
    } cases[] = {
        {"no developer footprint, no answers", SystemProfile{}, SetupSession{}, true, kPackagePlan},
        {"no footprint, builds software: still the package", SystemProfile{},
         session(std::nullopt, true), true, kPackagePlan},
        {"Homebrew on the Mac", withHomebrew(), SetupSession{}, true, fullPlan(true)},
        {"launch guess says no, Homebrew on the Mac", withHomebrew(), session(false, true), true,
         kPackagePlan},
        {"launch guess says yes on a bare Mac", SystemProfile{}, session(true, std::nullopt), true,
         fullPlan(true)},
        {"team answer never adds the work-team connectors", withHomebrew(),
         session(std::nullopt, std::nullopt, "work-6-15"), true, fullPlan(true)},
        {"project editor not offered", withHomebrew(), SetupSession{}, false, fullPlan(false)},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so one row's offersPellum cannot carry over to the next.
        BkwJavaSpineProvider provider;
        provider.offersPellum = c.offersPellum;
        EXPECT_EQ(steps(provider.workflow(std::nullopt, c.profile, SetupProbeBundle{}, c.session)),
                  c.plan)
            << c.name;
    }
}

// Whatever the leading text says, its mere presence means no plan here, even on a Mac with
// Homebrew that would otherwise get the full one.
TEST(BkwJavaSpineProvider, NoPlanWithALeadingText) {
    const BkwJavaSpineProvider provider;
    EXPECT_FALSE(provider.workflow("java", withHomebrew(), SetupProbeBundle{}, SetupSession{}));
    EXPECT_FALSE(provider.workflow("", SystemProfile{}, SetupProbeBundle{}, SetupSession{}));
}

// Called directly with the session, javaFullPlan does add the work-team step. The provider test
// above gives a team answer too and expects no such step, so the two tests together pin where that
// answer counts.
TEST(JavaStagePlan, FullPlanOfAJavaEditionHonoursTheTeamAnswer) {
    const auto plan = steps(javaFullPlan(withHomebrew(), SetupProbeBundle{},
                                         session(std::nullopt, std::nullopt, "work-2-5"), true));
    auto expected = fullPlan(true);
    // With the project editor there are eight primary steps, at indexes 0 to 7, and "mcp-webfetch"
    // is at 12. Inserting at 13 puts the new step right after it and before "agent-docs". A change
    // to fullPlan's order must be matched here.
    expected.insert(expected.begin() + 13, {"mcp-workteams", Placement::optional});
    EXPECT_EQ(plan, expected);
}

// Both Java domains offer nothing, a JAVA_HOME repair or an installation under the same
// conditions; they differ only in the installer, Homebrew's Temurin for "java" and a package for
// "java-package". A JDK 17 counts as too old and is treated like no JDK, while 21 is modern enough
// to need only JAVA_HOME.
TEST(JavaStagePlan, JavaRemediesFollowTheJavaPicture) {
    const JDKInfo legacy{"17.0.10", "Vendor", "arm64", "/jvm/17"};
    const JDKInfo modern{"21.0.2", "Vendor", "arm64", "/jvm/21"};
    struct Case {
        const char* name;
        std::vector<JDKInfo> jdks;
        std::optional<std::string> javaHome;
        bool varnockWithJDK;
        std::vector<std::string> java, javaPackage;
    } cases[] = {
        {"no JDK", {}, std::nullopt, false, {"brew:temurin"}, {"pkg:latest"}},
        {"only an old JDK", {legacy}, std::nullopt, false, {"brew:temurin"}, {"pkg:latest"}},
        {"JDK, JAVA_HOME unset", {modern}, std::nullopt, false, {"java-home"}, {"java-home"}},
        {"JDK, JAVA_HOME set", {modern}, "/jvm/21", false, {}, {}},
        {"Varnock with a JDK", {modern}, std::nullopt, true, {}, {}},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.javaState.installedJDKs = c.jdks;
        profile.javaState.javaHomeInActiveShell = c.javaHome;
        // JAVA_HOME stays unset in this row, so the empty remedy lists come from Varnock's own
        // JDK: without these two fields the row would expect "java-home".
        if (c.varnockWithJDK) {
            profile.varnockExecutable = "/Users/alice/.varnock/bin/varnock";
            profile.varnockHasOwnJDK = true;
        }
        const SetupProbeBundle bundle;
        EXPECT_EQ(ids(javaStageRemediations("java", profile, bundle, SetupSession{})), c.java)
            << c.name;
        EXPECT_EQ(ids(javaStageRemediations("java-package", profile, bundle, SetupSession{})),
                  c.javaPackage)
            << c.name;
    }
}

// Each row pairs one piece of evidence with one remedy: the tools path, the Homebrew prefix and
// the Warp flag each make their own domain's list empty.
TEST(JavaStagePlan, FoundationRemediesOnlyWhenThereIsSomethingToFix) {
    SystemProfile bare;
    bare.isAdministrator = true;
    SystemProfile equipped = withHomebrew();
    equipped.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    equipped.terminals.warp = true;
    const SetupProbeBundle bundle;
    struct Case {
        const char* domainID;
        std::vector<std::string> bare, equipped;
    } cases[] = {
        {"clt", {"clt"}, {}},
        {"homebrew", {"homebrew"}, {}},
        {"warp", {"brew:warp"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(javaStageRemediations(c.domainID, bare, bundle, SetupSession{})), c.bare)
            << c.domainID;
        EXPECT_EQ(ids(javaStageRemediations(c.domainID, equipped, bundle, SetupSession{})),
                  c.equipped)
            << c.domainID;
    }
}

TEST(JavaStagePlan, HomebrewRemedyFollowsItsState) {
    SystemProfile profile;
    profile.architecture = Architecture::appleSilicon;
    // Brew is found on disk but does not resolve on PATH. The profile's homebrewPrefix is left
    // unset, so the state has to come from this evidence.
    HomebrewEvidence notOnPath;
    notOnPath.locationsOnDisk = {kArmBrew};
    notOnPath.resolvesOnPath = false;
    SetupProbeBundle bundle;
    bundle.homebrew = notOnPath;
    // Confirms the precondition first. If the evidence stopped meaning notOnPath, the test would
    // fail here and not look like a wrong remedy.
    ASSERT_EQ(homebrewState(profile, bundle), HomebrewState::notOnPath);
    EXPECT_EQ(ids(javaStageRemediations("homebrew", profile, bundle, SetupSession{})),
              (std::vector<std::string>{"path-repair:homebrew"}));
}

// For these domains the Java plan must agree with SharedStageCatalog on both diagnosis and
// remedies, so a change in the catalogue needs no new expectation here.
TEST(JavaStagePlan, SharedDomainsComeFromTheSharedCatalogue) {
    SystemProfile profile;
    SetupProbeBundle bundle;
    const SetupSession developer = session(true, std::nullopt);
    for (const char* domainID : {"shell-config", "project", "editor", "pellum", "git"}) {
        EXPECT_EQ(javaStageDiagnosis(domainID, profile, bundle),
                  SharedStageCatalog{}.diagnosis(domainID, profile, bundle))
            << domainID;
        EXPECT_EQ(javaStageRemediations(domainID, profile, bundle, developer),
                  SharedStageCatalog{}.remediations(domainID, profile, bundle, developer))
            << domainID;
    }
    // An ID that nobody words does not fail: it comes back as its own headline, classified as
    // unknown and with no remedies.
    const auto unknown = javaStageDiagnosis("user-package", profile, bundle);
    EXPECT_EQ(unknown.headline, "user-package");
    EXPECT_EQ(unknown.detail, "");
    EXPECT_EQ(unknown.classification, SetupDiagnosisClassification::unknown);
    EXPECT_TRUE(javaStageRemediations("user-package", profile, bundle, developer).empty());
}

TEST(JavaStagePlan, StagesCarryTheirDiagnosisAndActions) {
    SystemProfile profile;
    // A modern JDK with JAVA_HOME unset, so exactly one action is expected: setting JAVA_HOME.
    profile.javaState.installedJDKs = {{"21.0.2", "Vendor", "arm64", "/jvm/21"}};
    const auto plan = javaPackagePlan(profile, SetupProbeBundle{});
    // Needed before front(), which is undefined on an empty list. The same holds for the check on
    // actions() below.
    ASSERT_EQ(plan.steps.size(), 1u);
    const SetupStage& stage = *plan.steps.front().stage;
    EXPECT_EQ(stage.diagnosis(), javaDiagnosis(profile, SharedDomainCopy::standard()));
    ASSERT_EQ(stage.actions().size(), 1u);
    EXPECT_EQ(stage.actions().front(), SetupAction::forRemedy(SetupRemediation::setJavaHome()));
}

TEST(JavaStagePlan, PlannedStagesIgnoreTheSessionsAnswers) {
    // A launch guess of "developer" would offer three starter projects; planned stages are
    // built for the blank session, so the project stage offers the simple one only.
    const SystemProfile bare;
    const SetupSession developer = session(true, true);
    const auto plan =
        BkwJavaSpineProvider{}.workflow(std::nullopt, bare, SetupProbeBundle{}, developer);
    ASSERT_TRUE(plan);
    // Control check: asked directly with this session, the catalogue does give three projects.
    // Without that, a single project in the plan would not prove that the session was ignored.
    ASSERT_EQ(
        SharedStageCatalog{}.remediations("project", bare, SetupProbeBundle{}, developer).size(),
        3u);
    // Without this flag the test would pass even if the plan had no project stage, because the
    // comparison in the loop would never run.
    bool seen = false;
    for (const auto& step : plan->steps)
        if (step.stage->domainID() == "project") {
            seen = true;
            EXPECT_EQ(step.stage->actions(),
                      std::vector<SetupAction>{SetupAction::forRemedy(
                          SetupRemediation::createProject(ProjectTemplate::simple))});
        }
    EXPECT_TRUE(seen);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
