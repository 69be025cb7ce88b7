/*
 * Runs SkillFolderInstaller over a throwaway home folder and compares what it reports with what is
 * then on disk. A test first creates the marks by which an assistant is detected, usually lays out
 * a skill with writeSkillSource, and only then calls install, since detection reads the home as it
 * stands. The returned messages, success flag and agent list are checked apart from the folder
 * listings, so neither can hide an error in the other. The installer takes its file system from
 * outside, which lets one test make a single write fail.
 */
#include "configuration/SkillFolderInstaller.h"

#include "services/LiveFileSystem.h"
#include "support/PlatformError.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/TemporaryHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace fs = std::filesystem;
using test::FaultInjectingFileSystem;
using test::TemporaryHome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lists one level only, with hidden names, as a set so that the order the disk gives does not
// matter. The error code overload keeps a folder that does not exist from throwing: it gives an
// empty set, the same as an empty folder.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Keeps the installer's order, so comparing with a row's expected list checks the order of the
// agents too.
std::vector<std::string> labelsOf(const std::vector<SkillFolderInstaller::Agent>& agents) {
    std::vector<std::string> labels;
    for (const auto& agent : agents)
        labels.push_back(agent.label);
    return labels;
}

// A skill's files outside the home's agent folders: a nested folder, a hidden file, a link to
// a file outside the skill that must never be copied, and a named pipe.
fs::path writeSkillSource(const TemporaryHome& home) {
    home.write("source/writer/SKILL.md", "# Writer\n");
    home.write("source/writer/.hidden", "dot\n");
    home.write("source/writer/references/style.md", "style\n");
    home.write("outside/secret.txt", "private\n");
    fs::create_symlink(home.path() / "outside/secret.txt",
                       home.path() / "source/writer/linked-secret.txt");
    // A relative link that stays inside the skill. Together with the link above, it shows that
    // links are left out because they are links, not because of where they lead.
    fs::create_symlink("SKILL.md", home.path() / "source/writer/inside-link.md");
    // A pipe is never opened: a reader would wait on it for ever.
    EXPECT_EQ(::mkfifo((home.path() / "source/writer/pipe").c_str(), 0600), 0);
    return home.path() / "source/writer";
}

// One arrangement of a home and the labels it must give, in order. The arrange step runs on a
// fresh home, so a row cannot inherit another row's folders.
struct AgentsCase {
    const char* name;
    std::function<void(const TemporaryHome&)> arrange;
    std::vector<std::string> expected;
};

// The .agents folder counts for Zed only once another assistant is found: .claude.json with
// .agents gives Claude and Zed, while .agents alone gives an empty list.
TEST(SkillFolderInstaller, AvailableAgentsFollowDetectionThenFolders) {
    const std::vector<AgentsCase> cases{
        {"Claude with the Codex and Zed folders present",
         [](const TemporaryHome& home) {
             home.write(".claude.json", "{}");
             fs::create_directories(home.path() / ".codex");
             fs::create_directories(home.path() / ".agents");
         },
         {"Claude", "ChatGPT Codex", "Zed"}},
        {"no assistant detected: a Zed folder alone does not count",
         [](const TemporaryHome& home) { fs::create_directories(home.path() / ".agents"); },
         {}},
        {"Codex only",
         [](const TemporaryHome& home) { fs::create_directories(home.path() / ".codex"); },
         {"ChatGPT Codex"}},
        {"Claude through its app alone",
         [](const TemporaryHome& home) {
             fs::create_directories(home.path() / "Applications/Claude.app");
         },
         {"Claude"}},
        {"Claude and a Zed folder, no Codex",
         [](const TemporaryHome& home) {
             home.write(".claude.json", "{}");
             fs::create_directories(home.path() / ".agents");
         },
         {"Claude", "Zed"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryHome home;
        row.arrange(home);
        SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
        EXPECT_EQ(labelsOf(installer.availableAgents()), row.expected);
    }
}

TEST(SkillFolderInstaller, WithoutAnyAssistantNothingIsWritten) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    // This folder gives the installer a place it could write to, so the test shows that it is
    // detection, not a lack of folders, that stops the copy.
    fs::create_directories(home.path() / ".agents");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
    const auto result = installer.install(source, "writer", "Writer");
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"No AI assistant is installed yet, so "
                                       "there's nowhere to add the Writer skill."});
    EXPECT_FALSE(result.succeeded);
    EXPECT_THAT(result.installedAgents, IsEmpty());
    EXPECT_THAT(namesIn(home.path() / ".agents"), IsEmpty());
}

