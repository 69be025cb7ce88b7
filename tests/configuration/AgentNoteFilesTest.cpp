/*
 * Runs writeGuidance on real files in a temporary home and checks its messages together with what
 * is left on disk. Each test lays down signs of the assistants and any notes the user has, writes,
 * and then compares contents, backups, inodes or modes. The expected section is rendered by
 * AgentEnvDoc from the state of the moment, so section() must be called after the last change that
 * detection can see. Between them the tests hold that the user's text survives, that a first
 * backup stays and that a current note is left alone.
 */
#include "configuration/AgentEnvDoc.h"

#include "fakes/TemporaryHome.h"
#include "services/LiveFileSystem.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace stdfs = std::filesystem;
using Result = AgentEnvDoc::GuidanceResult;

const std::string kClaude = ".claude/CLAUDE.md";
const std::string kAgents = ".codex/AGENTS.md";
const std::string kClaudeLabel = "Claude (~/.claude/CLAUDE.md)";
const std::string kCodexLabel = "ChatGPT Codex (~/.codex/AGENTS.md)";
const std::string kCombinedLabel =
    "Claude and ChatGPT Codex (~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)";

// A changed inode reveals that a new file took the note's place, even when the text is the same.
struct FileIdentity {
    ino_t inode = 0;
    unsigned mode = 0;
};

std::optional<FileIdentity> identity(const stdfs::path& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still exists for these tests, and a link
    // gives its own inode.
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The mask drops the file type and keeps the permission bits, so a private file compares equal
    // to 0600.
    return FileIdentity{st.st_ino, static_cast<unsigned>(st.st_mode & 07777)};
}

class AgentNoteFiles : public ::testing::Test {
protected:
    test::TemporaryHome home;
    std::shared_ptr<LiveFileSystem> fs = std::make_shared<LiveFileSystem>();

    AgentEnvDoc doc() const { return AgentEnvDoc{fs, nullptr, false}; }
    // The section that a write renders on this Mac now.
    std::string section() const { return doc().renderSection(doc().detectEnvironment()); }
    Result write(bool quiet = false) const { return doc().writeGuidance(quiet); }
    // This sign leaves ~/.claude itself uncreated, so the write has to make the folder.
    void claudePresent() const { home.write(".claude.json", "{}\n"); }
    void codexPresent() const { stdfs::create_directories(home.path() / ".codex"); }
    bool exists(const std::string& relative) const {
        return identity(home.path() / relative).has_value();
    }
};

TEST_F(AgentNoteFiles, NoAssistantSkipsTheNote) {
    EXPECT_EQ(write(), (Result{{"No AI assistant (Claude or ChatGPT Codex) found, so the guidance "
                                "note was skipped."},
                               true}));
    // Quiet mode drops the message, but the run still succeeds.
    EXPECT_EQ(write(true), (Result{{}, true}));
    EXPECT_FALSE(exists(".claude"));
}

TEST_F(AgentNoteFiles, ClaudeOnlyCreatesItsNoteWithoutBackup) {
    claudePresent();
    EXPECT_EQ(write(), (Result{{"Added the guidance for " + kClaudeLabel + "."}, true}));
    // section() already ends in a line feed and a new note gets one more, so the file ends with an
    // empty line.
    EXPECT_EQ(home.contents(kClaude), section() + "\n");
    EXPECT_FALSE(exists(kClaude + ".bak"));
    EXPECT_FALSE(exists(kAgents));
}

TEST_F(AgentNoteFiles, ASecondRunWritesNothingEvenOnAnotherDay) {
    claudePresent();
    write();
    const auto before = identity(home.path() / kClaude);
    const auto text = home.contents(kClaude);
    AgentEnvDoc nextDay = doc();
    // Two days ahead gives another date in any time zone. The date in the section's opening line
    // must not make the section count as outdated.
    nextDay.now = [] { return std::chrono::system_clock::now() + std::chrono::hours(48); };
    EXPECT_EQ(nextDay.writeGuidance(false),
              (Result{{kClaudeLabel + " already has the guidance. Nothing to do."}, true}));
    EXPECT_EQ(nextDay.writeGuidance(true), (Result{{}, true}));
    // Equal text alone would not rule out a new file with the same content; the inode does.
    EXPECT_EQ(identity(home.path() / kClaude)->inode, before->inode);
    EXPECT_EQ(home.contents(kClaude), text);
    EXPECT_FALSE(exists(kClaude + ".bak"));
}

