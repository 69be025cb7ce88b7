#include "configuration/AgentEnvDoc.h"

#include "fakes/InMemoryFileSystem.h"
#include "services/LiveFileSystem.h"
#include "support/TemporaryFiles.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qrvn {
namespace {

using test::InMemoryFileSystem;
using Document = AgentEnvDoc::PlannedDocument;

constexpr const char* kClaudeNote = "/Users/tester/.claude/CLAUDE.md";
constexpr const char* kAgentsNote = "/Users/tester/.codex/AGENTS.md";
const std::string kSection = "<!-- 2025-01-01 Quorvane \u2014 development environment -->\n"
                             "Use Homebrew.\n<!-- end of the Quorvane section -->\n";

const Document kClaude{kClaudeNote, "Claude (~/.claude/CLAUDE.md)"};
const Document kCodex{kAgentsNote, "ChatGPT Codex (~/.codex/AGENTS.md)"};
const Document kCombined{
    kAgentsNote, "Claude and ChatGPT Codex (~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)"};

class AgentEnvDocTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryFileSystem> fs = std::make_shared<InMemoryFileSystem>();
    AgentEnvDoc doc() const { return AgentEnvDoc{fs, nullptr, false}; }
    std::vector<Document> planned(bool claude, bool codex) const {
        return doc().plannedDocuments({claude, codex});
    }
};

TEST_F(AgentEnvDocTest, PlansTheNoteOfEachAgentPresent) {
    EXPECT_EQ(planned(false, false), std::vector<Document>{});
    EXPECT_EQ(planned(true, false), std::vector<Document>{kClaude});
    EXPECT_EQ(planned(false, true), std::vector<Document>{kCodex});
    EXPECT_EQ(planned(true, true), (std::vector<Document>{kClaude, kCodex}));
}

TEST_F(AgentEnvDocTest, PlansTheSharedNoteWhenClaudeImportsIt) {
    struct Case {
        const char* name;
        std::string claudeNote;
        bool imports;
    } cases[] = {
        {"import line by ~", "@~/.codex/AGENTS.md\n", true},
        {"import line by absolute path", "# mine\n@/Users/tester/.codex/AGENTS.md\n", true},
        {"import inside a sentence", "Read @~/.codex/AGENTS.md first.\n", true},
        {"indented, without a final line feed", "\t @~/.codex/AGENTS.md", true},
        {"another file imported", "@~/.codex/AGENTS.md.bak\n@~/notes.md\n", false},
        {"mention without @", "see ~/.codex/AGENTS.md\n", false},
        {"someone else's home", "@/Users/other/.codex/AGENTS.md\n", false},
        {"not UTF-8", "@~/.codex/AGENTS.md\n\xff\n", false},
    };
    for (const auto& c : cases) {
        fs->addFile(kClaudeNote, c.claudeNote);
        EXPECT_EQ(doc().claudeImportsAgents(), c.imports) << c.name;
        if (!c.imports)
            continue;
        for (bool claude : {false, true}) {
            for (bool codex : {false, true})
                EXPECT_EQ(planned(claude, codex), std::vector<Document>{kCombined}) << c.name;
        }
    }
    fs->removeItem(kClaudeNote);
    EXPECT_FALSE(doc().claudeImportsAgents());
}

TEST_F(AgentEnvDocTest, ClaudeNoteLinkedToTheAgentsNoteIsOneDocument) {
    fs->addFile(kAgentsNote, "mine\n");
    fs->addSymbolicLink(kClaudeNote, "../.codex/AGENTS.md");
    EXPECT_EQ(planned(true, false), std::vector<Document>{kCombined});
}

TEST_F(AgentEnvDocTest, PlannedNotesAreTheLinksTargets) {
    fs->addDirectory("/Users/tester/dotfiles/claude");
    fs->addSymbolicLink("/Users/tester/.claude", "/Users/tester/dotfiles/claude");
    EXPECT_EQ(planned(true, true),
              (std::vector<Document>{{"/Users/tester/dotfiles/claude/CLAUDE.md", kClaude.label},
                                     kCodex}));
}

