// Typed MCP keys blanked out of outside text: the key as sent, and as a JSON or TOML settings
// file spells it.
#include "model/TypedKeyBlanking.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

SetupRemediation keyed(const std::string& slug, std::optional<std::string> key) {
    return SetupRemediation::addMCPServer(
        MCPServer{slug, slug, "https://mcp.example/" + slug, "", std::nullopt, false,
                  MCPServer::Connection::keyRequired("https://keys.example/")},
        std::move(key));
}

TEST(TypedKeyBlankingTest, EveryFormOfATypedKeyIsBlankedWhereverItAppears) {
    struct Case {
        const char* name;
        std::vector<SetupRemediation> remedies;
        std::string text;
        std::string blanked;
    };
    const std::vector<Case> cases{
        {"the key as sent, trimmed, also run together",
         {keyed("a", " sk-secret\n"), keyed("b", std::nullopt), SetupRemediation::installGh()},
         "Bearer sk-secret failed; sk-secretsk-secret",
         "Bearer <key> failed; <key><key>"},
        {"no key typed leaves the text alone",
         {keyed("a", std::nullopt), keyed("b", "  \t ")},
         "Bearer sk-secret",
         "Bearer sk-secret"},
        {"a quote and a backslash as a settings file escapes them",
         {keyed("a", R"(k"e\y)")},
         R"({"Authorization": "Bearer k\"e\\y"} or Authorization = "Bearer k\"e\\y")",
         R"({"Authorization": "Bearer <key>"} or Authorization = "Bearer <key>")"},
        {"a tab inside a TOML string", {keyed("a", "k\tey")}, R"(x = "k\tey")", R"(x = "<key>")"},
        {"non-ASCII as JSON escapes it and as it is typed",
         {keyed("a", "clé")},
         R"("cl\u00e9" and clé)",
         R"("<key>" and <key>)"},
        {"a longer key holding a shorter one is blanked whole",
         {keyed("short", "abc"), keyed("long", "abcdef")},
         "abcdef then abc",
         "<key> then <key>"},
        {"a key spelled like the blank is not blanked twice",
         {keyed("a", "key")},
         "the key: key",
         "the <key>: <key>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blankedMCPKeys(c.text, c.remedies), c.blanked) << c.name;
}

TEST(TypedKeyBlankingTest, FormsAreDistinctAndLongestFirst) {
    EXPECT_EQ(typedMCPKeys({keyed("a", "ab"), keyed("b", R"(x"y)"), keyed("c", "ab")}),
              (std::vector<std::string>{R"(x\"y)", R"(x"y)", "ab"}));
    EXPECT_TRUE(typedMCPKeys({SetupRemediation::installGh(), keyed("a", " ")}).empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