TEST_F(AgentNoteFiles, QuietModeAddsNoSection) {
    claudePresent();
    home.write(kClaude, "# My rules\n");
    const auto before = identity(home.path() / kClaude);
    // Quiet mode updates a section that is already there, as a later test shows, but must not add
    // one.
    EXPECT_EQ(write(true), (Result{{}, true}));
    EXPECT_EQ(home.contents(kClaude), "# My rules\n");
    EXPECT_EQ(identity(home.path() / kClaude)->inode, before->inode);
    EXPECT_FALSE(exists(kClaude + ".bak"));
}

TEST_F(AgentNoteFiles, BothAgentsShareCodexNoteThroughTheImportLine) {
    claudePresent();
    codexPresent();
    EXPECT_EQ(write(), (Result{{"Added the guidance for " + kCombinedLabel + "."}, true}));
    // Claude had no note, so one is created with just the import line. The section is stored once,
    // in the Codex note, and one message covers both.
    EXPECT_EQ(home.contents(kClaude), "@~/.codex/AGENTS.md\n");
    EXPECT_EQ(home.contents(kAgents), section() + "\n");
}

TEST_F(AgentNoteFiles, BothAgentsWithoutTheImportGetTheSectionEach) {
    claudePresent();
    codexPresent();
    // Since the user already has a Claude note, no import line is put into it and each note gets
    // its own section.
    home.write(kClaude, "# Mine");
    EXPECT_EQ(write(), (Result{{"Added the guidance for " + kClaudeLabel + ".",
                                "Added the guidance for " + kCodexLabel + "."},
                               true}));
    // Without a final line feed: one is added, then an empty line.
    EXPECT_EQ(home.contents(kClaude), "# Mine\n\n" + section() + "\n");
    EXPECT_EQ(home.contents(kClaude + ".bak"), "# Mine");
    EXPECT_EQ(home.contents(kAgents), section() + "\n");
}

TEST_F(AgentNoteFiles, OutdatedSectionIsReplacedAndTheUserTextKept) {
    claudePresent();
    home.write(kClaude, "# Before\n\n");
    // This write makes the backup, which holds "# Before" and an empty line. The second write must
    // not replace it.
    write();
    home.write(kClaude, "# Before\n\n" + section() + "\n# After\r\nmine\n");
    const std::string firstBackup = *home.contents(kClaude + ".bak");
    home.write(".cargo/bin/cargo", ""); // Rust was installed since
    const std::string updated = section();
    // If both sections were equal, the update below would have nothing to do, so the new Rust line
    // is confirmed first.
    ASSERT_NE(updated.find("- Rust: rustup"), std::string::npos);
    EXPECT_EQ(write(true), (Result{{"Updated the guidance for " + kClaudeLabel + "."}, true}));
    EXPECT_EQ(home.contents(kClaude), "# Before\n\n" + updated + "\n# After\r\nmine\n");
    EXPECT_EQ(home.contents(kClaude + ".bak"), firstBackup); // the first backup stays
}

TEST_F(AgentNoteFiles, OlderFormSectionIsReplacedUpToItsPathLine) {
    claudePresent();
    // This form has no end line, so the line about PATH marks where it stops. What follows, from
    // the empty line on, belongs to the user.
    const std::string older = "<!-- 2024-05-01 Quorvane \u2014 development environment -->\n"
                              "## Development environment (Quorvane)\n"
                              "\n"
                              "This Mac's developer toolchain was configured by Quorvane.\n"
                              "- Homebrew is the base package manager (`brew`).\n"
                              "\n"
                              "PATH and tool activation live in `~/.zprofile`.\n";
    const std::string mine = "\nMy own paragraph.\n  indented\n";
    home.write(kClaude, "intro\n" + older + mine);
    EXPECT_EQ(write(), (Result{{"Updated the guidance for " + kClaudeLabel + "."}, true}));
    std::string expectedSection = section();
    expectedSection.pop_back(); // the section replaces lines; the file's own line feed stays
    EXPECT_EQ(home.contents(kClaude), "intro\n" + expectedSection + "\n" + mine);
    EXPECT_EQ(home.contents(kClaude + ".bak"), "intro\n" + older + mine);
    EXPECT_EQ(write().messages,
              std::vector<std::string>{kClaudeLabel + " already has the guidance. Nothing to do."});
}

