// The decisions of the stage pickers: typed package, skills, MCP connectors, Git with GitHub.
#include "flow/StagePickers.h"

#include "configuration/AgentSkillCatalog.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace StagePickers;
using Form = UserPackageInput::InputForm;

// ---- the typed package ----------------------------------------------------------------------

TEST(UserPackagePickerTest, RejectionShowsOnlyForNonBlankRefusedText) {
    struct Case {
        std::string text;
        bool shown;
    };
    // Blank text is not an installable name either, but the user has not typed anything to reject,
    // so no message appears. An option such as "-rf" and two names after "brew install" are real
    // input that is refused.
    for (const Case& c : std::vector<Case>{{"", false},
                                           {"   \t\n", false},
                                           {"ripgrep", false},
                                           {"-rf", true},
                                           {"brew install a b", true}}) {
        // The raw text is passed beside the verdict, because the message depends on whether
        // anything was typed as well as on the refusal.
        EXPECT_EQ(showsUserPackageRejection(UserPackageInput::validate(c.text), c.text), c.shown)
            << c.text;
    }
}

// The install carries a typed remediation holding a validated name and its form, not a command
// line made from the user's text.
TEST(UserPackagePickerTest, AcceptedNameBecomesOneTypedFormulaInItsForm) {
    EXPECT_EQ(userPackageInstall(UserPackageInput::validate("ripgrep")),
              (PendingInstall{"user-package",
                              "Install ripgrep",
                              {SetupRemediation::installUserFormula("ripgrep", Form::bare)},
                              false,
                              {}}));
    // The prefix is taken off the name and remembered in the form: "brew install wget" gives the
    // title "Install wget" and the formula "wget" with withBrewPrefix.
    const auto prefixed = userPackageInstall(UserPackageInput::validate("brew install wget"));
    // An ASSERT, because the optional is dereferenced below.
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->title, "Install wget");
    EXPECT_EQ(prefixed->remediations,
              std::vector{SetupRemediation::installUserFormula("wget", Form::withBrewPrefix)});
    // Blank text gives no install, although the rejection message stays hidden for it.
    EXPECT_FALSE(userPackageInstall(UserPackageInput::validate("   ")));
    // Text with a shell separator is refused as a whole. It is not cut down to the "wget" at its
    // start.
    EXPECT_FALSE(userPackageInstall(UserPackageInput::validate("wget; rm -rf ~")));
}

// ---- skills ---------------------------------------------------------------------------------

TEST(SkillsPickerDecisionTest, DeveloperGuessThenToolingOrdWithBuildsSoftware) {
    struct Case {
        std::optional<bool> guess;
        std::optional<bool> builds;
        bool tooling;
        bool developer;
    };
    // The launch guess decides when there is one, and tooling stands in when there is none. Saying
    // yes to building software then wins over both: guess false with builds true gives true.
    // Saying no takes nothing away: no guess, builds false and tooling true still gives true.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, false, false},
                                           {std::nullopt, std::nullopt, true, true},
                                           {false, std::nullopt, true, false},
                                           {true, std::nullopt, false, true},
                                           {false, true, false, true},
                                           {std::nullopt, false, true, true}}) {
        SetupSession session;
        session.developerGuessAtLaunch = c.guess;
        session.buildsSoftware = c.builds;
        EXPECT_EQ(isDeveloper(session, c.tooling), c.developer);
    }
}

TEST(SkillsPickerDecisionTest, NonDeveloperSeesNoDeveloperOnlySkillBuilderSeesEvery) {
    const auto fs = std::make_shared<test::InMemoryFileSystem>();
    // An empty session without tooling is the plainest non-developer, as the first row of the
    // table above shows.
    const auto plain = skillsState(SetupSession{}, false, fs);
    for (const auto& skill : plain.skills)
        EXPECT_FALSE(skill.developerOnly) << skill.slug;
    SetupSession builder;
    builder.buildsSoftware = true;
    // availableAgentSkills(true) is the unfiltered list, so equality means that a builder loses
    // nothing and sees the same order.
    EXPECT_EQ(skillsState(builder, false, fs).skills, availableAgentSkills(true));
    // Shows that the filter removed something. Without this, the loop above would also pass if no
    // skill were marked developerOnly.
    EXPECT_LT(plain.skills.size(), availableAgentSkills(true).size());
}

