// The free-apps stage plan: which stages, in which band and order, with which diagnosis and
// actions, for one user on one Mac.

#include "editions/apps/AppsSpineProvider.h"

#include "model/BrewSpineProvider.h"
#include "model/SharedStageCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using DP = DomainPlacement;
using Class = SetupDiagnosisClassification;

// macOS 15.0 on Apple silicon, an administrator, a working Homebrew found by the probes only, so
// the profile shows no developer footprint.
SystemProfile plainMac() {
    // homebrewPrefix and xcodeCommandLineToolsPath stay unset. Tests that need a footprint or
    // installed tools set one of them on a copy, so a value given here would blur the difference
    // they measure.
    SystemProfile profile;
    profile.macosVersion = {15, 0, 0};
    profile.architecture = Architecture::appleSilicon;
    profile.isAdministrator = true;
    return profile;
}

// Each sign of a healthy Homebrew is set. Tests copy this and spoil the signs they are about,
// which keeps the cause of a changed result clear.
HomebrewEvidence workingHomebrew() {
    HomebrewEvidence evidence;
    evidence.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    evidence.resolvesOnPath = true;
    evidence.versionExitCode = 0;
    evidence.prefixVariable = HomebrewEvidence::PrefixVariable::set("/opt/homebrew");
    evidence.homebrewLeadsPath = true;
    return evidence;
}

// The second argument holds catalogue slugs, such as "firefox", not bundle names. By default
// nothing from the catalogue counts as installed.
SetupProbeBundle probesWith(std::optional<HomebrewEvidence> homebrew,
                            std::set<std::string> installed = {}) {
    SetupProbeBundle bundle;
    bundle.homebrew = std::move(homebrew);
    bundle.catalogueInstalled = std::move(installed);
    return bundle;
}

// Fills in the price answer only; nullopt stands for a question that was not answered. The
// developer guess and the builds-software answer keep their defaults.
SetupSession sessionPricing(std::optional<std::string> price) {
    SetupSession session;
    session.priceBucket = std::move(price);
    return session;
}

// Flattens the workflow into the same pairs that domainOrder returns, in step order, so that both
// can be compared with one expected list.
std::vector<std::pair<std::string, DP>> planOf(const SetupWorkflow& workflow) {
    std::vector<std::pair<std::string, DP>> plan;
    for (const auto& step : workflow.steps)
        plan.emplace_back(step.stage->domainID(), step.placement);
    return plan;
}

// Returns a reference to a stage that the workflow holds, so the workflow must outlive it. If two
// steps shared an id, the first would be returned.
const SetupStage& stageOf(const SetupWorkflow& workflow, const std::string& domainID) {
    for (const auto& step : workflow.steps)
        if (step.stage->domainID() == domainID)
            return *step.stage;
    // An absent stage ends the test with an exception that names the id, so callers need no null
    // check.
    throw std::runtime_error("no stage " + domainID);
}

// Keeps the order and the length, so a position found in the result is also the position in the
// list passed in.
std::vector<std::string> idsOf(const std::vector<std::pair<std::string, DP>>& order) {
    std::vector<std::string> ids;
    for (const auto& entry : order)
        ids.push_back(entry.first);
    return ids;
}

// Entries that are not apps, such as a project template, give a null pointer from as and are
// skipped. The result can go straight into probesWith as the installed set.
std::set<std::string> slugsOf(const CatalogueCategory& category) {
    std::set<std::string> slugs;
    for (const auto& entry : category.entries)
        if (const auto* app = entry.as<CatalogueApp>())
            slugs.insert(app->slug);
    return slugs;
}

