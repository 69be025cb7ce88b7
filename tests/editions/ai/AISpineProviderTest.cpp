// The AI edition's stage plan, its own two diagnoses and remedies, and its verifier.

#include "editions/ai/AISpineProvider.h"
#include "editions/ai/AISetupVerifier.h"

#include "fakes/InMemoryFileSystem.h"
#include "model/ClaudeFamilyDiagnoses.h"
#include "probing/DownloadableApp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
// These short names keep the plan tables below readable. Since `optional` names a placement here,
// the standard template has to stay spelled out as std::optional.
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;
constexpr auto optional = DomainPlacement::optional;

using Placed = std::vector<std::pair<std::string, DomainPlacement>>;

// Reduces a workflow to pairs of domain and placement in step order, so a whole plan is compared
// in one expectation. Vectors compare element by element, so a step that moved fails just as a
// missing or extra one does.
Placed placed(const SetupWorkflow& workflow) {
    Placed result;
    for (const auto& step : workflow.steps)
        result.emplace_back(step.stage->domainID(), step.placement);
    return result;
}

// Returns the first step's stage with this domain, or nullptr if the plan has none. The pointer is
// borrowed from the workflow, so callers keep the workflow in a named variable for as long as they
// use the stage.
const SetupStage* stageOf(const SetupWorkflow& workflow, const std::string& domainID) {
    for (const auto& step : workflow.steps)
        if (step.stage->domainID() == domainID)
            return step.stage.get();
    return nullptr;
}

// Keeps the stage's own order, so comparing the result also pins the order in which remedies are
// offered.
std::vector<std::string> actionIDs(const SetupStage& stage) {
    std::vector<std::string> ids;
    for (const auto& action : stage.actions())
        ids.push_back(action.id);
    return ids;
}

// The guess has three states, and the tests need all of them: true, false, and std::nullopt for no
// guess. With a developer footprint, std::nullopt leads to the developer plan while false leads to
// the other one.
SetupSession guessedAtLaunch(std::optional<bool> developer) {
    SetupSession session;
    session.developerGuessAtLaunch = developer;
    return session;
}

// Sets the flag explicitly either way, so no expected plan rests on the member's default value.
AISpineProvider providerOfferingPellum(bool offersPellum) {
    AISpineProvider provider;
    provider.offersPellum = offersPellum;
    return provider;
}

// The expected plan for someone not counted as a developer, with the pellum step offered. Of its
// domains, ai-apps and knowledgebase-project do not occur in the developer plan, which matters to
// the test on the Claude family's domains.
const Placed kNonDeveloperPlan{
    {"ai-apps", primary},  {"pellum", primary},     {"project", offer},
    {"skills", offer},     {"mcp-webfetch", offer}, {"knowledgebase-project", offer},
    {"agent-docs", offer},
};

// The longest plan: eight primary steps, five offers and five optional ones. The shorter developer
// plans are derived from it by removing mcp-workteams or pellum, so a change in the common order
// is made here once.
const Placed kDeveloperTeamPlan{
    {"clt", primary},        {"shell-config", primary},  {"xcode-license", primary},
    {"homebrew", primary},   {"ai-claude", primary},     {"codex", primary},
    {"pellum", primary},     {"warp", primary},          {"project", offer},
    {"skills", offer},       {"mcp-webfetch", offer},    {"mcp-workteams", offer},
    {"agent-docs", offer},   {"editor", optional},       {"notes", optional},
    {"languages", optional}, {"homebrew-app", optional}, {"git", optional},
};

// Takes the plan by value, so the shared constants stay as they are and only the copy loses its
// entry. An ID that is not in the plan removes nothing, so a misspelt one gives back the full
// plan.
Placed without(Placed plan, const std::string& domainID) {
    std::erase_if(plan, [&](const auto& entry) { return entry.first == domainID; });
    return plan;
}

