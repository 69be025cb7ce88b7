#pragma once
// A server the AI agents connect to, identified by its slug (also its name in the agents'
// settings), and how it authenticates.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

struct MCPServer {
    struct Connection {
        // Works without a key; when acceptsKey the user may supply one.
        struct KeylessOptionalKey {
            bool acceptsKey = false;
            std::optional<std::string> keySignupURL;
            bool operator==(const KeylessOptionalKey&) const = default;
        };
        // Works only with a key.
        struct KeyRequired {
            std::string keySignupURL;
            bool operator==(const KeyRequired&) const = default;
        };
        // The agent signs in to the server itself.
        struct OAuth {
            bool operator==(const OAuth&) const = default;
        };

        std::variant<KeylessOptionalKey, KeyRequired, OAuth> value;

        static Connection keylessOptionalKey(bool acceptsKey,
                                             std::optional<std::string> keySignupURL) {
            return {KeylessOptionalKey{acceptsKey, std::move(keySignupURL)}};
        }
        static Connection keyRequired(std::string keySignupURL) {
            return {KeyRequired{std::move(keySignupURL)}};
        }
        static Connection oauth() { return {OAuth{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Connection&) const = default;
    };

    std::string slug;
    std::string displayName;
    std::string url;
    std::string summary;
    std::optional<std::string> disclosure;
    bool recommended = false;
    Connection connection;

    bool operator==(const MCPServer&) const = default;

    // The servers the pickers offer: "notion", "slack", "parallel-search", "exa", in this order.
    static const std::vector<MCPServer>& catalogue();
    // Their slugs, in the same order.
    static const std::vector<std::string>& catalogueSlugs();
    // The servers of the "mcp-webfetch" and "mcp-workteams" stages.
    static const std::set<std::string>& webFetchSlugs();
    static const std::set<std::string>& workTeamsSlugs();
    // The servers of a stage; empty for any other stage.
    static std::set<std::string> bundleSlugs(const std::string& stageID);

    // The HTTP headers that carry the typed key (trimmed) to the server: "Authorization" with
    // "Bearer " + key. Nothing for a key-required server without a usable key; the empty map
    // when no key is to be sent. A key holding a line break or another control character is
    // refused (nothing), never sent.
    static std::optional<std::map<std::string, std::string>>
    authorizationHeaders(const MCPServer& server, const std::optional<std::string>& typedKey);
};

} // namespace qrvn