// Two stages are left out for this user: "ai_assistants" because of the price answer, and
// "terminal" because nothing points to a developer. What remains is 8 primary stages, 1 offer and
// 12 optional ones, 21 in all.
TEST(AppsSpineProvider, PlanOfAPlainMacForSomeoneWhoWantsOnlyFreeApps) {
    const auto workflow = AppsSpineProvider{}.workflow(
        std::nullopt, plainMac(), probesWith(workingHomebrew()), sessionPricing("completely-free"));
    // Later lines dereference the workflow, so the test has to stop here if there is none.
    ASSERT_TRUE(workflow);
    const std::vector<std::pair<std::string, DP>> expected{
        {"browsers", DP::primary},        {"office", DP::primary},
        {"messaging", DP::primary},       {"media", DP::primary},
        {"remove_apps", DP::primary},     {"editors", DP::primary},
        {"notes", DP::primary},           {"gmail", DP::primary},
        {"apps-installed", DP::offer},    {"clt", DP::optional},
        {"shell-config", DP::optional},   {"xcode-license", DP::optional},
        {"homebrew", DP::optional},       {"homebrew-app", DP::optional},
        {"video_tools", DP::optional},    {"archives", DP::optional},
        {"windows", DP::optional},        {"menu_bar", DP::optional},
        {"phone_transfer", DP::optional}, {"pdf", DP::optional},
        {"image_video", DP::optional},
    };
    EXPECT_EQ(planOf(*workflow), expected);
    // domainOrder takes no probes, yet it must match the plan built with them. What is installed
    // may change a stage's diagnosis but not its place.
    EXPECT_EQ(planOf(*workflow),
              AppsSpineProvider::domainOrder(plainMac(), sessionPricing("completely-free")));

    const auto& summary = stageOf(*workflow, "apps-installed");
    // The summary stage is fixable rather than ready although it offers no actions. Code that
    // reads fixable as "there is something to run" would be wrong for it.
    EXPECT_EQ(summary.diagnosis(), (SetupDiagnosis{"Your apps are installed", "", Class::fixable,
                                                   std::nullopt, false, false}));
    EXPECT_TRUE(summary.actions().empty());
}

// The answer is compared as an exact string. "completely-free" drops the category, while another
// letter case, a skipped question or no answer keeps it.
TEST(AppsSpineProvider, OnlyTheExactFreeAnswerDropsCategoriesWithoutFreeApps) {
    const struct Case {
        const char* name;
        std::optional<std::string> price;
        bool aiAssistantsPlanned;
    } cases[] = {
        {"completely free", "completely-free", false},
        {"free tier or trial", "free-tier-or-trial", true},
        {"skipped", "skipped", true},
        {"no answer", std::nullopt, true},
        {"other letter case", "Completely-Free", true},
    };
    for (const auto& c : cases) {
        const auto ids = idsOf(AppsSpineProvider::domainOrder(plainMac(), sessionPricing(c.price)));
        const bool planned = std::find(ids.begin(), ids.end(), "ai_assistants") != ids.end();
        EXPECT_EQ(planned, c.aiAssistantsPlanned) << c.name;
        if (planned) { // in its first-part place, between "remove_apps" and "editors"
            // Checked only when the id was found. One step back from end() would give the last id
            // of the plan and compare the wrong neighbour.
            EXPECT_EQ(*(std::find(ids.begin(), ids.end(), "ai_assistants") - 1), "remove_apps");
        }
    }
}

