/*
 * Checks the catalogue that turns facts about a Mac into a diagnosis and a list of remedies for
 * each shared domain. Facts arrive in a SystemProfile and a SetupProbeBundle, and remedies also
 * take the SetupSession with the user's answers. Most tests are tables: each case fills fresh
 * inputs, asks for the diagnosis, then asks for the remedies with the same inputs, because the two
 * must agree about the state. Where a static diagnosis function exists, some tests also compare it
 * with the catalogue's answer by domain ID.
 */
#include "model/SharedStageCatalog.h"

#include <gtest/gtest.h>

#include <functional>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Classification = SetupDiagnosisClassification;
using R = SetupRemediation;
using Remedies = std::vector<SetupRemediation>;

// One constant instance serves the tests in this file, since what varies is passed in with each
// call.
const SharedStageCatalog catalog;

// Returns a reference to a list built on the first call. A domain added to the catalogue must be
// added here too, or the test of handled domains will not cover it.
const std::vector<std::string>& sharedDomains() {
    static const std::vector<std::string> domains{
        "ai-claude",     "codex",      "editor",        "notes",        "shell-config",
        "languages",     "agent-docs", "project",       "skills",       "mcp-webfetch",
        "mcp-workteams", "git",        "xcode-license", "homebrew-app", "pellum"};
    return domains;
}

// A Mac on which the Homebrew app is offered: macOS 26.2, Homebrew working, the app missing.
SystemProfile homebrewAppOffered() {
    // Tests copy this profile and alter one fact at a time, so that fact alone explains a changed
    // result.
    SystemProfile profile;
    profile.macosVersion = {26, 2, 0};
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    return profile;
}

// The three entry points must agree on which IDs belong to the catalogue. A handled ID has a
// diagnosis even with default inputs; another ID gets no diagnosis and an empty remedy list.
TEST(SharedStageCatalog, HandlesExactlyTheSharedDomains) {
    for (const auto& domain : sharedDomains()) {
        EXPECT_TRUE(catalog.handles(domain)) << domain;
        EXPECT_TRUE(catalog.diagnosis(domain, {}, {})) << domain;
    }
    // Besides domains that lie outside this catalogue, the list holds near misses: "Git" differs
    // in case and "git " has a trailing space. Both must be refused, since IDs match exactly.
    for (const char* other : {"clt", "homebrew", "warp", "claude-cli", "claude-desktop", "java",
                              "user-package", "Git", "git ", ""}) {
        EXPECT_FALSE(catalog.handles(other)) << other;
        EXPECT_FALSE(catalog.diagnosis(other, {}, {})) << other;
        EXPECT_TRUE(catalog.remediations(other, {}, {}, SetupSession::empty()).empty()) << other;
    }
}

TEST(SharedStageCatalog, StageConfigurationNamesTheCatalogue) {
    // Calls go through the StageCatalogProviding interface with shared ownership, which proves
    // that the overrides are reached through a base pointer to a const object.
    const std::shared_ptr<const StageCatalogProviding> named =
        std::make_shared<const SharedStageCatalog>();
    EXPECT_TRUE(named->handles("git"));
    EXPECT_FALSE(named->handles("clt"));
}

// ---- "ai-claude" ---------------------------------------------------------------------------

