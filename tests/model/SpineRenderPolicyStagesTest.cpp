// The render policy's stage rules: the configured special kind, the counts of category stages,
// the options ticked in advance, installed skills, and the split of catalogue rows.

#include "configuration/AgentSkillCatalog.h"
#include "configuration/SkillFolderInstaller.h"
#include "fakes/InMemoryFileSystem.h"
#include "model/SetupRemediation.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineRenderPolicy.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;
using Kind = SpineRenderPolicy::SpecialStageKind;
using CaskChoice = SpineRenderPolicy::CaskChoice;
using Counts = SpineRenderPolicy::StageCounts;

// The server names bound what an MCP stage can count: countsOf passes all four, and a stage counts
// just those of its own that are in the list. Adding or removing a name can therefore shift the
// MCP totals expected below.
const std::vector<std::string> kServers{"notion", "slack", "parallel-search", "exa"};

// Builds a picker row whose label equals its remedy id. The label is copied first because the next
// line moves the id out of the parameter. Leaving out the slug gives a row that
// partitionCaskChoices drops, while counting and preselection match rows by remedy id and don't
// need one.
CaskChoice row(std::string remediationID, std::optional<std::string> slug = std::nullopt) {
    CaskChoice choice;
    choice.label = remediationID;
    choice.remediationID = std::move(remediationID);
    choice.catalogueSlug = std::move(slug);
    return choice;
}

// After the move the parameter no longer holds the text, so the display name and the source both
// read the slug back from the struct. Using the parameter there would give them a moved-from
// string.
AgentSkill skill(std::string slug, bool preselected) {
    AgentSkill s;
    s.slug = std::move(slug);
    s.displayName = s.slug;
    s.source = AgentSkill::Source::bundle(s.slug);
    s.preselected = preselected;
    return s;
}

// Shortens the calls for kinds that don't depend on skills: the skill list and the set of skills
// installed in this run are both passed empty. The file system is null unless a test supplies one,
// so by default nothing can be detected as already set up.
std::optional<Counts> countsOf(const std::string& domainID, const std::optional<Kind>& kind,
                               const std::vector<SetupRemediation>& remediations = {},
                               const std::shared_ptr<FileSystemOperating>& fs = nullptr) {
    return SpineRenderPolicy::specialStageCounts(domainID, kind, remediations, kServers, {}, {},
                                                 fs);
}

// A remedy that repairs the search path switches the special stage off for that domain, even
// though a kind is configured and the install remedy is still offered beside it. The result is
// then the same as for a domain with nothing configured.
TEST(SpineRenderPolicyStages, ASearchPathRepairTakesPrecedenceOverTheConfiguredKind) {
    SpineRenderPolicy policy;
    policy.specialStages.emplace("editor", SharedStageCatalog::editorStageKind());
    EXPECT_EQ(policy.specialStageKind("editor", {SetupRemediation::installZed()}),
              SharedStageCatalog::editorStageKind());
    EXPECT_EQ(
        policy.specialStageKind("editor", {SetupRemediation::installZed(),
                                           SetupRemediation::repairPath("/opt/homebrew/bin")}),
        std::nullopt);
    EXPECT_EQ(policy.specialStageKind("git", {}), std::nullopt) << "nothing configured";
}