TEST_F(AgentNoteFiles, SectionWithCarriageReturnsIsRewrittenOnce) {
    claudePresent();
    std::string crlf;
    for (char c : section())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    home.write(kClaude, crlf);
    EXPECT_EQ(write().messages,
              std::vector<std::string>{"Updated the guidance for " + kClaudeLabel + "."});
    // Replacing a section adds nothing around it, so the extra line feed of a new note is absent
    // here.
    EXPECT_EQ(home.contents(kClaude), section());
    EXPECT_EQ(write().messages,
              std::vector<std::string>{kClaudeLabel + " already has the guidance. Nothing to do."});
}

TEST_F(AgentNoteFiles, PrivateNoteAndItsBackupStayPrivate) {
    claudePresent();
    home.write(kClaude, "secret rules\n", 0600);
    write();
    EXPECT_EQ(identity(home.path() / kClaude)->mode, 0600u);
    // The backup holds the user's earlier text, so a wider mode would open to others what the note
    // keeps private.
    EXPECT_EQ(identity(home.path() / (kClaude + ".bak"))->mode, 0600u);
    EXPECT_EQ(home.contents(kClaude + ".bak"), "secret rules\n");
}

TEST_F(AgentNoteFiles, LinkedNoteIsEditedAtItsTarget) {
    codexPresent();
    home.write("dotfiles/AGENTS.md", "# shared\n");
    stdfs::create_symlink(home.path() / "dotfiles/AGENTS.md", home.path() / kAgents);
    EXPECT_EQ(write().messages,
              std::vector<std::string>{"Added the guidance for " + kCodexLabel + "."});
    // A plain file in place of the link would cut the note off from the dotfiles folder. The
    // backup lands beside the target, too.
    EXPECT_TRUE(stdfs::is_symlink(home.path() / kAgents));
    EXPECT_EQ(home.contents("dotfiles/AGENTS.md"), "# shared\n\n" + section() + "\n");
    EXPECT_EQ(home.contents("dotfiles/AGENTS.md.bak"), "# shared\n");
}

TEST_F(AgentNoteFiles, DanglingLinkIsReportedAndLeftAlone) {
    claudePresent();
    codexPresent();
    stdfs::create_directories(home.path() / ".claude");
    stdfs::create_symlink(home.path() / "gone/CLAUDE.md", home.path() / kClaude);
    const auto result = write();
    // One failed note makes the whole result a failure, though the Codex note is still written.
    EXPECT_FALSE(result.succeeded);
    ASSERT_EQ(result.messages.size(), 2u);
    // rfind from position 0 tests for a prefix, because the reason after the colon is not fixed.
    EXPECT_EQ(result.messages[0].rfind("Couldn't write " + kClaudeLabel + ": ", 0), 0u)
        << result.messages[0];
    EXPECT_EQ(result.messages[1], "Added the guidance for " + kCodexLabel + ".");
    EXPECT_TRUE(stdfs::is_symlink(home.path() / kClaude));
    // The missing target folder must not be created to make the link work.
    EXPECT_FALSE(exists("gone"));
}

TEST_F(AgentNoteFiles, UnreadableNoteIsReportedAndTheOtherStillWritten) {
    claudePresent();
    codexPresent();
    // The byte 0xff never occurs in UTF-8, so this note cannot be read as text.
    home.write(kClaude, "rules\n\xff\n");
    // The failure is reported in quiet mode as well. The first pass also adds the Codex section,
    // so later messages can differ between passes and just the first is compared.
    for (bool quiet : {false, true}) {
        const auto result = write(quiet);
        EXPECT_FALSE(result.succeeded);
        ASSERT_FALSE(result.messages.empty());
        EXPECT_EQ(result.messages[0], "Couldn't read CLAUDE.md, so the guidance for " +
                                          kClaudeLabel +
                                          " wasn't added. Nothing was changed or backed up.");
    }
    EXPECT_EQ(home.contents(kClaude), "rules\n\xff\n");
    EXPECT_FALSE(exists(kClaude + ".bak"));
    EXPECT_EQ(home.contents(kAgents), section() + "\n");
}

TEST_F(AgentNoteFiles, FailedWriteIsReported) {
    home.write(".codex", "not a folder\n"); // Codex counts as present; its note cannot be made
    const auto result = write();
    EXPECT_FALSE(result.succeeded);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].rfind("Couldn't write " + kCodexLabel + ": ", 0), 0u)
        << result.messages[0];
    // A reason must follow the colon, so the message has to be longer than its prefix.
    EXPECT_GT(result.messages[0].size(), ("Couldn't write " + kCodexLabel + ": ").size());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