TEST(SharedStageCatalog, ClaudeDiagnosisAndRemedies) {
    // The cases show an order of precedence. Two or more locations block the step and offer
    // nothing, even if the desktop app is missing or both copies are off the PATH. Next comes a
    // copy the terminal can't find, which is fixable. After that, either the CLI or the desktop
    // app is enough for ready, and the missing one may still be offered. With neither, the step is
    // fixable and both are offered, desktop first.
    struct Case {
        const char* name;
        std::vector<std::string> locations;
        // Holds the subset of locations that the terminal doesn't search; in these cases each
        // entry also appears in locations. The repair remedy takes the folder, not the program:
        // "/Users/ana/.local/bin/claude" leads to repairPath("/Users/ana/.local/bin").
        std::vector<std::string> offPath;
        // Set separately from the locations, because the flag alone counts as installed: with the
        // flag and no location the diagnosis is still ready.
        bool cli;
        bool desktop;
        std::string headline;
        // Left empty where the case doesn't check the detail text; it does not mean that the
        // diagnosis has no detail.
        std::string detail;
        Classification classification;
        // Order matters in this vector: the PATH repair comes before the desktop installer when
        // both are offered.
        Remedies remedies;
    } cases[] = {
        {"found twice, desktop missing",
         {"/opt/homebrew/bin/claude", "/Users/ana/.claude/local/claude"},
         {},
         true,
         false,
         "Claude Code is installed more than once",
         "This Mac has more than one copy of Claude Code (/opt/homebrew/bin/claude, "
         "/Users/ana/.claude/local/claude), so the terminal may run an older one. This app won't "
         "remove any of them, in case you rely on one. The guide linked below explains how to "
         "keep the Homebrew copy and remove the others.",
         Classification::blocked,
         {}},
        {"found twice, both off the PATH",
         {"/a/claude", "/b/claude"},
         {"/a/claude", "/b/claude"},
         true,
         true,
         "Claude Code is installed more than once",
         "",
         Classification::blocked,
         {}},
        {"only off the PATH, desktop missing",
         {"/Users/ana/.claude/local/claude"},
         {"/Users/ana/.claude/local/claude"},
         true,
         false,
         "Claude Code is installed, but your terminal can't find it",
         "This step adds one line to your terminal's settings file (~/.zprofile), after backing "
         "it up, so typing claude works in every new terminal window. No password needed.",
         Classification::fixable,
         {R::repairPath("/Users/ana/.claude/local"), R::installClaudeDesktop()}},
        {"only off the PATH, desktop present",
         {"/Users/ana/.local/bin/claude"},
         {"/Users/ana/.local/bin/claude"},
         true,
         true,
         "Claude Code is installed, but your terminal can't find it",
         "",
         Classification::fixable,
         {R::repairPath("/Users/ana/.local/bin")}},
        {"CLI and desktop",
         {"/opt/homebrew/bin/claude"},
         {},
         true,
         true,
         "Claude is installed",
         "You have Claude Desktop and the Claude Code CLI.",
         Classification::ready,
         {}},
        {"CLI only",
         {"/opt/homebrew/bin/claude"},
         {},
         true,
         false,
         "Claude is installed",
         "You have the Claude Code CLI. Claude Desktop is optional; you can install it any time.",
         Classification::ready,
         {R::installClaudeDesktop()}},
        {"CLI flag without a location",
         {},
         {},
         true,
         false,
         "Claude is installed",
         "",
         Classification::ready,
         {R::installClaudeDesktop()}},
        {"desktop only",
         {},
         {},
         false,
         true,
         "Claude is installed",
         "You have Claude Desktop, which includes Claude Code. The Claude Code CLI is optional; "
         "you can install it any time.",
         Classification::ready,
         {R::installClaudeCLI()}},
        {"nothing",
         {},
         {},
         false,
         false,
         "Install Claude",
         "Claude Desktop includes AI chat, and a tab where Claude works on your projects. If you "
         "use a terminal, add Claude Code CLI too. Anything already installed is grayed out.",
         Classification::fixable,
         {R::installClaudeDesktop(), R::installClaudeCLI()}},
    };
    // Each case starts from a new profile, so facts from one row can't leak into the next.
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.aiTooling.claudeCliLocations = c.locations;
        profile.aiTooling.claudeCliOffPathLocations = c.offPath;
        profile.aiTooling.claudeCodeCLI = c.cli;
        profile.aiTooling.claudeCodeDesktop = c.desktop;
        const auto diagnosis = SharedStageCatalog::claudeDiagnosis(profile);
        EXPECT_EQ(diagnosis.headline, c.headline) << c.name;
        if (!c.detail.empty()) {
            EXPECT_EQ(diagnosis.detail, c.detail) << c.name;
        }
        EXPECT_EQ(diagnosis.classification, c.classification) << c.name;
        EXPECT_FALSE(diagnosis.footer) << c.name;
        // Compares the whole diagnosis, so the lookup by domain ID can't differ from the static
        // function in any field, including those not checked above.
        EXPECT_EQ(catalog.diagnosis("ai-claude", profile, {}), diagnosis) << c.name;
        EXPECT_EQ(catalog.remediations("ai-claude", profile, {}, SetupSession::empty()), c.remedies)
            << c.name;
    }
}