// The rows show an order of precedence. A yes to building software adds the stage. Otherwise the
// guess made at launch decides if there is one, and the footprint counts only without a guess. A
// no does not take the stage away: with a true guess, or with a footprint and no guess, it stays.
TEST(AppsSpineProvider, TerminalStageFollowsTheDeveloperDecision) {
    // The Homebrew prefix in the profile is the only difference from plainMac, so it alone is the
    // footprint in these rows.
    SystemProfile tooled = plainMac();
    tooled.homebrewPrefix = "/opt/homebrew";
    const struct Case {
        const char* name;
        SystemProfile profile;
        // Three states matter here. An unset guess lets the footprint decide, whereas false
        // overrides it.
        std::optional<bool> guessAtLaunch;
        std::optional<bool> buildsSoftware;
        bool terminal;
    } cases[] = {
        {"no guess, no footprint, no answer", plainMac(), std::nullopt, std::nullopt, false},
        {"no guess, no footprint, builds software", plainMac(), std::nullopt, true, true},
        {"no guess, footprint", tooled, std::nullopt, std::nullopt, true},
        {"no guess, footprint, does not build software", tooled, std::nullopt, false, true},
        {"guess true, does not build software", plainMac(), true, false, true},
        {"guess false outweighs the footprint", tooled, false, std::nullopt, false},
        {"guess false, builds software", tooled, false, true, true},
    };
    for (const auto& c : cases) {
        SetupSession session;
        session.developerGuessAtLaunch = c.guessAtLaunch;
        session.buildsSoftware = c.buildsSoftware;
        const auto order = AppsSpineProvider::domainOrder(c.profile, session);
        const auto ids = idsOf(order);
        const auto terminal = std::find(ids.begin(), ids.end(), "terminal");
        // ASSERT, because the lines below step back from this iterator and use it as an index;
        // they need it to point at a found id.
        ASSERT_EQ(terminal != ids.end(), c.terminal) << c.name;
        if (c.terminal) {
            EXPECT_EQ(*(terminal - 1), "homebrew-app") << c.name;
            // The ids were copied in order, so the iterator's distance from the start also indexes
            // the placements. For the plain Mac whose user builds software, nine first-part
            // categories, "apps-installed" and five tool stages come first, which puts "terminal"
            // at index 15.
            EXPECT_EQ(order[terminal - ids.begin()].second, DP::optional) << c.name;
        }
    }
}

// A selector that holds a value gives no workflow, even if it names a category that the plan
// contains. The other tests therefore pass nullopt to get a plan.
TEST(AppsSpineProvider, SelectorGivesNoPlanAtAll) {
    for (const std::string selector : {"", "browsers"})
        EXPECT_FALSE(AppsSpineProvider{}.workflow(
            selector, plainMac(), probesWith(workingHomebrew()), SetupSession::empty()))
            << selector;
}

// With nothing to install, a first-part category stays fixable and an extra one becomes ready.
// Both keep the category's title and description and offer no actions.
TEST(AppsSpineProvider, CategoryStagesWithNothingLeftToInstall) {
    const std::set<std::string> everyBrowser = slugsOf(CatalogueCategory::browsers());
    // Takes whichever extra category comes first, so the test depends on no particular name. The
    // reference stays usable only while the list behind extras() lives on, and that list must not
    // be empty.
    const CatalogueCategory& extra = CatalogueCategory::extras().front();
    const struct Case {
        const char* name;
        std::string domainID;
        SetupProbeBundle probes;
        Class classification;
    } cases[] = {
        {"every browser installed: still shown", "browsers",
         probesWith(workingHomebrew(), everyBrowser), Class::fixable},
        {"every app of an extra category installed: done", extra.id,
         probesWith(workingHomebrew(), slugsOf(extra)), Class::ready},
        {"extra category without Homebrew to install it: done", extra.id, probesWith(std::nullopt),
         Class::ready},
    };
    for (const auto& c : cases) {
        const auto workflow =
            AppsSpineProvider{}.workflow(std::nullopt, plainMac(), c.probes, SetupSession::empty());
        // The label matters because ASSERT leaves the test at once, so the cases after this one
        // would not be run.
        ASSERT_TRUE(workflow) << c.name;
        const auto& stage = stageOf(*workflow, c.domainID);
        const auto category = CatalogueCategory::byID(c.domainID);
        EXPECT_EQ(stage.diagnosis(), (SetupDiagnosis{category->title, category->description,
                                                     c.classification, std::nullopt, false, false}))
            << c.name;
        EXPECT_TRUE(stage.actions().empty()) << c.name;
        // The same question is put to the provider directly. The stage's actions and the
        // provider's remediations must agree that nothing is left to do.
        EXPECT_TRUE(AppsSpineProvider{}
                        .remediations(c.domainID, plainMac(), c.probes, SetupSession::empty())
                        .empty())
            << c.name;
    }
}

