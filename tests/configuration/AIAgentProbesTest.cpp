/*
 * Checks the probes that tell from files and folders alone whether Claude and Codex are on a Mac.
 * Each test fills an in-memory file system with the paths that matter, runs probes on it and
 * compares the answers, so the assistants need not be installed. The table covers the combined
 * verdict, and the later tests pin down single look-ups. Where no home is passed in, the fake's
 * home is /Users/tester.
 */
#include "configuration/AIAgentProbes.h"

#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;

TEST(AIAgentProbes, DetectsEachAssistantByItsFirstSign) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        // The first flag is Claude and the second Codex, so {true, false} means Claude alone.
        AIAssistants expected;
    } cases[] = {
        {"nothing", {}, {}, {false, false}},
        {"claude in Homebrew", {"/opt/homebrew/bin/claude"}, {}, {true, false}},
        {"claude in the Intel Homebrew", {"/usr/local/bin/claude"}, {}, {true, false}},
        {"claude only in ~/.local/bin", {"/Users/tester/.local/bin/claude"}, {}, {true, false}},
        {"~/.claude left behind", {}, {"/Users/tester/.claude"}, {true, false}},
        {"~/.claude.json", {"/Users/tester/.claude.json"}, {}, {true, false}},
        {"Claude.app", {}, {"/Applications/Claude.app"}, {true, false}},
        {"Claude.app in ~/Applications",
         {},
         {"/Users/tester/Applications/Claude.app"},
         {true, false}},
        {"codex in Homebrew", {"/usr/local/bin/codex"}, {}, {false, true}},
        {"~/.codex left behind", {}, {"/Users/tester/.codex"}, {false, true}},
        {"ChatGPT.app in ~/Applications",
         {},
         {"/Users/tester/Applications/ChatGPT.app"},
         {false, true}},
        {"Codex.app", {}, {"/Applications/Codex.app"}, {false, true}},
        {"both", {"/opt/homebrew/bin/codex"}, {"/Applications/Claude.app"}, {true, true}},
        {"claude elsewhere is not looked for", {"/Users/tester/bin/claude"}, {}, {false, false}},
        {"other apps",
         {},
         {"/Applications/Claude Helper.app", "/Applications/ChatGPT Atlas.app"},
         {false, false}},
    };
    for (const auto& c : cases) {
        // A new file system for each row keeps one row's signs from counting in the next.
        InMemoryFileSystem fs;
        for (const auto& f : c.files)
            fs.addExecutable(f);
        for (const auto& d : c.folders)
            fs.addDirectory(d);
        EXPECT_EQ(detectAIAssistants(fs), c.expected) << c.name;
    }
}

TEST(AIAgentProbes, ClaudeExecutableIsLookedForInThreePlaces) {
    for (const char* location :
         {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", "/Users/tester/.local/bin/claude"}) {
        InMemoryFileSystem fs;
        fs.addExecutable(location);
        EXPECT_TRUE(claudeExecutableFound(fs)) << location;
    }
    InMemoryFileSystem fs;
    // This path lies inside ~/.claude, yet the executable probe must not accept it, although the
    // folder itself is a sign for detectAIAssistants.
    fs.addExecutable("/Users/tester/.claude/local/claude");
    EXPECT_FALSE(claudeExecutableFound(fs));
}

TEST(AIAgentProbes, ApplicationLookUpUsesTheGivenHome) {
    InMemoryFileSystem fs;
    // The app sits in another user's home, so the answer changes with the home argument alone.
    fs.addDirectory("/Users/other/Applications/ChatGPT.app");
    EXPECT_TRUE(applicationInstalled(fs, "ChatGPT.app", "/Users/other"));
    EXPECT_FALSE(applicationInstalled(fs, "ChatGPT.app", "/Users/tester"));
    EXPECT_FALSE(homebrewBinHasCommand(fs, "codex"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