// ---- "codex" -------------------------------------------------------------------------------

TEST(SharedStageCatalog, CodexDiagnosisAndRemedies) {
    // Two locations block the step, as for Claude, but otherwise one sign is enough for ready: the
    // CLI flag, a single location, the companion-tool check or the desktop app. Unlike Claude, a
    // ready state offers no further installs, so the desktop app alone does not lead to an offer
    // of the CLI. Both installers appear just when there is no sign at all.
    struct Case {
        const char* name;
        std::vector<std::string> locations;
        bool cli;
        bool companion;
        bool desktop;
        std::string headline;
        Classification classification;
        Remedies remedies;
    } cases[] = {
        {"found twice",
         {"/opt/homebrew/bin/codex", "/usr/local/bin/codex"},
         true,
         false,
         false,
         "ChatGPT Codex is installed more than once",
         Classification::blocked,
         {}},
        {"CLI",
         {"/opt/homebrew/bin/codex"},
         true,
         false,
         false,
         "You have OpenAI's coding tools",
         Classification::ready,
         {}},
        {"companion-tool check only",
         {},
         false,
         true,
         false,
         "You have OpenAI's coding tools",
         Classification::ready,
         {}},
        {"one location without the flag",
         {"/x/codex"},
         false,
         false,
         false,
         "You have OpenAI's coding tools",
         Classification::ready,
         {}},
        {"desktop only",
         {},
         false,
         false,
         true,
         "You have OpenAI's coding tools",
         Classification::ready,
         {}},
        {"nothing",
         {},
         false,
         false,
         false,
         "Install ChatGPT?",
         Classification::fixable,
         {R::installCodexCLI(), R::installChatGPTDesktop()}},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.aiTooling.codexCliLocations = c.locations;
        profile.aiTooling.codexCLI = c.cli;
        profile.aiTooling.chatgptDesktop = c.desktop;
        SetupProbeBundle bundle;
        // This sign comes from the probe bundle, the others from the profile, so a diagnosis based
        // on the profile alone would miss the companion-tool case.
        bundle.companionToolPresent = c.companion;
        const auto diagnosis = SharedStageCatalog::codexDiagnosis(profile, bundle);
        EXPECT_EQ(diagnosis.headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis.classification, c.classification) << c.name;
        EXPECT_EQ(catalog.remediations("codex", profile, bundle, SetupSession::empty()), c.remedies)
            << c.name;
    }

    SystemProfile twice;
    // The CLI flag is not set here: the number of locations alone triggers the duplicate message,
    // which lists the paths in the order given, separated by a comma and a space.
    twice.aiTooling.codexCliLocations = {"/a/codex", "/b/codex"};
    EXPECT_EQ(SharedStageCatalog::codexDiagnosis(twice, {}).detail,
              "This Mac has more than one copy of ChatGPT Codex (/a/codex, /b/codex), so the "
              "terminal may run an older one. This app won't remove any of them, in case you rely "
              "on one. The guide linked below explains how to keep the Homebrew copy and remove "
              "the others.");
    // Default inputs stand for a Mac without any of these tools, so this is the text of the
    // install state.
    EXPECT_EQ(SharedStageCatalog::codexDiagnosis({}, {}).detail,
              "ChatGPT is OpenAI's desktop app with chat and a tab for Codex, a coding assistant. "
              "ChatGPT Codex also has a CLI (command line interface) version for the terminal. "
              "Anything already installed is grayed out.");
}

// ---- editors and knowledgebase -------------------------------------------------------------

