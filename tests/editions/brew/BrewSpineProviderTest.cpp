/*
 * Checks the path from a Mac's state to the plan and wording of the Homebrew edition.
 * BrewSpineProvider takes a profile, probe results and a session: workflow turns them into ordered
 * steps whose stages hold a diagnosis and actions, while remediations answers for one domain.
 * BrewSpineCopy then turns a domain and its diagnosis into summary rows and screen texts. Small
 * builders supply the expected plans, sessions and diagnoses, so a case states just what differs.
 * Each test creates its own provider or copy object, so the tests share no changing state.
 */
#include "model/BrewSpineProvider.h"
#include "editions/brew/BrewSpineCopy.h"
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
using Class = SetupDiagnosisClassification;

// This is the path of the brew program itself, not of its folder. It serves both as the profile's
// homebrewPrefix and as a location found on disk.
constexpr const char* kArmBrew = "/opt/homebrew/bin/brew";

// Builds the expected steps in order, since the plans are compared position by position. The plain
// plan has 17 steps: 4 primary, 3 offers and 10 optional. Pellum and mcp-workteams add one each,
// giving 19 with both.
std::vector<Step> plan(bool pellum, bool workTeams) {
    std::vector<Step> result;
    for (const char* id : {"clt", "shell-config", "xcode-license", "homebrew"})
        result.emplace_back(id, Placement::primary);
    result.emplace_back("warp", Placement::offer);
    // Pellum comes straight after Warp, which moves every later step back by one.
    if (pellum)
        result.emplace_back("pellum", Placement::offer);
    result.emplace_back("homebrew-app", Placement::offer);
    result.emplace_back("user-package", Placement::offer);
    for (const char* id : {"ai-claude", "codex", "project", "skills", "mcp-webfetch"})
        result.emplace_back(id, Placement::optional);
    // This step belongs between mcp-webfetch and agent-docs, not at the end of the optional band.
    if (workTeams)
        result.emplace_back("mcp-workteams", Placement::optional);
    for (const char* id : {"agent-docs", "editor", "notes", "languages", "git"})
        result.emplace_back(id, Placement::optional);
    return result;
}

// Passing nullopt stands for a workplace question that wasn't answered.
SetupSession atWork(std::optional<std::string> workplace) {
    SetupSession session;
    session.workplaceBucket = std::move(workplace);
    return session;
}

// Just the three work answers bring in mcp-workteams. A school team gets the same plan as someone
// working alone or giving no answer.
TEST(BrewSpineProvider, PlanBandsFollowTheEditorOfferAndTheWorkplace) {
    struct Case {
        const char* name;
        bool offersPellum;
        std::optional<std::string> workplace;
        std::vector<Step> expected;
    } cases[] = {
        {"no answer", true, std::nullopt, plan(true, false)},
        {"solo", true, "solo", plan(true, false)},
        {"school team", true, "school-team", plan(true, false)},
        {"small team at work", true, "work-2-5", plan(true, true)},
        {"team of 6 to 15", true, "work-6-15", plan(true, true)},
        {"large team", true, "work-16-plus", plan(true, true)},
        {"editor not offered", false, std::nullopt, plan(false, false)},
    };
    for (const auto& c : cases) {
        BrewSpineProvider provider;
        provider.offersPellum = c.offersPellum;
        EXPECT_EQ(steps(provider.workflow(std::nullopt, SystemProfile{}, SetupProbeBundle{},
                                          atWork(c.workplace))),
                  c.expected)
            << c.name;
    }
    // A plan exists only when the first argument is empty; even "brew" gives no workflow.
    EXPECT_FALSE(
        BrewSpineProvider{}.workflow("brew", SystemProfile{}, SetupProbeBundle{}, SetupSession{}));
}

// The bare Mac gets one remedy for each tool it lacks, and the equipped Mac gets none. The
// user-package domain has no ready-made remedy on either, because the user types the package name.
TEST(BrewSpineProvider, RemediesByDomain) {
    SystemProfile bare;
    bare.isAdministrator = true;
    // Both profiles are administrators, so the differing remedies come from what is installed and
    // not from the account.
    SystemProfile equipped;
    equipped.isAdministrator = true;
    equipped.homebrewPrefix = kArmBrew;
    equipped.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    equipped.terminals.warp = true;
    struct Case {
        const char* domainID;
        std::vector<std::string> bare, equipped;
    } cases[] = {
        {"clt", {"clt"}, {}},
        {"homebrew", {"homebrew"}, {}},
        {"warp", {"brew:warp"}, {}},
        {"user-package", {}, {}},
    };
    const BrewSpineProvider provider;
    for (const auto& c : cases) {
        EXPECT_EQ(ids(provider.remediations(c.domainID, bare, SetupProbeBundle{}, SetupSession{})),
                  c.bare)
            << c.domainID;
        EXPECT_EQ(
            ids(provider.remediations(c.domainID, equipped, SetupProbeBundle{}, SetupSession{})),
            c.equipped)
            << c.domainID;
    }
}