// Builds the expected remedies from the category's own rows, then follows them through both
// outlets: the provider's remediations and the actions of the planned stage.
TEST(AppsSpineProvider, CategoryActionsAreTheRowRemediesInRowOrder) {
    const auto probes = probesWith(workingHomebrew(), {"firefox"});
    const auto session = sessionPricing("completely-free");
    // The arguments have to mirror the inputs given to the provider: the same price answer, macOS
    // 15.0 from plainMac, a working Homebrew and the same installed slug. If plainMac changes its
    // version, this call must follow.
    const auto rows = CatalogueCategory::browsers().rows(
        PricePreference::completelyFree, 15, 0, HomebrewAvailability::working, {"firefox"}, false);
    std::vector<SetupRemediation> expected;
    // Rows without a remedy are skipped and the rest keep their order, which the vector comparison
    // below then checks.
    for (const auto& row : rows)
        if (row.remediation)
            expected.push_back(*row.remediation);
    // Without this, a category that offered nothing would match an equally empty answer from the
    // provider.
    ASSERT_FALSE(expected.empty());
    const auto remedies = AppsSpineProvider{}.remediations("browsers", plainMac(), probes, session);
    EXPECT_EQ(remedies, expected);
    for (const auto& remedy : remedies) {
        // Firefox is in the installed set, so offering it again would be wrong.
        EXPECT_NE(remedy.id(), "brew:firefox");
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. With a working Homebrew, each remedy offered here must be a Homebrew one.
        EXPECT_EQ(remedy.id().rfind("brew:", 0), 0u) << remedy.id();
    }

    const auto workflow = AppsSpineProvider{}.workflow(std::nullopt, plainMac(), probes, session);
    std::vector<SetupAction> actions;
    for (const auto& remedy : expected)
        actions.push_back(SetupAction::forRemedy(remedy));
    // One action for each remedy, in the same order.
    EXPECT_EQ(stageOf(*workflow, "browsers").actions(), actions);
    EXPECT_EQ(stageOf(*workflow, "browsers").diagnosis().classification, Class::fixable);
}