TEST(SharedStageCatalog, EditorRemediesListTheMissingEditorsInOrder) {
    // Each installed editor removes its own remedy and leaves the order of the rest unchanged.
    // With Cursor and VS Code present, the list of four shrinks to Zed and then Devin.
    struct Case {
        const char* name;
        bool zed, cursor, devin, vsCode;
        Remedies remedies;
    } cases[] = {
        {"none installed",
         false,
         false,
         false,
         false,
         {R::installZed(), R::installCursor(), R::installDevinDesktop(), R::installVSCode()}},
        {"Cursor and VS Code installed",
         false,
         true,
         false,
         true,
         {R::installZed(), R::installDevinDesktop()}},
        {"all installed", true, true, true, true, {}},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.aiTooling.zed = c.zed;
        profile.aiTooling.cursor = c.cursor;
        profile.aiTooling.devin = c.devin;
        profile.aiTooling.vsCode = c.vsCode;
        // The public helper and the lookup by domain must give the same list, so a change to one
        // path alone fails here.
        EXPECT_EQ(catalog.editorRemediations(profile), c.remedies) << c.name;
        EXPECT_EQ(catalog.remediations("editor", profile, {}, SetupSession::empty()), c.remedies)
            << c.name;
        // The diagnosis is the same whatever is installed.
        EXPECT_EQ(catalog.diagnosis("editor", profile, {})->headline, "Choose a code editor");
        // Holds even in the case with all four editors installed, where the remedy list is empty.
        // A fixable classification therefore does not promise that there is a remedy to show.
        EXPECT_EQ(catalog.diagnosis("editor", profile, {})->classification,
                  Classification::fixable);
    }
}

// Ready needs all three: both apps and the knowledgebase project. Otherwise the remedies name what
// is missing, in the order project, Obsidian, Tolaria. With the project and Obsidian present, just
// the Tolaria installer is left and the step is still fixable.
TEST(SharedStageCatalog, KnowledgebaseDiagnosisAndRemedies) {
    const auto kb = R::createProject(ProjectTemplate::knowledgebase);
    struct Case {
        const char* name;
        bool tolaria, obsidian, project;
        Classification classification;
        Remedies remedies;
    } cases[] = {
        {"everything present", true, true, true, Classification::ready, {}},
        {"apps present, project missing", true, true, false, Classification::fixable, {kb}},
        {"nothing",
         false,
         false,
         false,
         Classification::fixable,
         {kb, R::installObsidian(), R::installTolaria()}},
        {"project and Obsidian", false, true, true, Classification::fixable, {R::installTolaria()}},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.markdownEditors.tolaria = c.tolaria;
        profile.markdownEditors.obsidian = c.obsidian;
        SetupProbeBundle bundle;
        // Whether the project exists comes from the bundle, while the apps come from the profile.
        // The static function takes this one fact as a plain bool, so the comparison below also
        // proves that the catalogue passes it on.
        bundle.knowledgebaseExists = c.project;
        const auto diagnosis = catalog.diagnosis("notes", profile, bundle);
        // Stops the test on a missing diagnosis, because the lines below dereference it.
        ASSERT_TRUE(diagnosis) << c.name;
        EXPECT_EQ(diagnosis->classification, c.classification) << c.name;
        EXPECT_EQ(*diagnosis, SharedStageCatalog::knowledgebaseDiagnosis(profile, c.project));
        EXPECT_EQ(catalog.remediations("notes", profile, bundle, SetupSession::empty()), c.remedies)
            << c.name;
    }
    EXPECT_EQ(SharedStageCatalog::knowledgebaseDiagnosis({}, false).detail,
              "A knowledgebase (PKM, personal knowledge manager, or \"second brain\") keeps your "
              "notes as Markdown files that link together.");
    SystemProfile both;
    // Filled by position, so reordering the fields of this struct would silently change which apps
    // the case marks as installed.
    both.markdownEditors = {true, true, false};
    EXPECT_EQ(SharedStageCatalog::knowledgebaseDiagnosis(both, true).headline,
              "You have a Knowledgebase");
}

// ---- bundle-driven domains -----------------------------------------------------------------