TEST(SkillFolderInstaller, AMissingSourceIsReportedBeforeAnythingIsWritten) {
    TemporaryHome home;
    home.write(".claude.json", "{}");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
    // Claude is present, so the only thing that can stop this install is the source. With no
    // display name given, the message falls back to the folder name, "writer".
    const auto result = installer.install(home.path() / "no-such-skill", "writer");
    EXPECT_EQ(result, (SkillFolderInstaller::Result{
                          {"Couldn't find the files for the writer skill."}, false, {}}));
    // The source is checked before any agent folder is made, so a failed install does not leave an
    // empty .claude behind.
    EXPECT_FALSE(fs::exists(home.path() / ".claude"));
}

TEST(SkillFolderInstaller, InstallsWhereMissingAndLeavesAnExistingSkillAsItIs) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    home.write(".claude.json", "{}");
    // Writing this file also creates .codex, which is what makes Codex count as present. Its text
    // differs from the source's, so an overwrite would show.
    home.write(".codex/skills/writer/SKILL.md", "the user's own version\n");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};

    // The folder name and the display name differ on purpose: the "Installed" line uses "writer",
    // while the "already had" line uses "Writing Helper".
    const auto result = installer.install(source, "writer", "Writing Helper");

    EXPECT_THAT(result.messages,
                ElementsAre("Installed writer for Claude.",
                            "ChatGPT Codex already had the Writing Helper skill, so it was left "
                            "as it is."));
    EXPECT_TRUE(result.succeeded);
    // Only agents that received a copy in this call are listed; Codex is absent although it has
    // the skill.
    EXPECT_THAT(result.installedAgents, ElementsAre("Claude"));
    EXPECT_EQ(home.contents(".codex/skills/writer/SKILL.md"), "the user's own version\n");
    EXPECT_EQ(namesIn(home.path() / ".codex/skills/writer"), std::set<std::string>{"SKILL.md"});
    // The first list holds the agents that have the skill, the second those that lack it. A copy
    // the user made counts like an installed one.
    EXPECT_EQ(installer.agentsWithSkill("writer"),
              (SkillFolderInstaller::Presence{{"Claude", "ChatGPT Codex"}, {}}));
}

TEST(SkillFolderInstaller, ASkillEveryAgentHasGivesOneLine) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    // An empty folder with the skill's name is enough to count as having it; the contents are not
    // compared. The three agents share one message, and the result is a success although nothing
    // was installed.
    fs::create_directories(home.path() / ".claude/skills/writer");
    fs::create_directories(home.path() / ".codex/skills/writer");
    fs::create_directories(home.path() / ".agents/skills/writer");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
    const auto result = installer.install(source, "writer", "Writer");
    EXPECT_EQ(result, (SkillFolderInstaller::Result{
                          {"Claude, ChatGPT Codex, Zed already had the Writer skill, so it was "
                           "left as it is."},
                          true,
                          {}}));
}

TEST(SkillFolderInstaller, ClaudeFoundThroughItsAppGetsItsFoldersCreated) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    // No .claude folder exists here, so install has to create both it and the skills folder inside
    // it.
    fs::create_directories(home.path() / "Applications/Claude.app");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};

    const auto result = installer.install(source, "writer");

    EXPECT_EQ(result,
              (SkillFolderInstaller::Result{{"Installed writer for Claude."}, true, {"Claude"}}));
    const auto skill = home.path() / ".claude/skills/writer";
    // Links are never followed nor copied, inside or outside the tree.
    EXPECT_EQ(namesIn(skill), (std::set<std::string>{".hidden", "SKILL.md", "references"}));
    EXPECT_EQ(home.contents(".claude/skills/writer/references/style.md"), "style\n");
    EXPECT_EQ(home.contents(".claude/skills/writer/.hidden"), "dot\n");
    // A partial folder that was not renamed or removed would appear as a second name here.
    EXPECT_EQ(namesIn(home.path() / ".claude/skills"), std::set<std::string>{"writer"});
}

