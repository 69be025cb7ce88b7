/*
 * Gives a domain its title from a fixed table, or makes one out of the identifier when the table
 * has no match. Several identifiers share a title, so a title can't be turned back into an
 * identifier.
 */
#include "model/DomainTitle.h"

#include "support/Text.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

std::string domainTitle(const std::string& domainID) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> titles{{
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
    }};
    for (const auto& [id, title] : titles)
        if (id == domainID)
            return std::string(title);

    std::vector<std::string> words;
    // Dropping empty pieces matters beyond spacing: front() below needs at least one character.
    // "my--tool" gives "my" and "tool", then "My Tool".
    for (const auto& piece : splitAtCharacter(domainID, "-", false)) {
        // Splitting by grapheme cluster keeps a letter and its combining accents together when it
        // is upper-cased.
        auto characters = graphemeClusters(piece);
        std::string word = uppercased(characters.front());
        // The other characters keep their case, so "fooBAR" becomes "FooBAR".
        for (std::size_t i = 1; i < characters.size(); ++i)
            word += characters[i];
        words.push_back(std::move(word));
    }
    return joined(words, " ");
}

} // namespace qrvn