// Shows which signal wins. Saying that one builds software beats a guess of no; a guess of no
// beats a footprint; a footprint decides only when there is no guess, and then it stands even if
// the user says they do not build software.
TEST(AISpineProvider, PlanShapeFollowsTheDeveloperDecision) {
    SystemProfile bare;
    SystemProfile footprint; // Homebrew on the Mac counts as a developer footprint
    footprint.homebrewPrefix = "/opt/homebrew";

    // The team and solo sessions differ only in the workplace bucket, so the one step between
    // their plans, mcp-workteams, can come only from that answer.
    SetupSession team = guessedAtLaunch(true);
    team.workplaceBucket = "work-6-15";
    SetupSession solo = guessedAtLaunch(true);
    solo.workplaceBucket = "solo";
    // These two sessions set the answer against the other signals: here a yes against a guess of
    // no, and below a no where there is no guess to lean on.
    SetupSession buildsSoftware = guessedAtLaunch(false);
    buildsSoftware.buildsSoftware = true;
    SetupSession saysNotBuilding = guessedAtLaunch(std::nullopt);
    saysNotBuilding.buildsSoftware = false;

    // Seventeen steps: the eighteen of the team plan less mcp-workteams, which is expected only
    // for the session with a team at work.
    const Placed developerPlan = without(kDeveloperTeamPlan, "mcp-workteams");
    const struct {
        const char* name;
        SystemProfile profile;
        SetupSession session;
        Placed plan;
    } cases[] = {
        {"no guess, no footprint", bare, guessedAtLaunch(std::nullopt), kNonDeveloperPlan},
        {"guessed no, despite a footprint", footprint, guessedAtLaunch(false), kNonDeveloperPlan},
        {"no guess, a footprint", footprint, guessedAtLaunch(std::nullopt), developerPlan},
        {"no guess, a footprint, says not building", footprint, saysNotBuilding, developerPlan},
        {"guessed yes", bare, guessedAtLaunch(true), developerPlan},
        {"guessed no, builds software", bare, buildsSoftware, developerPlan},
        {"developer in a team at work", bare, team, kDeveloperTeamPlan},
        {"developer working alone", bare, solo, developerPlan},
    };
    // Each case is checked twice, by the plan and by countsAsDeveloper, so the predicate and the
    // plan it stands for cannot drift apart unnoticed.
    for (const auto& c : cases) {
        const auto workflow =
            providerOfferingPellum(true).workflow(std::nullopt, c.profile, {}, c.session);
        // An assertion rather than an expectation, because the next line dereferences the
        // workflow.
        ASSERT_TRUE(workflow) << c.name;
        EXPECT_EQ(placed(*workflow), c.plan) << c.name;
        // Both developer plans differ from kNonDeveloperPlan, so the inequality is true exactly
        // for the cases that expect a developer, with or without the team step.
        EXPECT_EQ(AISpineProvider::countsAsDeveloper(c.profile, c.session),
                  c.plan != kNonDeveloperPlan)
            << c.name;
    }
    // Pins the length of the hand-written table itself. Dropping a step from both the provider and
    // the table would satisfy the comparisons above but fail here.
    EXPECT_EQ(kDeveloperTeamPlan.size(), 18u);
}

// Turning the flag off must remove the pellum step and nothing else. Both plans are checked
// because the step sits at a different place in each: second for a non-developer, seventh for a
// developer in a team.
TEST(AISpineProvider, WithoutTheProjectEditorTheRestKeepsItsOrder) {
    SetupSession team = guessedAtLaunch(true);
    // Another bucket than in the plan-shape test. It too must bring the mcp-workteams step, since
    // only pellum is taken out of the expected team plan.
    team.workplaceBucket = "work-16-plus";
    const AISpineProvider provider = providerOfferingPellum(false);
    EXPECT_EQ(placed(*provider.workflow(std::nullopt, {}, {}, guessedAtLaunch(false))),
              without(kNonDeveloperPlan, "pellum"));
    EXPECT_EQ(placed(*provider.workflow(std::nullopt, {}, {}, team)),
              without(kDeveloperTeamPlan, "pellum"));
}

