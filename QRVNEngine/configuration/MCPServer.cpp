/*
 * Holds the fixed list of servers on offer, groups some of them by stage, and turns a typed key
 * into request headers. The lists are function-local statics, built on first call and then handed
 * out by reference, so a caller may keep the reference. authorizationHeaders decides by the
 * server's connection kind and checks the key before it becomes a header value. There, no result
 * means the key cannot be used, while an empty map means going ahead without a header.
 */
#include "configuration/MCPServer.h"

#include "support/Text.h"

#include <unicode/uchar.h>

namespace qrvn {

namespace {

// Control characters and line or paragraph separators: they would let a key change
// the request (or the settings files that later carry it).
bool holdsControlCharacter(const std::string& key) {
    // Walks code points rather than bytes, because a separator such as U+2028 takes three bytes in
    // UTF-8 and is recognised only by its Unicode category.
    for (char32_t c : codePoints(key)) {
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR)
            return true;
    }
    return false;
}

} // namespace

const std::vector<MCPServer>& MCPServer::catalogue() {
    static const std::vector<MCPServer> servers{
        {"notion", "Notion", "https://mcp.notion.com/mcp",
         "Lets your AI assistant read and update your Notion pages.", std::nullopt, true,
         Connection::oauth()},
        {"slack", "Slack", "https://mcp.slack.com/mcp",
         "Lets your AI assistant search and post in your Slack workspace.",
         std::string("Your assistant can read every channel your account can read."), false,
         Connection::keyRequired("https://api.slack.com/apps")},
        {"parallel-search", "Parallel Search", "https://search-mcp.parallel.ai/mcp",
         "Web search built for AI assistants.", std::nullopt, true,
         Connection::keylessOptionalKey(true, std::string("https://platform.parallel.ai/"))},
        {"exa", "Exa", "https://mcp.exa.ai/mcp", "Searches the web and reads pages for you.",
         std::nullopt, false,
         Connection::keylessOptionalKey(true, std::string("https://dashboard.exa.ai/api-keys"))},
    };
    return servers;
}

const std::vector<std::string>& MCPServer::catalogueSlugs() {
    // Derived from the catalogue, so a server added there appears here in the same position.
    static const std::vector<std::string> slugs = [] {
        std::vector<std::string> all;
        for (const auto& server : catalogue())
            all.push_back(server.slug);
        return all;
    }();
    return slugs;
}

const std::set<std::string>& MCPServer::webFetchSlugs() {
    // These slugs are spelled out again here, so one renamed in the catalogue must be renamed here
    // too.
    static const std::set<std::string> slugs{"parallel-search", "exa"};
    return slugs;
}

const std::set<std::string>& MCPServer::workTeamsSlugs() {
    static const std::set<std::string> slugs{"slack", "notion"};
    return slugs;
}

std::set<std::string> MCPServer::bundleSlugs(const std::string& stageID) {
    if (stageID == "mcp-webfetch")
        return webFetchSlugs();
    if (stageID == "mcp-workteams")
        return workTeamsSlugs();
    return {};
}

std::optional<std::map<std::string, std::string>>
MCPServer::authorizationHeaders(const MCPServer& server,
                                const std::optional<std::string>& typedKey) {
    using Headers = std::map<std::string, std::string>;
    const std::string key = trimmed(typedKey.value_or(""));
    // Trimming reaches only the ends of the key: " abc " becomes "Bearer abc", but "ab", a line
    // break and "cd" still holds the break and yields nothing.
    const auto bearer = [&]() -> std::optional<Headers> {
        if (holdsControlCharacter(key))
            return std::nullopt;
        return Headers{{"Authorization", "Bearer " + key}};
    };

    if (server.connection.as<Connection::KeyRequired>()) {
        if (key.empty())
            return std::nullopt;
        return bearer();
    }
    if (const auto* optional = server.connection.as<Connection::KeylessOptionalKey>()) {
        if (optional->acceptsKey && !key.empty())
            return bearer();
        return Headers{};
    }
    // With OAuth the agent signs in by itself, so a typed key is ignored without being checked.
    return Headers{};
}

} // namespace qrvn