TEST_F(AgentEnvDocTest, DetectsTheAssistantsFromTheFileSystem) {
    EXPECT_EQ(doc().detectEnvironment(), (AgentEnvDoc::Environment{false, false}));
    fs->addDirectory("/Users/tester/.codex");
    EXPECT_EQ(doc().detectEnvironment(), (AgentEnvDoc::Environment{false, true}));
    fs->addExecutable("/Users/tester/.local/bin/claude");
    EXPECT_EQ(doc().detectEnvironment(), (AgentEnvDoc::Environment{true, true}));
}

TEST_F(AgentEnvDocTest, NeedsGuidanceWhenAPlannedNoteLacksTheSection) {
    struct Case {
        const char* name;
        bool claude;
        bool codex;
        std::optional<std::string> claudeNote;
        std::optional<std::string> agentsNote;
        bool expected;
    } cases[] = {
        {"no assistant", false, false, std::nullopt, std::nullopt, false},
        {"Claude, no note yet", true, false, std::nullopt, std::nullopt, true},
        {"Claude, note without section", true, false, "# My rules\n", std::nullopt, true},
        {"Claude, note with section", true, false, "# My rules\n\n" + kSection, std::nullopt,
         false},
        {"Claude, title with a hyphen", true, false,
         "<!-- Quorvane - development environment -->\n", std::nullopt, true},
        {"Claude, section in a note that is not UTF-8", true, false, kSection + "\xff\n",
         std::nullopt, true},
        {"both, Codex's note lacks it", true, true, kSection, "", true},
        {"both, Claude's note lacks it", true, true, "x\n", kSection, true},
        {"both have it", true, true, kSection, kSection, false},
        {"Codex only; Claude's note is not read", false, true, std::nullopt, kSection, false},
        {"shared note holds it", true, true, "@~/.codex/AGENTS.md\n", kSection, false},
        {"shared note lacks it", true, true, "@~/.codex/AGENTS.md\n", "mine\n", true},
    };
    for (const auto& c : cases) {
        fs = std::make_shared<InMemoryFileSystem>();
        if (c.claude)
            fs->addDirectory("/Users/tester/.claude");
        if (c.codex)
            fs->addExecutable("/opt/homebrew/bin/codex");
        if (c.claudeNote)
            fs->addFile(kClaudeNote, *c.claudeNote);
        if (c.agentsNote)
            fs->addFile(kAgentsNote, *c.agentsNote);
        EXPECT_EQ(doc().needsGuidance(), c.expected) << c.name;
    }
}

// The live file system resolves the links of the notes' paths as the plan needs them.
TEST(AgentNoteLinks, LiveFileSystemResolvesLinksAsFarAsItemsExist) {
    namespace stdfs = std::filesystem;
    const auto base = stdfs::canonical(makeTemporaryFolder("qrvn-notelinks-"));
    stdfs::create_directories(base / "dotfiles/claude");
    stdfs::create_directories(base / "home/.codex");
    std::ofstream(base / "home/.codex/AGENTS.md") << "notes\n";
    stdfs::create_directory_symlink(base / "dotfiles/claude", base / "home/.claude");
    stdfs::create_symlink(".codex/AGENTS.md", base / "home/.claude-link.md");
    stdfs::create_symlink(base / "nowhere/CLAUDE.md", base / "home/dangling.md");

    const LiveFileSystem fs;
    const auto resolve = [&](const std::string& relative) {
        return fs.resolvingSymlinksInPath((base / relative).string());
    };
    EXPECT_EQ(resolve("home/.claude/CLAUDE.md"), (base / "dotfiles/claude/CLAUDE.md").string());
    EXPECT_EQ(resolve("home/.claude-link.md"), (base / "home/.codex/AGENTS.md").string());
    EXPECT_EQ(resolve("home/.codex/AGENTS.md"), (base / "home/.codex/AGENTS.md").string());
    EXPECT_EQ(resolve("home/dangling.md"), (base / "home/dangling.md").string());
    EXPECT_EQ(resolve("home/missing/CLAUDE.md"), (base / "home/missing/CLAUDE.md").string());
    stdfs::remove_all(base);
}

} // namespace
} // namespace qrvn