// Homebrew is on disk here but the command path doesn't find it. The remedy repairs the path
// instead of installing Homebrew a second time.
TEST(BrewSpineProvider, HomebrewOffTheCommandPathGetsThePathRepair) {
    SystemProfile profile;
    profile.architecture = Architecture::appleSilicon;
    HomebrewEvidence notOnPath;
    notOnPath.locationsOnDisk = {kArmBrew};
    notOnPath.resolvesOnPath = false;
    SetupProbeBundle bundle;
    bundle.homebrew = notOnPath;
    // Asserting the state first separates a wrong classification from a wrong choice of remedy.
    ASSERT_EQ(homebrewState(profile, bundle), HomebrewState::notOnPath);
    EXPECT_EQ(ids(BrewSpineProvider{}.remediations("homebrew", profile, bundle, SetupSession{})),
              (std::vector<std::string>{"path-repair:homebrew"}));
}

// The same developer session goes into both calls. Asking for remedies directly gives three
// project templates, but the planned stage holds a single action for the simple one, so the two
// lists must not be assumed equal.
TEST(BrewSpineProvider, RemediesSeeTheCallersSessionWhilePlannedActionsSeeTheBlankOne) {
    SetupSession developer;
    developer.developerGuessAtLaunch = true;
    const BrewSpineProvider provider;
    EXPECT_EQ(ids(provider.remediations("project", SystemProfile{}, SetupProbeBundle{}, developer)),
              (std::vector<std::string>{"example:simple", "example:coding", "example:complete"}));
    const auto workflow =
        provider.workflow(std::nullopt, SystemProfile{}, SetupProbeBundle{}, developer);
    ASSERT_TRUE(workflow);
    // The project step is found by its domain rather than its position; the plan test above checks
    // that it is there.
    for (const auto& step : workflow->steps) {
        if (step.stage->domainID() == "project") {
            EXPECT_EQ(step.stage->actions(),
                      std::vector<SetupAction>{SetupAction::forRemedy(
                          SetupRemediation::createProject(ProjectTemplate::simple))});
        }
    }
}

// A domain that is already in order isn't removed from the plan. Its stage stays with a ready
// diagnosis and an empty action list, so positions don't depend on what is installed.
TEST(BrewSpineProvider, AReadyHomebrewKeepsItsStageWithoutActions) {
    SystemProfile profile;
    profile.isAdministrator = true;
    profile.homebrewPrefix = kArmBrew;
    const auto workflow =
        BrewSpineProvider{}.workflow(std::nullopt, profile, SetupProbeBundle{}, SetupSession{});
    ASSERT_TRUE(workflow);
    // Index 3 is the last primary step, after clt, shell-config and xcode-license. The reference
    // stays valid because workflow outlives it.
    const SetupStage& homebrew = *workflow->steps.at(3).stage;
    EXPECT_EQ(homebrew.domainID(), "homebrew");
    EXPECT_EQ(homebrew.diagnosis().classification, Class::ready);
    EXPECT_TRUE(homebrew.actions().empty());
    // Index 6 follows warp at 4 and homebrew-app at 5. With Pellum offered, user-package would be
    // at 7.
    const SetupStage& userPackage = *workflow->steps.at(6).stage; // no editor offered
    EXPECT_EQ(userPackage.domainID(), "user-package");
    EXPECT_EQ(userPackage.diagnosis().headline, "Install software packages");
    EXPECT_TRUE(userPackage.actions().empty());
}

// The short default texts don't occur in any expected row, so a case passes a real headline only
// where the headline affects the result.
SetupDiagnosis diagnosed(Class classification, std::string headline = "h",
                         std::string detail = "d") {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::move(headline);
    diagnosis.detail = std::move(detail);
    diagnosis.classification = classification;
    return diagnosis;
}