// Checks the pair of total rows and rows still installable. An empty optional means the stage has
// no such counts at all, which differs from Counts{0, 0}, a category stage with no rows.
TEST(SpineRenderPolicyStages, CountsByKind) {
    const auto zed = SetupRemediation::installZed();
    const auto cursor = SetupRemediation::installCursor();
    // The third row names a remedy that no case offers. It still counts towards the total, so with
    // the Zed and Cursor remedies offered the picker gives 3 rows and 2 installable, and with no
    // remedies 3 and 0.
    const auto picker = Kind::caskMultiselect(
        "Apps", "apps", {row(zed.id()), row(cursor.id()), row("download:gone")}, false);
    struct Case {
        const char* name;
        std::string domain;
        // The kind wins over the domain name: "agent-docs" yields {1, 1} just while no kind is
        // set, and gives no counts once a grouped install is configured for it.
        std::optional<Kind> kind;
        // For projects the remedies themselves are the rows. Two project templates with an
        // unrelated Zed remedy between them count as 2, so remedies of another sort are filtered
        // out.
        std::vector<SetupRemediation> remediations;
        std::optional<Counts> expected;
    } cases[] = {
        {"the agents' note without a kind", "agent-docs", std::nullopt, {}, Counts{1, 1}},
        {"the Homebrew app without a kind", "homebrew-app", std::nullopt, {}, Counts{1, 1}},
        {"a plain stage", "git", std::nullopt, {zed}, std::nullopt},
        {"the agents' note with a kind follows the kind",
         "agent-docs",
         Kind::groupedInstall("Install", "docs", "docs"),
         {},
         std::nullopt},
        {"a typed package",
         "user-package",
         Kind::userPackageInstall("Install", "", "", "pkg"),
         {},
         std::nullopt},
        {"the chosen apps", "chosen", Kind::chosenAppsSummary(), {}, std::nullopt},
        {"a picker counts the rows still offered", "apps", picker, {zed, cursor}, Counts{3, 2}},
        {"a picker without remedies has nothing installable", "apps", picker, {}, Counts{3, 0}},
        {"a picker whose rows came back empty",
         "apps",
         Kind::caskMultiselect("Apps", "apps", {}, false),
         {zed},
         Counts{0, 0}},
        {"languages without a file system",
         "languages",
         Kind::languagesMultiselect(),
         {},
         Counts{5, 5}},
        {"projects",
         "project",
         Kind::projectActions(),
         {SetupRemediation::createProject(ProjectTemplate::simple), zed,
          SetupRemediation::createProject(ProjectTemplate::python)},
         Counts{2, 2}},
        {"Git", "git", Kind::gitActions(), {}, Counts{1, 1}},
        {"an MCP picker without a file system",
         "mcp-workteams",
         Kind::mcpMultiselect(),
         {},
         Counts{2, 2}},
        {"an MCP picker on another stage", "other", Kind::mcpMultiselect(), {}, Counts{0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countsOf(c.domain, c.kind, c.remediations), c.expected) << c.name;
}

// The total stays at five languages whatever is on disk, and only the second number falls. A
// language leaves the installable count when it is found in the particular place checked for it,
// not when just any copy of it exists.
TEST(SpineRenderPolicyStages, OnlyLanguagesSetUpTheApplicationsWayAreNotInstallable) {
    // Lays down one marker for each of the five languages: four directories and, for Rust, an
    // executable. Dropping one of them would raise the installable count expected below from 0.
    const auto setUp = [] {
        auto fs = std::make_shared<InMemoryFileSystem>();
        fs->addDirectory("/Users/tester/.local/share/uv/python/cpython-3.13");
        fs->addDirectory("/Users/tester/.local/share/mise/installs/node/22");
        fs->addDirectory("/Library/Java/JavaVirtualMachines/temurin-21.jdk");
        fs->addDirectory("/Users/tester/.local/share/mise/installs/ruby/3.3");
        fs->addExecutable("/Users/tester/.cargo/bin/rustc");
        return fs;
    };
    // The parentheses around Counts are needed because the preprocessor doesn't treat braces as
    // grouping, so the comma inside would otherwise split the macro's arguments.
    EXPECT_EQ(countsOf("languages", Kind::languagesMultiselect(), {}, setUp()), (Counts{5, 0}));

    // pyenv's Python, Homebrew's Node and nothing for Ruby and Rust all count as installable.
    auto mixed = std::make_shared<InMemoryFileSystem>();
    mixed->addDirectory("/Users/tester/.pyenv/versions/3.12.1");
    mixed->addExecutable("/opt/homebrew/bin/node");
    mixed->addDirectory("/Library/Java/JavaVirtualMachines/temurin-21.jdk");
    // Java is the one language here found in its expected place, so 5 rows less 1 leaves 4
    // installable.
    EXPECT_EQ(countsOf("languages", Kind::languagesMultiselect(), {}, mixed), (Counts{5, 4}));
}

// The same inputs go to each kind, so the kind alone decides whether the remedies or the skills
// are consulted. Kinds without preselection, and a missing kind, return an empty list even for a
// developer.
TEST(SpineRenderPolicyStages, PreselectedIdsByKind) {
    const auto zed = SetupRemediation::installZed();
    auto always = row(zed.id());
    always.tick = CaskChoice::Tick::always;
    auto forDevelopers = row(SetupRemediation::installCursor().id());
    forDevelopers.tick = CaskChoice::Tick::developers;
    // The final false leaves the decision to each row's tick. With true, every offered row would
    // be preselected and the developer flag would make no difference.
    const auto picker = Kind::caskMultiselect("Apps", "apps", {always, forDevelopers}, false);
    const std::vector<SetupRemediation> offered{zed, SetupRemediation::installCursor()};
    const std::vector<AgentSkill> skills{skill("writing", true), skill("review", false),
                                         skill("slides", true)};
    const auto installed = [](const std::string& slug) { return slug == "slides"; };

    using P = SpineRenderPolicy;
    EXPECT_EQ(P::preselectedStageItemIDs(picker, offered, skills, installed, false),
              std::vector<std::string>{zed.id()});
    EXPECT_EQ(P::preselectedStageItemIDs(picker, offered, skills, installed, true),
              (std::vector<std::string>{zed.id(), SetupRemediation::installCursor().id()}));
    // Of the three skills, "review" isn't marked for preselection and "slides" is marked but
    // reported as installed, which leaves "writing". The returned id carries a "skill:" prefix,
    // unlike the bare slug passed to the installed check.
    EXPECT_EQ(
        P::preselectedStageItemIDs(Kind::skillsMultiselect(), offered, skills, installed, false),
        std::vector<std::string>{"skill:writing"});
    EXPECT_EQ(
        P::preselectedStageItemIDs(Kind::languagesMultiselect(), offered, skills, installed, true),
        std::vector<std::string>{});
    EXPECT_EQ(P::preselectedStageItemIDs(std::nullopt, offered, skills, installed, true),
              std::vector<std::string>{});
}

// A skill counts as installed when each assistant present has it, or when this run installed it.
// The second condition is enough by itself, so it holds with no assistant present and with no
// installer.
TEST(SpineRenderPolicyStages, ASkillIsInstalledInEveryAgentOrInThisRun) {
    const std::string home = "/Users/tester";
    struct Case {
        const char* name;
        // A bare ".codex" entry makes Codex present without the skill, which is what turns the
        // Claude-only case into not installed.
        std::vector<std::string> folders; // made under the home folder
        bool withInstaller;
        bool installedThisRun;
        bool expected;
    } cases[] = {
        {"in Claude's and Codex's skills folders",
         {".claude/skills/humanizer", ".codex/skills/humanizer"},
         true,
         false,
         true},
        {"in Claude's only, Codex present",
         {".claude/skills/humanizer", ".codex"},
         true,
         false,
         false},
        {"in Claude's only, but installed in this run",
         {".claude/skills/humanizer", ".codex"},
         true,
         true,
         true},
        {"Zed's folder alone is no assistant", {".agents/skills/humanizer"}, true, false, false},
        {"no assistant, installed in this run", {".agents/skills/humanizer"}, true, true, true},
        {"without a file system only this run counts", {}, false, true, true},
        {"without a file system, not installed in this run", {}, false, false, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own file system, since folders left from an earlier case would make
        // an assistant appear present in a later one.
        auto fs = std::make_shared<InMemoryFileSystem>(home);
        for (const auto& folder : c.folders)
            fs->addDirectory(home + "/" + folder);
        const SkillFolderInstaller installer{fs};
        const std::set<std::string> thisRun =
            c.installedThisRun ? std::set<std::string>{"humanizer"} : std::set<std::string>{};
        // A null installer stands for having no file system to look at, so the answer then rests
        // on this run's set alone.
        EXPECT_EQ(SpineRenderPolicy::skillInstalled(
                      "humanizer", c.withInstaller ? &installer : nullptr, thisRun),
                  c.expected)
            << c.name;
    }
}

// Skills and servers already in place stay in the total and leave just the installable number.
// Claude's folder is the only assistant folder here, so having "writing" there is enough.
TEST(SpineRenderPolicyStages, SkillAndServerPickersCountWhatIsThereAlready) {
    auto fs = std::make_shared<InMemoryFileSystem>();
    fs->addDirectory("/Users/tester/.claude/skills/writing");
    fs->addFile("/Users/tester/.claude.json",
                R"({"mcpServers":{"exa":{"type":"http","url":"https://mcp.example/exa"}}})");
    const std::vector<AgentSkill> skills{skill("writing", false), skill("review", false),
                                         skill("slides", false)};
    const std::set<std::string> thisRun{"slides"};
    using P = SpineRenderPolicy;
    // "writing" is found on disk and "slides" was installed in this run, so of 3 skills only
    // "review" remains. Without the file system in the next check "writing" can't be found, which
    // makes it 2.
    EXPECT_EQ(P::specialStageCounts("skills", Kind::skillsMultiselect(), {}, kServers, skills,
                                    thisRun, fs),
              (Counts{3, 1}));
    EXPECT_EQ(P::specialStageCounts("skills", Kind::skillsMultiselect(), {}, kServers, skills,
                                    thisRun, nullptr),
              (Counts{3, 2}));
    // The configuration file registers "exa", one of this stage's two servers, so one remains. The
    // other stage below doesn't include "exa" and keeps both of its servers installable.
    EXPECT_EQ(
        P::specialStageCounts("mcp-webfetch", Kind::mcpMultiselect(), {}, kServers, {}, {}, fs),
        (Counts{2, 1}));
    EXPECT_EQ(
        P::specialStageCounts("mcp-workteams", Kind::mcpMultiselect(), {}, kServers, {}, {}, fs),
        (Counts{2, 2}));
    EXPECT_EQ(
        P::specialStageCounts("mcp-webfetch", Kind::mcpMultiselect(), {}, {"exa"}, {}, {}, fs),
        (Counts{1, 0}))
        << "only the servers of the list given";
}

// The first list holds slugs of rows whose remedy isn't offered, taken as installed, and the
// second those still offered. "download:c" is offered and "download:e" isn't, yet neither appears
// because they have no slug.
TEST(SpineRenderPolicyStages, PartitionKeepsRowOrderAndLeavesOutRowsWithoutSlugs) {
    const std::vector<CaskChoice> rows{row("download:a", "a"), row("download:b", "b"),
                                       row("download:c"), row("download:d", "d"),
                                       row("download:e")};
    EXPECT_EQ(partitionCaskChoices(rows, {"download:b", "download:c", "download:d"}),
              (CaskChoicePartition{{"a"}, {"b", "d"}}));
    EXPECT_EQ(partitionCaskChoices(rows, {}), (CaskChoicePartition{{"a", "b", "d"}, {}}))
        << "nothing offered: everything is installed already";
    // Offered ids never add entries by themselves: the rows drive the split, so no rows means two
    // empty lists.
    EXPECT_EQ(partitionCaskChoices({}, {"download:a"}), CaskChoicePartition{});
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