TEST(SharedStageCatalog, BundleDrivenDiagnosesAndRemedies) {
    // Each row starts from a default bundle and switches on just the facts it names. The flags
    // don't all point the same way: shellConfigured and projectExists mean the work is done, while
    // agentDocNeeded means it is still to do. An untouched bundle therefore gives a ready
    // "agent-docs" but a fixable "shell-config" and "project". Git is ready with all three of its
    // flags set; without the sign-in it falls back to fixable.
    struct Case {
        const char* name;
        const char* domain;
        // Changes the bundle in place; a row whose function does nothing tests the defaults.
        std::function<void(SetupProbeBundle&)> set;
        std::string headline;
        Classification classification;
        // An expected absent footer is checked as strictly as a text, so a footer added to a state
        // without one fails the test.
        std::optional<std::string> footer;
        Remedies remedies;
    } cases[] = {
        {"shell configured",
         "shell-config",
         [](auto& b) { b.shellConfigured = true; },
         "Your terminal is already set up",
         Classification::ready,
         std::nullopt,
         {}},
        {"shell not configured",
         "shell-config",
         [](auto&) {},
         "Set up your terminal's settings",
         Classification::fixable,
         std::nullopt,
         {R::configureShell()}},
        {"note needed",
         "agent-docs",
         [](auto& b) { b.agentDocNeeded = true; },
         "Tell your AI assistant how your Mac is set up",
         Classification::fixable,
         std::nullopt,
         {R::documentEnvironment()}},
        {"note written",
         "agent-docs",
         [](auto&) {},
         "Your AI assistant already has the guidance",
         Classification::ready,
         std::nullopt,
         {}},
        {"project exists",
         "project",
         [](auto& b) { b.projectExists = true; },
         "Your example project is set up",
         Classification::ready,
         std::nullopt,
         {}},
        {"project missing",
         "project",
         [](auto&) {},
         "Add example projects",
         Classification::fixable,
         "This app never overwrites an existing CLAUDE.md or AGENTS.md.",
         {R::createProject(ProjectTemplate::simple)}},
        {"git complete",
         "git",
         [](auto& b) { b.ghPresent = b.gitIdentitySet = b.ghAuthed = true; },
         "Git and GitHub are set up",
         Classification::ready,
         std::nullopt,
         {}},
        {"git not signed in",
         "git",
         [](auto& b) { b.ghPresent = b.gitIdentitySet = true; },
         "Set up Git with GitHub",
         Classification::fixable,
         "This app never sees your GitHub password: you authorize on GitHub's own website. Your "
         "name and email are saved in ~/.gitconfig, and the GitHub CLI (command line interface) "
         "keeps your sign-in secure.",
         {}},
    };
    for (const auto& c : cases) {
        SetupProbeBundle bundle;
        c.set(bundle);
        const auto diagnosis = catalog.diagnosis(c.domain, {}, bundle);
        ASSERT_TRUE(diagnosis) << c.name;
        EXPECT_EQ(diagnosis->headline, c.headline) << c.name;
        EXPECT_EQ(diagnosis->classification, c.classification) << c.name;
        EXPECT_EQ(diagnosis->footer, c.footer) << c.name;
        // These two flags belong to special states that none of the domains in this table should
        // report.
        EXPECT_FALSE(diagnosis->isNonAdminWarning || diagnosis->isDamagedCommandLineTools);
        // A user who is plainly no developer: only the simple project.
        SetupSession session;
        // Without this guess the "project" row could depend on other signs of a developer; false,
        // with no answer given, limits it to the simple template.
        session.developerGuessAtLaunch = false;
        EXPECT_EQ(catalog.remediations(c.domain, {}, bundle, session), c.remedies) << c.name;
    }
    // With nothing set, these are the detail texts of the states in which the terminal and Git
    // still need setting up.
    SetupProbeBundle bundle;
    EXPECT_EQ(SharedStageCatalog::shellConfigDiagnosis(bundle).detail,
              "Your terminal reads a few hidden settings files each time it opens. This step adds "
              "lines to them so every new terminal window can find the tools you install. It also "
              "creates a private file for API keys (codes that let tools use online services), in "
              "case you add any later. No password needed.");
    EXPECT_EQ(SharedStageCatalog::gitDiagnosis(bundle).detail,
              "Git keeps a save-as-you-go history of versions of your work, and GitHub stores that "
              "history online. Git is already on your Mac. This step associates your name and "
              "email with what you save, then signs you in to GitHub in your browser, so you "
              "won't have to type a password each time you send (\"push\") to GitHub.");
}