TEST(SkillFolderInstaller, AFailureMidwayLeavesNoSkillFolderForThatAgent) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    home.write(".claude.json", "{}");
    fs::create_directories(home.path() / ".codex");
    // The prefix stops at the skills folder, so it also matches a copy being built under a
    // temporary name beside the final one.
    const auto codexSkills = (home.path() / ".codex/skills").string();
    auto faulty = std::make_shared<FaultInjectingFileSystem>(
        std::make_shared<LiveFileSystem>(),
        [&](std::string_view operation, const std::string& path) {
            // The second file of Codex's copy cannot be written.
            if (operation == "writeData" && path.starts_with(codexSkills) &&
                path.ends_with("/references/style.md"))
                throw PlatformError::fromErrno(ENOSPC, path);
        });
    SkillFolderInstaller installer{faulty};

    const auto result = installer.install(source, "writer", "Writer");

    EXPECT_EQ(result.messages,
              std::vector<std::string>{
                  "Couldn't install writer: There isn\u2019t enough space to write the file "
                  "\u201cstyle.md\u201d."});
    // One failing agent makes the whole result a failure but does not undo the others: Claude's
    // finished copy stays and is still listed, though the messages hold only the failure.
    EXPECT_FALSE(result.succeeded);
    EXPECT_THAT(result.installedAgents, ElementsAre("Claude"));
    EXPECT_TRUE(fs::exists(home.path() / ".claude/skills/writer/references/style.md"));
    EXPECT_THAT(namesIn(home.path() / ".codex/skills"), IsEmpty()); // no partial folder either
    EXPECT_EQ(installer.agentsWithSkill("writer"),
              (SkillFolderInstaller::Presence{{"Claude"}, {"ChatGPT Codex"}}));
}

TEST(SkillFolderInstaller, APartialFolderLeftByAnInterruptedCopyIsRemoved) {
    TemporaryHome home;
    const auto source = writeSkillSource(home);
    home.write(".claude.json", "{}");
    // Leftovers are matched by the skill's own name: installing "writer" removes
    // .writer.partial-0badf00d, whatever its suffix, and keeps .other.partial-0badf00d, which may
    // belong to another skill's copy.
    home.write(".claude/skills/.writer.partial-0badf00d/SKILL.md", "half");
    home.write(".claude/skills/.other.partial-0badf00d/SKILL.md", "another skill's");
    SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
    EXPECT_TRUE(installer.install(source, "writer").succeeded);
    EXPECT_EQ(namesIn(home.path() / ".claude/skills"),
              (std::set<std::string>{".other.partial-0badf00d", "writer"}));
}

TEST(SkillFolderInstaller, ASlugThatLeavesTheSkillsFolderIsRefused) {
    // The last slug needs its explicit length of 3, because a plain literal would end at the zero
    // byte and test only "a". "x..y" is refused although it has no separator.
    const std::vector<std::string> slugs{
        "", ".", "..", "../escape", "a/b", "x..y", std::string("a\0b", 3)};
    for (const auto& slug : slugs) {
        SCOPED_TRACE(slug);
        TemporaryHome home;
        const auto source = writeSkillSource(home);
        home.write(".claude.json", "{}");
        // Made beforehand so that a slug such as "" or ".." would resolve to a folder that exists,
        // and so that the listings below have something to read.
        fs::create_directories(home.path() / ".claude/skills");
        SkillFolderInstaller installer{std::make_shared<LiveFileSystem>()};
        const auto result = installer.install(source, slug, "Writer");
        EXPECT_EQ(
            result,
            (SkillFolderInstaller::Result{
                {"Couldn't install the Writer skill: its folder name isn't allowed."}, false, {}}));
        EXPECT_THAT(namesIn(home.path() / ".claude/skills"), IsEmpty());
        // "../escape" would land in .claude/escape, beside the skills folder and not in it, so
        // this level is listed as well.
        EXPECT_EQ(namesIn(home.path() / ".claude"), std::set<std::string>{"skills"});
        // Such a slug names no skill, even where its path would exist.
        EXPECT_EQ(installer.agentsWithSkill(slug),
                  (SkillFolderInstaller::Presence{{}, {"Claude"}}));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