TEST(SkillsPickerDecisionTest, RowsFollowWhichAgentsHaveTheSkill) {
    const auto fs = std::make_shared<test::InMemoryFileSystem>();
    // Three situations from three folders: humanizer is in both agents, grilling in one of them,
    // and wait-what in neither.
    fs->addDirectory("/Users/tester/.claude/skills/humanizer");
    fs->addDirectory("/Users/tester/.codex/skills/humanizer");
    fs->addDirectory("/Users/tester/.claude/skills/grilling");
    const auto state = skillsState(SetupSession{}, false, fs);
    // The agents are found through their folders in the fake file system. Both must be there, or
    // "installed everywhere" would mean something else below.
    ASSERT_EQ(state.agents.size(), 2u);
    // All three are selected, so any that drop out later do so because of what is installed and
    // not because they were unticked.
    const std::set<std::string> selected{"humanizer", "grilling", "wait-what"};

    // Looks the skill up by slug and fails the test when it is not offered, so a renamed skill is
    // reported by name instead of giving a puzzling row mismatch.
    const auto row = [&](const std::string& slug, const std::set<std::string>& thisRun = {}) {
        for (const auto& skill : state.skills)
            if (skill.slug == slug)
                return skillRow(state, skill, selected, thisRun);
        ADD_FAILURE() << slug;
        return SkillRow{};
    };
    // Being selected does not matter once every agent has the skill: the row can no longer be
    // ticked.
    EXPECT_EQ(row("humanizer").state, RowState::unavailable);
    EXPECT_EQ(row("humanizer").detail, "Already installed");
    // One agent still lacks it, so the row stays open and its detail says which one will get it.
    EXPECT_EQ(row("grilling").state, RowState::checked);
    EXPECT_EQ(row("grilling").detail, "Claude already has this. Adds it for ChatGPT Codex.");
    // With nothing installed the row shows the skill's own badge. This relies on wait-what being
    // third in the list, as do the indexes further down.
    EXPECT_EQ(row("wait-what").detail, state.skills[2].badge);
    // The state was read before the install, so a skill added in this run has to be passed in
    // separately to close its row.
    EXPECT_EQ(row("wait-what", {"wait-what"}).state, RowState::unavailable);

    std::vector<std::string> slugs;
    // Of the three selected, humanizer drops out because both agents have it and wait-what because
    // this run added it, which leaves grilling.
    for (const auto& skill : skillsToInstall(state, selected, {"wait-what"}))
        slugs.push_back(skill.slug);
    EXPECT_EQ(slugs, std::vector<std::string>{"grilling"});
    // With nothing added in this run, two skills remain and give one remediation each, in the
    // order of the state's list. The true lets the queue go on to the second skill when the first
    // one fails.
    EXPECT_EQ(skillsInstall(skillsToInstall(state, selected, {})),
              (PendingInstall{"skills",
                              "Add skills to your AI assistant",
                              {SetupRemediation::installSkill(state.skills[1]),
                               SetupRemediation::installSkill(state.skills[2])},
                              true,
                              {}}));
}