// The cases fit one rule: offer all templates if the user says they build software, or if the
// launch guess is true; with no guess, developer tools found on the Mac take its place. A false
// guess therefore outweighs the tooling, as in the third case, but a true answer outweighs a false
// guess. A false answer does not narrow the offer: with a true guess, or with tooling and no
// guess, all three remain.
TEST(SharedStageCatalog, ProjectRemediesFollowTheDeveloperDecision) {
    const Remedies simpleOnly{R::createProject(ProjectTemplate::simple)};
    const Remedies all{R::createProject(ProjectTemplate::simple),
                       R::createProject(ProjectTemplate::coding),
                       R::createProject(ProjectTemplate::complete)};
    struct Case {
        const char* name;
        // Three states matter: true, false and no guess. Treating no guess as false would lose the
        // fallback to the tooling on the Mac.
        std::optional<bool> launchGuess;
        std::optional<bool> buildsSoftware;
        bool developerTooling;
        Remedies remedies;
    } cases[] = {
        {"launch guess true, answer false", true, false, false, all},
        {"launch guess false, answer true", false, true, false, all},
        {"launch guess false, no answer", false, std::nullopt, true, simpleOnly},
        {"no guess, tooling on the Mac", std::nullopt, std::nullopt, true, all},
        {"no guess, bare Mac", std::nullopt, std::nullopt, false, simpleOnly},
        {"no guess, bare Mac, answer true", std::nullopt, true, false, all},
        {"no guess, tooling, answer false", std::nullopt, false, true, all},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        // A Homebrew path is enough to count as developer tooling here; otherwise the profile
        // keeps its defaults and stands for a bare Mac.
        if (c.developerTooling)
            profile.homebrewPrefix = "/opt/homebrew/bin/brew";
        SetupSession session;
        session.developerGuessAtLaunch = c.launchGuess;
        session.buildsSoftware = c.buildsSoftware;
        EXPECT_EQ(catalog.remediations("project", profile, {}, session), c.remedies) << c.name;
    }
    // An existing project wins over the developer decision: even a user who builds software is
    // offered no template.
    SetupProbeBundle exists;
    exists.projectExists = true;
    SetupSession developer;
    developer.buildsSoftware = true;
    EXPECT_TRUE(catalog.remediations("project", {}, exists, developer).empty());
}

// ---- fixed-text domains --------------------------------------------------------------------

TEST(SharedStageCatalog, FixedStagesOfferNoRemediesOfTheirOwn) {
    // These diagnoses stay fixable and their remedy lists stay empty. Of the four, the two
    // connectors carry a footer, because new connectors need the AI app to be reopened.
    struct Case {
        const char* domain;
        std::string headline;
        std::optional<std::string> footer;
    } cases[] = {
        {"languages", "Install programming languages", std::nullopt},
        {"skills", "Add skills to your AI assistant", std::nullopt},
        {"mcp-webfetch", "Web Fetch", "Quit and reopen your AI to start using new connectors."},
        {"mcp-workteams", "Connect your team's tools",
         "Quit and reopen your AI to start using new connectors."},
    };
    // A well-equipped Mac with an administrator makes the check stricter: remedies that belong to
    // other domains, such as the Homebrew app, must not turn up here.
    SystemProfile everything = homebrewAppOffered();
    everything.isAdministrator = true;
    for (const auto& c : cases) {
        const auto diagnosis = catalog.diagnosis(c.domain, everything, {});
        ASSERT_TRUE(diagnosis) << c.domain;
        EXPECT_EQ(diagnosis->headline, c.headline) << c.domain;
        EXPECT_EQ(diagnosis->classification, Classification::fixable) << c.domain;
        EXPECT_EQ(diagnosis->footer, c.footer) << c.domain;
        EXPECT_TRUE(catalog.remediations(c.domain, everything, {}, SetupSession::empty()).empty())
            << c.domain;
    }
    EXPECT_EQ(SharedStageCatalog::connectorDiagnosis("mcp-webfetch"),
              catalog.diagnosis("mcp-webfetch", {}, {}));
    // The function knows connector IDs alone. "git" is refused although the catalogue handles it,
    // and "mcp" shows that a shared prefix is not enough.
    EXPECT_FALSE(SharedStageCatalog::connectorDiagnosis("git"));
    EXPECT_FALSE(SharedStageCatalog::connectorDiagnosis("mcp"));
    // "git" lists its items on its own screen even when nothing is set up.
    EXPECT_TRUE(catalog.remediations("git", {}, {}, SetupSession::empty()).empty());
}

