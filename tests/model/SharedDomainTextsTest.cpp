/*
 * Pins the wording and the domain groups that several stages share: titles by domain ID, fixed
 * sets of IDs, and default copy. Titles come either from a known name or from the ID itself, while
 * the sets and copy are constants. Expected texts are written out in full, so a wording change has
 * to be made here as well.
 */
#include "model/DomainTitle.h"
#include "model/SharedDomainCopy.h"
#include "model/SharedDomainSets.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Known IDs have fixed titles: "java-package" gives "Java", not "Java Package". For the rest, the
// ID is split at hyphens, empty pieces are dropped, and each piece gets an upper-case first letter
// with its remainder kept. So "a--b" becomes "A B", "---" becomes an empty title and "CLT" stays
// as it is.
TEST(DomainTitle, KnownDomainsAndDerivedTitles) {
    struct Case {
        std::string domainID, title;
    } cases[] = {
        {"clt", "Command Line Tools"},
        {"xcode-license", "Xcode license"},
        {"java", "Java"},
        {"java-package", "Java"},
        {"homebrew", "Homebrew"},
        {"homebrew-app", "RoruVO"},
        {"warp", "Terminal"},
        {"pellum", "Project editor"},
        {"ai-claude", "Claude"},
        {"codex", "ChatGPT"},
        {"editor", "Code editor"},
        {"notes", "Knowledgebase"},
        {"shell-config", "Terminal settings"},
        {"languages", "Languages"},
        {"agent-docs", "Guidance for your AI assistant"},
        {"project", "Starter project"},
        {"skills", "Skills"},
        {"mcp-webfetch", "Connectors"},
        {"mcp-workteams", "Connectors"},
        {"git", "Git version control"},
        {"user-package", "User Package"},
        {"claude-cli", "Claude Cli"},
        {"a--b", "A B"},
        {"-x-", "X"},
        {"---", ""},
        {"", ""},
        {"CLT", "CLT"},
        {"\xC3\x9F"
         "ig",
         "SSig"}, // ß upper-cases to SS
    };
    for (const auto& c : cases)
        EXPECT_EQ(domainTitle(c.domainID), c.title) << c.domainID;
}

TEST(SharedDomainTexts, FixedDomainSets) {
    // These are std::set values, so membership matters and the order in which IDs are listed does
    // not.
    EXPECT_EQ(summaryAlwaysExcludedDomains(),
              (std::set<std::string>{"xcode-license", "homebrew-app"}));
    EXPECT_EQ(articleLinkAlwaysHiddenDomains(), (std::set<std::string>{"xcode-license"}));
    EXPECT_EQ(
        sharedHomebrewIndependentDomains(),
        (std::set<std::string>{"clt", "xcode-license", "shell-config", "agent-docs", "project",
                               "skills", "mcp-webfetch", "mcp-workteams", "pellum"}));
}

TEST(SharedDomainTexts, DefaultCopy) {
    const auto& copy = SharedDomainCopy::standard();
    EXPECT_EQ(copy.cltReady.detail,
              "Apple's Command Line Tools are present — required for Homebrew and Git.");
    EXPECT_EQ(copy.warpFixable.headline, "Try Warp — the AI-assisted terminal");
    EXPECT_EQ(copy.javaHomeUnset.headline, "Java is installed, but other tools can't find it");
    // The website is spliced in from DefaultAddresses, so this expectation follows a change of
    // address but not a change of the wording around it.
    EXPECT_EQ(copy.homebrewNotAdmin.detail,
              "You're logged in to a standard account, and installing Homebrew needs an "
              "administrator's password. If you have an administrator account on this Mac, log "
              "out, log in to it and open this app again. If the Mac belongs to someone else or "
              "to your work, ask the person who looks after it to install Homebrew from " +
                  DefaultAddresses::shared().homebrewWebsite +
                  ". You can still try below, in case this check is wrong.");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