TEST(SkillsPickerDecisionTest, WithoutAgentsNothingIsInstalledEverywhereAndPreselectedAreSeeded) {
    const auto fs = std::make_shared<test::InMemoryFileSystem>();
    auto state = skillsState(SetupSession{}, false, fs);
    EXPECT_TRUE(state.agents.empty());
    // "Every agent has it" would hold for each skill when there are no agents. The set must be
    // empty here, or all the rows would read as already installed.
    EXPECT_TRUE(state.installedEverywhere.empty());
    ASSERT_FALSE(state.skills.empty());
    // Set by hand on this copy, so the test does not depend on which catalogue entries are
    // preselected.
    state.skills[0].preselected = true;
    // Seeding works without any agent; the row then explains what has to be installed first.
    EXPECT_EQ(seededSkills(state), std::set<std::string>{state.skills[0].slug});
    EXPECT_EQ(skillRow(state, state.skills[0], {state.skills[0].slug}, {}).detail,
              "Needs Claude, ChatGPT, or Codex. Install one of them first.");
    // With agents that all have it, a preselected skill is not ticked in advance.
    state.agents = SkillFolderInstaller::agents();
    // The state is edited directly instead of building folders, because seeding reads just this
    // set to leave out what is already there.
    state.installedEverywhere = {state.skills[0].slug};
    EXPECT_TRUE(seededSkills(state).empty());
}

// ---- MCP connectors -------------------------------------------------------------------------

std::vector<std::string> slugsOf(const std::vector<MCPServer>& servers) {
    // Compares servers by slug, so a failing test prints short names and not whole records.
    std::vector<std::string> slugs;
    for (const auto& server : servers)
        slugs.push_back(server.slug);
    return slugs;
}

// Fills the fields these tests do not look at with neutral values; the slug and the connection are
// what the decisions turn on.
MCPServer server(std::string slug, MCPServer::Connection connection) {
    return MCPServer{slug, "Name of " + slug, "", "", std::nullopt, false, std::move(connection)};
}

TEST(MCPPickerDecisionTest, StageServersComeFromTheOneCatalogueInItsOrder) {
    // One list is checked against both the servers and the slugs, so the two views of the
    // catalogue cannot drift apart in content or order.
    const std::vector<std::string> order{"notion", "slack", "parallel-search", "exa"};
    EXPECT_EQ(slugsOf(MCPServer::catalogue()), order);
    EXPECT_EQ(MCPServer::catalogueSlugs(), order);
    EXPECT_EQ(slugsOf(mcpStageServers("mcp-workteams")),
              (std::vector<std::string>{"notion", "slack"}));
    EXPECT_EQ(slugsOf(mcpStageServers("mcp-webfetch")),
              (std::vector<std::string>{"parallel-search", "exa"}));
    // A stage without connectors gives an empty list and not an error.
    EXPECT_TRUE(mcpStageServers("git").empty());
    // Every server a stage lists is one the catalogue describes.
    for (const char* stage : {"mcp-workteams", "mcp-webfetch"})
        EXPECT_EQ(mcpStageServers(stage).size(), MCPServer::bundleSlugs(stage).size()) << stage;
}