// A leading text that is present rules out a plan whatever it holds. The other tests pass
// std::nullopt for that argument to get a workflow.
TEST(AISpineProvider, ALeadingTextGetsNoPlan) {
    const AISpineProvider provider = providerOfferingPellum(true);
    EXPECT_FALSE(provider.workflow(std::string(), {}, {}, SetupSession::empty()));
    EXPECT_FALSE(provider.workflow(std::string("lead"), {}, {}, SetupSession::empty()));
}

// Goes through all four combinations of the two apps and reads each by two routes, the stage in
// the workflow and the provider's remediations, which must agree on the remedies and their order.
TEST(AISpineProvider, DesktopAppsStageOffersOnlyTheMissingApps) {
    const std::string claude = "download:claude-desktop";
    const std::string chatgpt = "download:chatgpt";
    const struct {
        const char* name;
        bool claudeApp;
        bool chatgptApp;
        Classification classification;
        std::string headline;
        std::vector<std::string> remedies;
    } cases[] = {
        {"neither", false, false, Classification::fixable, "Install AI apps", {claude, chatgpt}},
        {"Claude only", true, false, Classification::fixable, "Install AI apps", {chatgpt}},
        {"ChatGPT only", false, true, Classification::fixable, "Install AI apps", {claude}},
        {"both", true, true, Classification::ready, "You have Claude Desktop and ChatGPT", {}},
    };
    const AISpineProvider provider = providerOfferingPellum(true);
    // The session's guess of no is what keeps ai-apps in the plan. Without it the installed apps
    // would count as a footprint and select the developer plan, which has no such stage, and
    // stageOf would return nullptr.
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.aiTooling.claudeCodeDesktop = c.claudeApp;
        profile.aiTooling.chatgptDesktop = c.chatgptApp;
        // A non-developer, although the apps themselves are a developer footprint.
        const auto workflow = provider.workflow(std::nullopt, profile, {}, guessedAtLaunch(false));
        const SetupStage* stage = stageOf(*workflow, "ai-apps");
        ASSERT_TRUE(stage) << c.name;
        // The stage must stay first and primary even when both apps are present and it has nothing
        // left to offer.
        EXPECT_EQ(workflow->steps.front().placement, primary) << c.name;
        EXPECT_EQ(stage->diagnosis().classification, c.classification) << c.name;
        EXPECT_EQ(stage->diagnosis().headline, c.headline) << c.name;
        EXPECT_EQ(actionIDs(*stage), c.remedies) << c.name;

        // The second route passes an empty session instead of the guess above, so these remedies
        // must depend on the profile and not on who the user is.
        std::vector<std::string> remedyIDs;
        for (const auto& remedy :
             provider.remediations("ai-apps", profile, {}, SetupSession::empty()))
            remedyIDs.push_back(remedy.id());
        EXPECT_EQ(remedyIDs, c.remedies) << c.name;
    }
    // Compares whole remediation values, where the loop compared only their IDs, so a right ID on
    // a wrong kind of remedy or a wrong app would still fail.
    EXPECT_EQ(provider.remediations("ai-apps", {}, {}, SetupSession::empty()),
              (std::vector<SetupRemediation>{
                  SetupRemediation::downloadApp(DownloadableApp::claudeDesktop()),
                  SetupRemediation::downloadApp(DownloadableApp::chatGPTDesktop())}));
}

