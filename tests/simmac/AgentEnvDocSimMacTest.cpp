// The agents' note's facts, read by the live services inside simulated Macs, and the note
// written there; the bash start-up files of a bash account.

#include "SimMac.h"

#include "configuration/AgentEnvDoc.h"
#include "model/LoginShell.h"
#include "services/AppServices.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

AgentEnvDoc liveDoc() {
    const auto& services = AppServices::live();
    return AgentEnvDoc{services.fs, services.accountRecord, false};
}

QRVN_SIMMAC_SCENARIO(AgentNoteOnDeveloperMac, "developer-mac");
TEST(AgentNoteOnDeveloperMac, DetectsTheToolsAsTheMacIsSetUp) {
    const auto environment = liveDoc().detectEnvironment();
    // Homebrew with uv, gh and Node (Homebrew's, not mise's), the Command Line Tools, a Git
    // identity in ~/.gitconfig, gh's hosts file naming GitHub, Claude and Codex.
    EXPECT_EQ(environment, (AgentEnvDoc::Environment{.homebrew = true,
                                                     .uv = true,
                                                     .claudeInstalled = true,
                                                     .codexInstalled = true,
                                                     .toolchain = true,
                                                     .gitIdentity = true,
                                                     .ghInstalled = true,
                                                     .ghSignedIn = true}));
    EXPECT_FALSE(liveDoc().accountShellIsBash()) << "the account logs in to zsh";
}

TEST(AgentNoteOnDeveloperMac, WritesOneSharedNoteThatClaudeImports) {
    const auto home = test::homeFolder();
    const auto result = liveDoc().writeGuidance(false);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"Added the guidance for Claude and ChatGPT Codex "
                                       "(~/.codex/AGENTS.md, which ~/.claude/CLAUDE.md reads)."});
    EXPECT_EQ(test::readTextFile(home / ".claude/CLAUDE.md"), "@~/.codex/AGENTS.md\n");
    const auto note = test::readTextFile(home / ".codex/AGENTS.md");
    EXPECT_NE(note.find("\n- Homebrew is the base package manager (`brew`).\n- Python: uv owns "
                        "Python."),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("\nGit has the person's name and email."), std::string::npos) << note;
    EXPECT_EQ(liveDoc().writeGuidance(true).messages, std::vector<std::string>{});
}

QRVN_SIMMAC_SCENARIO(AgentNoteOnBashAccount, "bash-shell");
TEST(AgentNoteOnBashAccount, FindsTheBashLoginShellAndNoTools) {
    EXPECT_TRUE(liveDoc().accountShellIsBash());
    EXPECT_EQ(liveDoc().detectEnvironment(), AgentEnvDoc::Environment{});
}

TEST(AgentNoteOnBashAccount, BashStartUpFilesHoldTheSettingsAndSilenceTheWarning) {
    EXPECT_EQ(LoginShell::readBashFiles(*AppServices::live().fs),
              (LoginShell::BashFiles{true, true, "~/.bash_profile"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