// For these two domains the state changes the classification and the remedies but not the headline
// or detail, so the text has to read well both before and after the step.
TEST(SharedStageCatalog, XcodeLicenseAndHomebrewAppKeepTheirTextsInEveryState) {
    SystemProfile pending;
    pending.xcodeLicenseNeedsAcceptance = true;
    const auto fixable = catalog.diagnosis("xcode-license", pending, {});
    const auto ready = catalog.diagnosis("xcode-license", {}, {});
    // Both results are dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(fixable && ready);
    EXPECT_EQ(fixable->classification, Classification::fixable);
    EXPECT_EQ(ready->classification, Classification::ready);
    EXPECT_EQ(fixable->headline, "Agree to Xcode's license");
    EXPECT_EQ(fixable->headline, ready->headline);
    EXPECT_EQ(fixable->detail, ready->detail);
    EXPECT_EQ(catalog.remediations("xcode-license", pending, {}, SetupSession::empty()),
              Remedies{R::acceptXcodeLicense()});
    EXPECT_TRUE(catalog.remediations("xcode-license", {}, {}, SetupSession::empty()).empty());

    const SystemProfile offered = homebrewAppOffered();
    SystemProfile installed = offered;
    installed.homebrewApp = true;
    SystemProfile oldMacOS = offered;
    // Just below the 26.2 requirement: the high patch number 9 must not make up for the lower
    // minor version, so 26.1.9 counts as too old.
    oldMacOS.macosVersion = {26, 1, 9};
    const auto offer = catalog.diagnosis("homebrew-app", offered, {});
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->headline, "Add RoruVO, Homebrew's own app");
    EXPECT_EQ(offer->classification, Classification::fixable);
    EXPECT_EQ(catalog.remediations("homebrew-app", offered, {}, SetupSession::empty()),
              Remedies{R::installRoruVO()});
    // An installed app and a macOS that is too old end alike: ready, with nothing to offer. Ready
    // here means that no action is open, not that the app is present.
    for (const auto& profile : {installed, oldMacOS}) {
        const auto none = catalog.diagnosis("homebrew-app", profile, {});
        EXPECT_EQ(none->classification, Classification::ready);
        EXPECT_EQ(none->detail, offer->detail);
        EXPECT_TRUE(
            catalog.remediations("homebrew-app", profile, {}, SetupSession::empty()).empty());
    }
}

// Unlike the Homebrew app, a missing Pellum stays fixable on a macOS that is too old, and only the
// remedy disappears. Classification and offer are therefore separate columns in this table.
TEST(SharedStageCatalog, PellumIsOfferedFromItsMinimumMacOS) {
    // Read from the app's own description, so the cases move with the minimum when it changes
    // instead of repeating the number.
    const int minimum = DownloadableApp::pellum().minimumMacOSMajor;
    struct Case {
        const char* name;
        bool installed;
        OperatingSystemVersion version;
        Classification classification;
        // Says whether a download is expected, which takes both a missing app and a major version
        // at or above the minimum. The case one major below, with 9 for both minor and patch,
        // shows that the major version decides.
        bool offered;
    } cases[] = {
        {"missing, minimum major", false, {minimum, 0, 0}, Classification::fixable, true},
        {"missing, newer", false, {minimum + 11, 0, 0}, Classification::fixable, true},
        {"missing, older major with a high minor",
         false,
         {minimum - 1, 9, 9},
         Classification::fixable,
         false},
        {"installed", true, {minimum, 0, 0}, Classification::ready, false},
    };
    for (const auto& c : cases) {
        SystemProfile profile;
        profile.markdownEditors.pellum = c.installed;
        profile.macosVersion = c.version;
        EXPECT_EQ(catalog.diagnosis("pellum", profile, {})->classification, c.classification)
            << c.name;
        // The expected remedy carries the same app description that supplied the minimum version,
        // so the download must refer to that app and not just be of the right kind.
        const Remedies expected =
            c.offered ? Remedies{R::downloadApp(DownloadableApp::pellum())} : Remedies{};
        EXPECT_EQ(catalog.remediations("pellum", profile, {}, SetupSession::empty()), expected)
            << c.name;
    }
    SystemProfile installed;
    // Pellum is recorded among the Markdown editors of the profile, not with the AI tooling where
    // the other code editors are.
    installed.markdownEditors.pellum = true;
    EXPECT_EQ(SharedStageCatalog::pellumDiagnosis(installed).detail, "You already have Pellum.");
    EXPECT_EQ(SharedStageCatalog::pellumDiagnosis({}).headline, "Install Pellum, a project editor");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