// Users read these texts as they stand, so they are compared in full. Adjacent literals join
// without a separator, which is why each piece that runs on ends with its own space.
TEST(AISpineProvider, OwnDiagnosesByteForByte) {
    SystemProfile both;
    both.aiTooling.claudeCodeDesktop = true;
    both.aiTooling.chatgptDesktop = true;
    // The two domains read different inputs: installed apps come from the profile, the
    // knowledgebase folder from the probes. Each "present" case therefore fills only the one its
    // domain looks at.
    SetupProbeBundle withKnowledgebase;
    withKnowledgebase.knowledgebaseExists = true;

    // The diagnoses are computed while this table is built, before the loop runs. A domain the
    // provider does not know still gets a diagnosis, with the domain ID as its headline and the
    // classification unknown.
    const struct {
        const char* name;
        SetupDiagnosis diagnosis;
        std::string headline;
        std::string detail;
        Classification classification;
    } cases[] = {
        {"apps missing", AISpineProvider::diagnosis("ai-apps", {}, {}), "Install AI apps",
         "You may know AI as chat in a web browser. AI desktop apps go much further: they work "
         "with files on your Mac and help with projects, including coding. Anthropic Claude and "
         "OpenAI ChatGPT have different strengths, and many people use both on the same project. "
         "Both are free to start, and paid plans add more. This app downloads each one from its "
         "maker and checks that the download is genuine. Untick any you don't want.",
         Classification::fixable},
        {"apps present", AISpineProvider::diagnosis("ai-apps", both, {}),
         "You have Claude Desktop and ChatGPT", "Both AI apps are already on your Mac.",
         Classification::ready},
        {"knowledgebase missing", AISpineProvider::diagnosis("knowledgebase-project", {}, {}),
         "Add a Knowledgebase",
         "A knowledgebase keeps your notes as Markdown files that link together. Our "
         "AI-Knowledgebase example project sets one up as your own \"AI wiki\", for research or "
         "note-taking: a collection of notes your AI assistant can read and manage.",
         Classification::fixable},
        {"knowledgebase present",
         AISpineProvider::diagnosis("knowledgebase-project", {}, withKnowledgebase),
         "You have a Knowledgebase", "You already have our AI-Knowledgebase example project.",
         Classification::ready},
        {"a domain nobody knows", AISpineProvider::diagnosis("no-such-domain", {}, {}),
         "no-such-domain", "", Classification::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.diagnosis.headline, c.headline) << c.name;
        EXPECT_EQ(c.diagnosis.detail, c.detail) << c.name;
        EXPECT_EQ(c.diagnosis.classification, c.classification) << c.name;
        // The footer and the two warning flags must stay unset in each case, so none of these
        // diagnoses is mistaken for an administrator or Command Line Tools problem.
        EXPECT_FALSE(c.diagnosis.footer) << c.name;
        EXPECT_FALSE(c.diagnosis.isNonAdminWarning) << c.name;
        EXPECT_FALSE(c.diagnosis.isDamagedCommandLineTools) << c.name;
    }
}

// Follows one remedy through both routes. The knowledgebase project remediation must show up on
// the stage as the action "example:knowledgebase", and once the folder exists both routes must
// offer nothing.
TEST(AISpineProvider, KnowledgebaseStageOffersTheProjectOnlyWhileItsFolderIsMissing) {
    const AISpineProvider provider = providerOfferingPellum(true);
    SetupProbeBundle exists;
    exists.knowledgebaseExists = true;
    EXPECT_EQ(provider.remediations("knowledgebase-project", {}, {}, SetupSession::empty()),
              (std::vector<SetupRemediation>{
                  SetupRemediation::createProject(ProjectTemplate::knowledgebase)}));
    EXPECT_TRUE(
        provider.remediations("knowledgebase-project", {}, exists, SetupSession::empty()).empty());

    // The workflow gets a name because it owns the stage that stageOf points into. Guessing no
    // selects the plan that has this domain, so the pointer can be dereferenced without a check.
    const auto missing = provider.workflow(std::nullopt, {}, {}, guessedAtLaunch(false));
    EXPECT_EQ(actionIDs(*stageOf(*missing, "knowledgebase-project")),
              std::vector<std::string>{"example:knowledgebase"});
    const auto present = provider.workflow(std::nullopt, {}, exists, guessedAtLaunch(false));
    EXPECT_TRUE(actionIDs(*stageOf(*present, "knowledgebase-project")).empty());
}

