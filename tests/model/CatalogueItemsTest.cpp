/*
 * Pins the behaviour of the catalogue's value types: which authorization headers a server gets for
 * a key, which servers belong to a connector stage, how kinds are read from text, and what
 * equality compares. The last test holds the app definitions built into the engine to their
 * expected identifiers, feeds and install details. The tests are independent of each other and
 * work on plain values, without network or disk.
 */
#include "configuration/AgentSkill.h"
#include "configuration/MCPServer.h"
#include "model/BrewPackage.h"
#include "probing/DownloadableApp.h"
#include "services/DefaultAddresses.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Headers = std::map<std::string, std::string>;
using Connection = MCPServer::Connection;

// The other fields stay the same, so any difference between results comes from the connection
// kind.
MCPServer serverWith(Connection connection) {
    return {"parallel-search",    "Parallel Search", "https://mcp.example",
            "Search the web",     std::nullopt,      true,
            std::move(connection)};
}

// Three outcomes must stay distinct. No value means a required key is missing or blank, an empty
// map means the server is used without a header, and a bearer header carries the key with
// surrounding whitespace trimmed: "  sk-123\n" gives "Bearer sk-123". A server that takes no key,
// or uses OAuth, gets the empty map even when a key is given.
TEST(MCPServerAuthorizationHeaders, FollowTheConnectionKind) {
    const Headers bearer{{"Authorization", "Bearer sk-123"}};
    const auto required = serverWith(Connection::keyRequired("https://signup.example"));
    const auto optional = serverWith(Connection::keylessOptionalKey(true, std::nullopt));
    const auto keyless = serverWith(Connection::keylessOptionalKey(false, "https://signup"));
    const auto oauth = serverWith(Connection::oauth());
    struct Case {
        // A reference, so the servers must be named locals that outlive the table.
        const MCPServer& server;
        std::optional<std::string> key;
        std::optional<Headers> expected;
    } cases[] = {
        {required, "sk-123", bearer},        {required, "  sk-123\n", bearer},
        {required, "   ", std::nullopt},     {required, std::nullopt, std::nullopt},
        {optional, "sk-123", bearer},        {optional, " \t", Headers{}},
        {optional, std::nullopt, Headers{}}, {keyless, "sk-123", Headers{}},
        {oauth, "sk-123", Headers{}},        {oauth, std::nullopt, Headers{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPServer::authorizationHeaders(c.server, c.key), c.expected)
            << c.server.connection.value.index() << " [" << c.key.value_or("(none)") << "]";
}

// A line break inside a header value would end it and begin another header line. Breaks at the
// edges are trimmed as whitespace, but one inside the key refuses it.
TEST(MCPServerAuthorizationHeaders, RefusesAKeyWithLineBreaksOrControlCharacters) {
    const auto required = serverWith(Connection::keyRequired("https://signup.example"));
    const auto optional = serverWith(Connection::keylessOptionalKey(true, std::nullopt));
    // The last two keys hold the UTF-8 forms of the line separator U+2028 and the next line
    // character U+0085. A hex escape swallows every hex digit that follows, so the text after one
    // must begin with another character, as "rest" does.
    for (const std::string key : {"sk\r\nX-Injected: 1", "sk\n123", "sk\x01", "sk\x7f",
                                  "sk\xE2\x80\xA8rest", "sk\xC2\x85rest"}) {
        EXPECT_EQ(MCPServer::authorizationHeaders(required, key), std::nullopt);
        // Even where the key is optional, a malformed one gives no value rather than the empty
        // map, so it is not silently dropped in favour of a keyless connection.
        EXPECT_EQ(MCPServer::authorizationHeaders(optional, key), std::nullopt);
    }
    // Never sent to an OAuth server anyway.
    EXPECT_EQ(MCPServer::authorizationHeaders(serverWith(Connection::oauth()), "a\nb"), Headers{});
}

TEST(MCPServer, BundleSlugsOfTheConnectorStages) {
    EXPECT_EQ(MCPServer::bundleSlugs("mcp-webfetch"),
              (std::set<std::string>{"parallel-search", "exa"}));
    EXPECT_EQ(MCPServer::bundleSlugs("mcp-workteams"), (std::set<std::string>{"slack", "notion"}));
    EXPECT_TRUE(MCPServer::bundleSlugs("skills").empty());
}

// The match is case-sensitive, and text that names no kind gives an empty optional instead of a
// default.
TEST(CatalogueItems, KindsConvertOnlyFromTheirExactRawValues) {
    EXPECT_EQ(fromRawValue<BrewPackage::Kind>("cask"), BrewPackage::Kind::cask);
    EXPECT_EQ(fromRawValue<BrewPackage::Kind>("Cask"), std::nullopt);
    EXPECT_EQ(fromRawValue<DownloadableApp::FileKind>("dmg"), DownloadableApp::FileKind::dmg);
    EXPECT_EQ(fromRawValue<DownloadableApp::FileKind>("pkg"), std::nullopt);
}

TEST(CatalogueItems, EqualityCoversEveryField) {
    DownloadableApp app = DownloadableApp::pellum();
    EXPECT_EQ(app, DownloadableApp::pellum());
    // One changed flag must be enough to make two apps differ.
    app.retriesDroppedDownload = true;
    EXPECT_NE(app, DownloadableApp::pellum());

    const BrewPackage warp{"warp", BrewPackage::Kind::cask, "Warp", {"Warp.app"}, std::nullopt};
    BrewPackage withCommand = warp;
    withCommand.command = "warp";
    EXPECT_NE(warp, withCommand);
    const std::unordered_set<BrewPackage> packages{warp, warp, withCommand};
    // The repeated package collapses, while the one differing only in its command stays: three
    // insertions, two elements.
    EXPECT_EQ(packages.size(), 2u);

    // Both sources carry "a", so the kind of source must take part in the comparison.
    EXPECT_NE(AgentSkill::Source::bundle("a"), AgentSkill::Source::fetch("a", "", ""));
}

TEST(CatalogueItems, EngineDefinedApps) {
    const auto& addresses = DefaultAddresses::shared();

    const auto& claude = DownloadableApp::claudeDesktop();
    EXPECT_EQ(claude.slug, "claude-desktop");
    EXPECT_EQ(claude.bundleIdentifier, "com.anthropic.claudefordesktop");
    EXPECT_EQ(claude.teamIdentifier, "Q6L2SF6YDW");
    EXPECT_EQ(claude.downloadURL, addresses.claudeDesktopReleasesFeed);
    // Stops the test here when the feed is absent, since the next lines dereference it.
    ASSERT_TRUE(claude.feed.has_value());
    EXPECT_EQ(claude.feed->kind, DownloadableApp::Feed::Kind::releasesJSON());
    EXPECT_EQ(claude.feed->downloadHost, addresses.claudeDesktopDownloadHost);
    EXPECT_FALSE(claude.feed->readsItemDetails || claude.feed->upgradesPlainHTTP);

    const auto& chatGPT = DownloadableApp::chatGPTDesktop();
    EXPECT_EQ(chatGPT.slug, "chatgpt");
    EXPECT_EQ(chatGPT.bundleName, "ChatGPT.app");
    EXPECT_EQ(chatGPT.teamIdentifier, "2DC432GLL2");
    EXPECT_EQ(chatGPT.minimumMacOSMajor, 13);
    ASSERT_TRUE(chatGPT.feed.has_value());
    EXPECT_EQ(chatGPT.feed->kind, DownloadableApp::Feed::Kind::sparkle());

    const auto& pellum = DownloadableApp::pellum();
    EXPECT_EQ(pellum.minimumMacOSMajor, 15);
    EXPECT_EQ(pellum.defaultForExtensions,
              (std::vector<std::string>{"md", "markdown", "mdown", "mkd"}));
    EXPECT_EQ(pellum.command,
              (DownloadableApp::Command{"pellum", "Contents/Resources/bin/pellum"}));
    EXPECT_EQ(pellum.installLabel, "Install Pellum (recommended)");
    // Without a feed, the download address has to name the archive itself, which the last check
    // below confirms by its ending.
    EXPECT_FALSE(pellum.feed.has_value());
    EXPECT_EQ(pellum.teamIdentifier, addresses.makerTeamIdentifier);
    EXPECT_TRUE(pellum.downloadURL.ends_with("/Pellum-arm64.zip"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