// A row is the domain's title plus words chosen by classification, and some domains have their own
// words: ready is "set up" for shell-config but "installed" for clt. A domain without a title,
// such as git, shows its ID. For Homebrew, two known headlines replace the general "fixable"
// wording.
TEST(BrewSpineCopy, SummaryRows) {
    struct Case {
        const char* domainID;
        SetupDiagnosis diagnosis;
        std::string row;
    } cases[] = {
        {"shell-config", diagnosed(Class::ready), "Terminal (shell) settings: set up"},
        {"shell-config", diagnosed(Class::fixable), "Terminal (shell) settings: not set up yet"},
        {"warp", diagnosed(Class::unknown), "Warp: couldn't check"},
        {"ai-claude", diagnosed(Class::fixable), "ai-claude: not installed yet"},
        {"clt", diagnosed(Class::ready), "Command Line Tools: installed"},
        {"homebrew", diagnosed(Class::blocked), "Homebrew: needs attention"},
        {"homebrew", diagnosed(Class::fixable, std::string(kHomebrewIntelPrefixHeadline)),
         "Homebrew: installed for an Intel Mac"},
        {"homebrew", diagnosed(Class::fixable, std::string(kHomebrewShellenvMissingHeadline)),
         "Homebrew: installed, but setup isn't finished"},
        {"git", diagnosed(Class::ready), "git: installed"},
    };
    const BrewSpineCopy copy;
    for (const auto& c : cases)
        EXPECT_EQ(copy.summaryRowTitle(c.domainID, c.diagnosis), c.row) << c.row;
}

// A Homebrew installed for Intel shows the diagnosis's own headline and detail. Without a
// diagnosis, or with an ordinary fixable one, the standard installation text appears instead.
TEST(BrewSpineCopy, ScreenTexts) {
    const BrewSpineCopy copy;
    const auto intel =
        diagnosed(Class::fixable, std::string(kHomebrewIntelPrefixHeadline), "Intel detail");
    auto screen = copy.screenCopy("homebrew", intel);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->windowTitle, "Homebrew");
    EXPECT_EQ(screen->headline, kHomebrewIntelPrefixHeadline);
    EXPECT_EQ(screen->body, "Intel detail");
    EXPECT_FALSE(screen->footer);

    // The empty optional comes first, so the text is also checked for a domain that hasn't been
    // diagnosed yet.
    for (const auto& diagnosis :
         {std::optional<SetupDiagnosis>{}, std::optional{diagnosed(Class::fixable)}}) {
        screen = copy.screenCopy("homebrew", diagnosis);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->headline, "Install Homebrew");
        EXPECT_EQ(screen->body,
                  "Homebrew is a free tool that installs and updates software for you. Most of "
                  "the next steps use it. This step installs Homebrew and sets up your terminal "
                  "PATH so it can find it.");
    }

    struct Case {
        const char* domainID;
        const char* windowTitle;
        const char* headline;
    } cases[] = {
        {"clt", "Command Line Tools", "Install Apple's Command Line Tools"},
        {"user-package", "Homebrew packages", "Install software packages"},
        {"warp", "The terminal", "Install Warp, a better terminal"},
        {"pellum", "Project editor", "Install Pellum, a project editor"},
    };
    for (const auto& c : cases) {
        screen = copy.screenCopy(c.domainID, std::nullopt);
        // Stops before the optional is dereferenced and names the domain that has no text.
        ASSERT_TRUE(screen) << c.domainID;
        EXPECT_EQ(screen->windowTitle, c.windowTitle);
        EXPECT_EQ(screen->headline, c.headline);
        EXPECT_FALSE(screen->footer);
    }
    // These domains have no screen text of their own here, so the result is empty even with a
    // diagnosis at hand.
    for (const char* domainID : {"xcode-license", "shell-config", "git", "homebrew-app"})
        EXPECT_FALSE(copy.screenCopy(domainID, diagnosed(Class::fixable))) << domainID;

    // The title ends in the single ellipsis character, so three separate dots would not match.
    EXPECT_EQ(copy.verifyingTitle(), "Checking that Homebrew works\u2026");
    EXPECT_EQ(copy.keepGoingTitle(), "Homebrew is set up");
    EXPECT_EQ(copy.readyHeadline(), "Homebrew is ready to use");
    // Article paths are relative, without the site root in front.
    EXPECT_EQ(copy.readyArticlePath(), "homebrew/4");
    EXPECT_EQ(copy.troubleshootingArticlePath(), "homebrew");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