// The developer plan holds neither ai-apps nor knowledgebase-project, the domains with diagnoses
// of their own, so each step here must match what the Claude family's functions return for the
// same inputs.
TEST(AISpineProvider, OtherDomainsAreTheClaudeFamilys) {
    SystemProfile profile;
    // Two copies of the command in different folders give the family's functions something to
    // diagnose: ai-claude must come out blocked at the end of this test.
    profile.aiTooling.claudeCliLocations = {"/opt/homebrew/bin/claude",
                                            "/Users/tester/.local/bin/claude"};
    SetupSession team = guessedAtLaunch(true);
    team.workplaceBucket = "work-2-5";
    const AISpineProvider provider = providerOfferingPellum(true);
    const auto workflow = provider.workflow(std::nullopt, profile, {}, team);
    for (const auto& step : workflow->steps) {
        const std::string& domain = step.stage->domainID();
        // The dereference expects the family's function to know each domain in the plan. A
        // developer domain added to the provider alone would break this line.
        EXPECT_EQ(step.stage->diagnosis(), *claudeDomainDiagnosis(domain, profile, {})) << domain;
        EXPECT_EQ(provider.remediations(domain, profile, {}, team),
                  claudeDomainRemediations(domain, profile, {}, team))
            << domain;
    }
    // Checks a fixed value as well. The loop only proves that two functions agree, which they
    // would also do if both overlooked the second copy.
    EXPECT_EQ(stageOf(*workflow, "ai-claude")->diagnosis().classification, Classification::blocked)
        << "two copies of the Claude command";
}

// ---- the verifier ------------------------------------------------------------------------------

struct MacWith {
    const char* name;
    std::vector<std::string> paths; // files that exist ("~" is the home folder)
};

// Builds a Mac whose home is /Users/tester. A leading "~" is cut off and replaced by that folder,
// so "~/.claude" becomes "/Users/tester/.claude".
std::shared_ptr<test::InMemoryFileSystem> fileSystemWith(const std::vector<std::string>& paths) {
    auto fs = std::make_shared<test::InMemoryFileSystem>("/Users/tester");
    // The loop variable is a copy on purpose, since the next step may rewrite it while the
    // caller's list stays constant.
    for (std::string path : paths) {
        if (path.starts_with("~"))
            path = "/Users/tester" + path.substr(1);
        // The ending decides the kind of entry: app bundles and the two settings folders become
        // directories, the rest executables. "~/.local/bin/claude" ends in "/claude", not
        // "/.claude", so it is an executable.
        if (path.ends_with(".app") || path.ends_with("/.claude") || path.ends_with("/.codex"))
            fs->addDirectory(path);
        else
            fs->addExecutable(path);
    }
    return fs;
}

// Passes no profile and a shell runner built from nullptr, which leaves the file system as the
// evidence a result can rest on.
SetupVerificationResult verifyOn(const std::vector<std::string>& paths) {
    return AISetupVerifier{}.verify(std::nullopt, ShellRunner{nullptr}, fileSystemWith(paths));
}