TEST(MCPPickerDecisionTest, KeyRequiredWithoutKeyGoesToNoticeOthersInstall) {
    using C = MCPServer::Connection;
    // One server for each kind of connection, listed in an order that differs from the
    // alphabetical one.
    const std::vector servers{server("needs", C::keyRequired("https://keys.example.com/signup/")),
                              server("signin", C::oauth()),
                              server("optional", C::keylessOptionalKey(true, std::nullopt))};
    struct Case {
        std::set<std::string> selected;
        std::map<std::string, std::string> keys;
        std::vector<SetupRemediation> install;
        std::vector<std::string> keyless;
    };
    // A key of blanks counts as no key, and " sk-1 " is trimmed to "sk-1". A key typed for a
    // sign-in server is passed on unchanged. The selection is a sorted set with "optional" before
    // "signin", yet the install lists signin first, because the order comes from the servers.
    const std::vector<Case> cases{
        {{"needs", "signin"},
         {},
         {SetupRemediation::addMCPServer(servers[1], std::nullopt)},
         {"needs"}},
        {{"needs"}, {{"needs", "  \t\n "}}, {}, {"needs"}},
        {{"needs"},
         {{"needs", " sk-1 "}},
         {SetupRemediation::addMCPServer(servers[0], "sk-1")},
         {}},
        {{"optional", "signin"},
         {{"optional", "k"}, {"signin", "ignored"}},
         {SetupRemediation::addMCPServer(servers[1], "ignored"),
          SetupRemediation::addMCPServer(servers[2], "k")},
         {}},
        // A configured server never enters the install.
        {{"configured"}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto selection = mcpSelection(servers, c.selected, {"configured"}, c.keys);
        EXPECT_EQ(selection.install, c.install);
        // A server held back for want of a key is kept for the notice, so the user's choice does
        // not vanish without a word.
        EXPECT_EQ(slugsOf(selection.keyless), c.keyless);
    }
}

TEST(MCPPickerDecisionTest, NoticeNamesHostAndPathOfTheSignupPage) {
    using C = MCPServer::Connection;
    auto named = server("exa", C::keyRequired("https://dashboard.exa.ai/api-keys/"));
    named.displayName = "Exa";
    EXPECT_EQ(mcpNotices({named}),
              std::vector<std::string>{"Exa wasn't added because it needs an API key. Get a free "
                                       "key at dashboard.exa.ai/api-keys, then open this app "
                                       "again to add it."});
    // A plain http page is not accepted as a sign-up link, so the notice ends after the reason and
    // names no page.
    auto plain = server("x", C::keyRequired("http://insecure.example.com"));
    plain.displayName = "X";
    EXPECT_EQ(mcpNotices({plain}),
              std::vector<std::string>{"X wasn't added because it needs an API key."});

    // The first list becomes the remediations and the second the notices. The same server stands
    // in both here merely to fill each list.
    const MCPSelection selection{{SetupRemediation::addMCPServer(named, "k")}, {named}};
    const auto install = mcpInstall("mcp-webfetch", selection);
    EXPECT_EQ(install.id, "mcp-webfetch");
    EXPECT_EQ(install.title, "Add connectors");
    // Connectors do not depend on each other, so one that fails must not hold up the rest.
    EXPECT_TRUE(install.continuesPastFailure);
    EXPECT_EQ(install.notices, mcpNotices({named}));
}

TEST(MCPPickerDecisionTest, KeyFieldsAndSignupLinksByConnection) {
    using C = MCPServer::Connection;
    struct Case {
        C connection;
        KeyField field;
        std::optional<std::string> signup;
    };
    // The key field and the link are decided separately. A server that takes no key can still have
    // a sign-up page, and refusing a bad address leaves its required field in place. An address
    // fails for its scheme, a missing host or a space in it.
    const std::vector<Case> cases{
        {C::oauth(), KeyField::none, std::nullopt},
        {C::keylessOptionalKey(false, "https://a.example"), KeyField::none, "https://a.example"},
        {C::keylessOptionalKey(true, std::nullopt), KeyField::optional, std::nullopt},
        {C::keyRequired("https://k.example/x"), KeyField::required, "https://k.example/x"},
        // Only a secure web address with a host is ever opened.
        {C::keyRequired("http://k.example"), KeyField::required, std::nullopt},
        {C::keyRequired("javascript:alert(1)"), KeyField::required, std::nullopt},
        {C::keyRequired("https:///path"), KeyField::required, std::nullopt},
        {C::keyRequired("https://k.example/a b"), KeyField::required, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto s = server("s", c.connection);
        EXPECT_EQ(mcpKeyField(s), c.field);
        EXPECT_EQ(mcpKeySignupURL(s), c.signup);
    }
}

TEST(MCPPickerDecisionTest, ConfiguredWhenEverySettingsFileNamesTheServer) {
    const auto fs = std::make_shared<test::InMemoryFileSystem>();
    const auto servers = mcpStageServers("mcp-workteams");
    // With no settings file at all, nothing counts as configured, although "every file names it"
    // would hold for an empty list.
    EXPECT_TRUE(mcpConfiguredSlugs(servers, fs).empty());
    // The one file present names notion and not slack, so a single server of the stage's two is
    // found.
    fs->addFile("/Users/tester/.claude.json", R"({"mcpServers":{"notion":{"url":"x"}}})");
    EXPECT_EQ(mcpConfiguredSlugs(servers, fs), std::set<std::string>{"notion"});
}

// ---- Git with GitHub ------------------------------------------------------------------------

SetupProbeBundle gitProbes(bool identity, bool gh, bool authed) {
    // Sets the three probes that the Git decisions below vary and leaves the others at their
    // defaults.
    SetupProbeBundle probes;
    probes.gitIdentitySet = identity;
    probes.ghPresent = gh;
    probes.ghAuthed = authed;
    return probes;
}

TEST(GitPanelDecisionTest, QueueInOrderOfWhatIsMissing) {
    using R = SetupRemediation;
    struct Case {
        SetupProbeBundle probes;
        std::string name, email;
        std::vector<R> queue;
    };
    // The order is fixed: the gh tool, then the identity, then signing in. Empty fields add no
    // identity step, but a typed name and address do so even when an identity is already set, as
    // in the fourth case. An account that is already signed in is not asked again, even when gh
    // has to be installed.
    const std::vector<Case> cases{
        {gitProbes(false, false, false),
         "Ada",
         "ada@example.com",
         {R::installGh(), R::configureGit("Ada", "ada@example.com"), R::githubAuth()}},
        {gitProbes(true, true, true), "", "", {}},
        {gitProbes(true, true, false), "", "", {R::githubAuth()}},
        {gitProbes(true, false, true),
         "Ada",
         "a@b",
         {R::installGh(), R::configureGit("Ada", "a@b")}},
        // A refused text never reaches Git.
        {gitProbes(true, true, true), "-c core.x=y", "a@b", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gitSetupQueue(c.probes, c.name, c.email), c.queue) << c.name;
    // An empty queue still gives a complete install with its id and title, so a caller has to look
    // at the remediations to see whether there is work.
    EXPECT_EQ(gitInstall({}), (PendingInstall{"git", "Set up Git with GitHub", {}, false, {}}));
}

TEST(GitPanelDecisionTest, FieldsTrimmedRefusedAndEnablingTheButton) {
    // Spaces and tabs go from both ends, while the space inside the name stays.
    EXPECT_EQ(gitTrimmed(" \tAda Lovelace\t "), "Ada Lovelace");
    EXPECT_EQ(gitTrimmed("Ada\n"), "Ada\n"); // line ends are not trimmed

    struct Case {
        std::string name, email;
        bool identitySet;
        bool enabled;
        bool refused;
    };
    // Empty fields disable the button without a complaint, and when an identity is already set
    // they do not even disable it. Line breaks, a NUL and a leading hyphen are refused, while a
    // hyphen further in is fine. The NUL case gives its length, 5, because a plain literal would
    // end at the NUL and leave the acceptable "a@b".
    const std::vector<Case> cases{
        {"Ada", "ada@example.com", false, true, false},
        {"", "ada@example.com", false, false, false},
        {gitTrimmed("   "), "ada@example.com", false, false, false},
        {"", "", true, true, false},
        {"Ada\nEvil", "ada@example.com", false, false, true},
        {"Ada", std::string("a@b\0c", 5), false, false, true},
        {"Ada", "a@b\r", false, false, true},
        {"--global", "ada@example.com", false, false, true},
        {"Ada", "-x@example.com", false, false, true},
        {"Ada-Lovelace", "ada-l@example.com", false, true, false},
    };
    for (const auto& c : cases) {
        // gh is missing and signed out in every case, so there is work to do each time and the
        // fields alone decide whether the button is enabled.
        EXPECT_EQ(gitSetupEnabled(gitProbes(c.identitySet, false, false), c.name, c.email),
                  c.enabled)
            << c.name;
        // Checked apart from the button, since a disabled button and an error message are
        // different things: an empty name gives the first without the second.
        EXPECT_EQ(gitFieldsProblem(c.name, c.email).has_value(), c.refused) << c.name;
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