// Runs each Homebrew state for both kinds of account. Account rights must not change which remedy
// is chosen.
TEST(AppsSpineProvider, HomebrewRemedyByStateWhateverTheAdministratorCheck) {
    HomebrewEvidence notOnPath = workingHomebrew();
    notOnPath.resolvesOnPath = false;
    // Only the location is given and the other signs keep their defaults. On this Apple silicon
    // profile, a copy under /usr/local leads to an installation and not to a path repair.
    HomebrewEvidence intel;
    intel.locationsOnDisk = {"/usr/local/bin/brew"};
    // The second location is the only change from a working Homebrew. It must not lead to a remedy
    // by itself.
    HomebrewEvidence twoCopies = workingHomebrew();
    twoCopies.locationsOnDisk = {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"};
    HomebrewEvidence setUpLineMissing = workingHomebrew();
    // Both signs of the shell set-up are taken away while brew still resolves and runs. This state
    // has its own remedy, separate from the path repair.
    setUpLineMissing.homebrewLeadsPath = false;
    setUpLineMissing.prefixVariable = HomebrewEvidence::PrefixVariable::unset();

    const struct Case {
        const char* name;
        std::optional<HomebrewEvidence> evidence;
        std::vector<SetupRemediation> remedies;
    } cases[] = {
        {"ready", workingHomebrew(), {}},
        {"two copies", twoCopies, {}},
        {"not on PATH", notOnPath, {SetupRemediation::repairHomebrewPath()}},
        {"Intel prefix", intel, {SetupRemediation::installHomebrew()}},
        {"absent", HomebrewEvidence{}, {SetupRemediation::installHomebrew()}},
        {"set-up line missing", setUpLineMissing, {SetupRemediation::finishHomebrewSetup()}},
    };
    for (const auto& c : cases)
        for (const bool administrator : {true, false}) {
            SystemProfile profile = plainMac();
            profile.isAdministrator = administrator;
            const auto probes = probesWith(c.evidence);
            EXPECT_EQ(AppsSpineProvider{}.remediations("homebrew", profile, probes,
                                                       SetupSession::empty()),
                      c.remedies)
                << c.name << (administrator ? "" : ", standard account");
            const auto workflow =
                AppsSpineProvider{}.workflow(std::nullopt, profile, probes, SetupSession::empty());
            const auto& stage = stageOf(*workflow, "homebrew");
            // Comparing the numbers is enough here, as the remedies themselves were compared
            // above.
            EXPECT_EQ(stage.actions().size(), c.remedies.size()) << c.name;
            // The stage takes its diagnosis from the shared Homebrew logic, so a change there
            // shows up here without new expected texts.
            EXPECT_EQ(stage.diagnosis(), BrewSpineProvider::diagnosis("homebrew", profile, probes))
                << c.name;
        }
}

// Runs with and without the Command Line Tools path, so that the shared results are compared in
// both situations.
TEST(AppsSpineProvider, DeveloperToolStagesUseTheSharedDiagnosesAndRemedies) {
    SystemProfile withTools = plainMac();
    withTools.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    const auto probes = probesWith(workingHomebrew());
    const AppsSpineProvider provider;
    for (const SystemProfile& profile : {plainMac(), withTools}) {
        const auto workflow =
            provider.workflow(std::nullopt, profile, probes, SetupSession::empty());
        for (const char* id : {"clt", "shell-config", "xcode-license", "homebrew-app"})
            EXPECT_EQ(stageOf(*workflow, id).diagnosis(),
                      BrewSpineProvider::diagnosis(id, profile, probes))
                << id;
        // The remedy follows the diagnosis: installing is offered when "clt" is fixable, and
        // otherwise nothing is.
        const bool cltFixable =
            BrewSpineProvider::diagnosis("clt", profile, probes).classification == Class::fixable;
        EXPECT_EQ(provider.remediations("clt", profile, probes, SetupSession::empty()),
                  cltFixable ? std::vector{SetupRemediation::installCommandLineTools()}
                             : std::vector<SetupRemediation>{});
        // For these ids the provider must answer just as the shared catalogue does, including
        // "ai-claude", which has no place in the plain Mac's plan.
        for (const char* id : {"shell-config", "xcode-license", "homebrew-app", "ai-claude"})
            EXPECT_EQ(provider.remediations(id, profile, probes, SetupSession::empty()),
                      SharedStageCatalog{}.remediations(id, profile, probes, SetupSession::empty()))
                << id;
    }
    // The loop derives its expectation from the diagnosis, so it would still pass if that were
    // never fixable. This line and the next one pin both outcomes.
    EXPECT_EQ(provider.remediations("clt", plainMac(), probes, SetupSession::empty()),
              std::vector{SetupRemediation::installCommandLineTools()});
    EXPECT_TRUE(provider.remediations("clt", withTools, probes, SetupSession::empty()).empty());
    // "warp" has no stage in the plain Mac's plan, yet the provider still gives its remedy when
    // asked by id.
    EXPECT_EQ(provider.remediations("warp", plainMac(), probes, SetupSession::empty()),
              std::vector{SetupRemediation::installWarp()});
    // The first id has a stage without remedies and the last is unknown. Both give an empty list
    // and no exception.
    for (const char* id : {"apps-installed", "user-package", "no-such-stage"})
        EXPECT_TRUE(provider.remediations(id, plainMac(), probes, SetupSession::empty()).empty())
            << id;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