// One assistant is enough to pass. Lines come in a fixed order, not that of the paths: the case
// with both apps lists ChatGPT first but expects Claude first. An app's line also replaces that of
// its command or settings, so ChatGPT.app with ~/.codex gives one line.
TEST(AISetupVerifier, LinesInOrderAndThePassingRule) {
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> lines; // empty: fails
        bool claudeApp;
        bool chatgptApp;
    } cases[] = {
        {"only the Codex command from Homebrew",
         {"/opt/homebrew/bin/codex"},
         {"Codex installed"},
         false,
         false},
        {"Claude.app only in the user's Applications",
         {"~/Applications/Claude.app"},
         {"Claude Desktop installed"},
         true,
         false},
        {"both apps and the Claude command",
         {"/Applications/ChatGPT.app", "/Applications/Claude.app", "~/.local/bin/claude"},
         {"Claude Desktop installed", "ChatGPT installed"},
         true,
         true},
        {"both command-line tools, no app",
         {"~/.local/bin/claude", "/usr/local/bin/codex"},
         {"Claude Code installed", "Codex installed"},
         false,
         false},
        {"only Claude's settings folder", {"~/.claude"}, {"Claude Code installed"}, false, false},
        {"Codex.app is ChatGPT Codex but not ChatGPT.app",
         {"/Applications/Codex.app"},
         {"Codex installed"},
         false,
         false},
        {"ChatGPT.app with Codex's settings",
         {"~/Applications/ChatGPT.app", "~/.codex"},
         {"ChatGPT installed"},
         false,
         true},
        {"nothing", {}, {}, false, false},
        {"an unrelated app and command",
         {"/Applications/Zed.app", "/opt/homebrew/bin/git"},
         {},
         false,
         false},
    };
    for (const auto& c : cases) {
        const SetupVerificationResult result = verifyOn(c.paths);
        // The list of expected lines doubles as the expected verdict: any line means a pass, none
        // means a failure. A new case needs no separate flag.
        const bool passes = !c.lines.empty();
        EXPECT_EQ(result.passed, passes) << c.name;
        EXPECT_EQ(result.verifiedItems, c.lines) << c.name;
        std::string joined;
        // Rebuilds the raw output with a newline between lines and none at either end. Two lines
        // give "Claude Desktop installed", a newline, then "ChatGPT installed".
        for (const auto& line : c.lines)
            joined += (joined.empty() ? "" : "\n") + line;
        EXPECT_EQ(result.rawOutput, joined) << c.name;
        EXPECT_EQ(result.engineOutcome, passes ? "likely_resolved" : "blocked") << c.name;
        // A failure names one check for all assistants together, because a single one of them
        // would have been enough.
        EXPECT_EQ(result.failedChecks,
                  passes ? std::vector<std::string>{} : std::vector<std::string>{"ai_assistant"})
            << c.name;
        // Both keys are expected on failure as well as on success, as text and not as booleans.
        // They report the desktop apps alone: Codex.app passes the check, yet chatgpt_present
        // stays "false".
        EXPECT_EQ(result.details, (std::map<std::string, std::string>{
                                      {"desktop_present", c.claudeApp ? "true" : "false"},
                                      {"chatgpt_present", c.chatgptApp ? "true" : "false"}}))
            << c.name;
        // Exit code, error text and message lines stay empty whether the check passes or fails, so
        // a failure here is a finding and not a reported error.
        EXPECT_FALSE(result.exitCode) << c.name;
        EXPECT_FALSE(result.errorText) << c.name;
        EXPECT_TRUE(result.messageLines.empty()) << c.name;
    }
}

// A null file system must give an ordinary failed result, not a crash, and the details must still
// be filled in: at() throws if the key is absent.
TEST(AISetupVerifier, WithoutAFileSystemNothingIsFound) {
    const auto result = AISetupVerifier{}.verify(SystemProfile{}, ShellRunner{nullptr}, nullptr);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedChecks, std::vector<std::string>{"ai_assistant"});
    EXPECT_EQ(result.details.at("desktop_present"), "false");
}

// The profile claims both apps and the Codex command while the disk is empty. The verifier must
// fail, since a profile taken before the setup ran may no longer match the Mac.
TEST(AISetupVerifier, ReadsTheMacNotTheEarlierProfile) {
    SystemProfile sawEverything;
    sawEverything.aiTooling.claudeCodeDesktop = true;
    sawEverything.aiTooling.chatgptDesktop = true;
    sawEverything.aiTooling.codexCLI = true;
    const auto result =
        AISetupVerifier{}.verify(sawEverything, ShellRunner{nullptr}, fileSystemWith({}));
    EXPECT_FALSE(result.passed);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
