// Typed MCP keys blanked out of outside text: the key as sent, as JSON, TOML and the shell spell
// it, and across the pieces of a long output line.
#include "model/TypedKeyBlanking.h"

#include "fakes/ManualClock.h"
#include "services/StreamLineAssembler.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

// Builds the remedy that the tests feed in, with the slug reused in the address so that two
// servers in one case differ. A key of nullopt is a server for which nothing was typed, while a
// string of blanks is a key typed as whitespace; the tests below expect both to leave nothing to
// blank.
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
    // Keys are trimmed before the search, and one made of blanks has to drop out, since an empty
    // needle would match at every position. With abc and abcdef both typed, replacing abc first
    // would leave def visible behind the blank. In the last case the text put in must not be
    // searched again: the blank itself contains the word key, so a second pass would nest one
    // blank inside another.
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

TEST(TypedKeyBlankingTest, AKeyIsBlankedInEveryFormAProgramEchoesItIn) {
    struct Case {
        const char* name;
        std::string key;
        std::string text;
        std::string blanked;
    };
    // The literal is split after \x01 because a hex escape swallows the hex digits that follow it,
    // and e is one. U+1F600 less 0x10000 is 0xF600, whose parts 0x3D and 0x200 give the pair D83D
    // DE00. In the shell cases the outer quotes stay, and \033 is octal for 0x1b. The last two
    // cases guard against matching too much: the first differs at its final t, where the key has
    // s, and in the second the backslash before b may not be skipped.
    const std::vector<Case> cases{
        // JSON as any encoder writes it.
        {"a slash escaped by JSON", "ab/cd", R"({"key":"ab\/cd"})", R"({"key":"<key>"})"},
        {"a quote, a backslash and a slash escaped at once", R"(a"b\c/d)", R"("a\"b\\c\/d")",
         R"("<key>")"},
        {"control characters as \\u escapes in either letter case",
         "k\x01"
         "e\x1f"
         "y",
         R"(k\u0001e\u001Fy and k\u0001e\u001fy)", "<key> and <key>"},
        {"every character as a \\u escape", "a/b", R"(\u0061\u002F\u0062)", "<key>"},
        {"past U+FFFF as a surrogate pair and as TOML's \\U", "k\U0001F600",
         R"(k\ud83d\ude00 k\uD83D\uDE00 k\U0001F600)", "<key> <key> <key>"},
        {"a single quote in a Python or JavaScript string", "it's", R"('it\'s')", "'<key>'"},
        // The shell's quoting.
        {"a single quote closed, escaped and reopened", "it's", R"(echo 'it'\''s')",
         "echo '<key>'"},
        {"a single quote closed, double-quoted and reopened", "it's", R"(echo 'it'"'"'s')",
         "echo '<key>'"},
        {"printf %q escapes signs and blanks", "a b$c'd", R"(--key a\ b\$c\'d)", "--key <key>"},
        {"double quotes escape their specials", "a\"b$c`d\\e", R"("a\"b\$c\`d\\e")", R"("<key>")"},
        {"$'...' escapes control characters", "a\nb\x1b'c", R"($'a\nb\033\'c')", "$'<key>'"},
        {"a backslash stays as it is inside single quotes", "a\\b", R"('a\b')", "'<key>'"},
        // What only resembles the key stays.
        {"an echo of another key stays", "it's", R"('it'\''t')", R"('it'\''t')"},
        {"a stray backslash is no escape of a letter", "abc", R"(a\bc)", R"(a\bc)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blankedMCPKeys(c.text, {keyed("a", c.key)}), c.blanked) << c.name;
}

// The order matters to the blanking, which must try a long key before a shorter one that it
// contains.
TEST(TypedKeyBlankingTest, KeysAreTrimmedDistinctAndLongestFirst) {
    // " ab" and "ab\n" become equal once trimmed, so they yield one entry. The three-character x"y
    // comes out ahead of ab although it was typed after the first ab. It is returned as typed,
    // without escapes.
    EXPECT_EQ(typedMCPKeys({keyed("a", " ab"), keyed("b", R"(x"y)"), keyed("c", "ab\n")}),
              (std::vector<std::string>{R"(x"y)", "ab"}));
    EXPECT_TRUE(typedMCPKeys({SetupRemediation::installGh(), keyed("a", " ")}).empty());
}

TEST(TypedKeyBlankingTest, AKeyCutBetweenThePiecesOfALongLineIsBlankedWhole) {
    // Lines of 10 bytes or more may be pieces that the next line continues.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> shown;
    };
    // In the first case the 10 bytes of 0123456sk- make it a piece, so it is held until "secret
    // tail" completes the key; the blank goes into the earlier line and " tail" remains. The fifth
    // case judges a line by its length on arrival: k-secret89s has 11 bytes and still counts as a
    // piece, though only 89s is left of it, so its final s can join the following k-secret. "short
    // sk-" has 9 bytes and is shown unjoined.
    const std::vector<Case> cases{
        {"the key's halves at the end of a piece and the start of the next",
         {"0123456sk-", "secret tail", "next"},
         {"0123456<key>", " tail", "next"}},
        {"a line that held only the rest of the key is not shown",
         {"0123456sk-", "secret", "next"},
         {"0123456<key>", "next"}},
        {"the start of a key the next line does not finish stays",
         {"0123456sk-", "sk-other", "sk-"},
         {"0123456sk-", "sk-other", "sk-"}},
        {"a JSON escape cut between the pieces",
         {"0123456789sk\\", "/s\"}"},
         {"0123456789<key>", "\"}"}},
        {"a key cut again at the next boundary",
         {"0123456789s", "k-secret89s", "k-secret"},
         {"0123456789<key>", "89<key>"}},
        {"a short line is no piece", {"short sk-", "secret"}, {"short sk-", "secret"}},
        {"the held piece goes out when the output ends", {"0123456sk-se"}, {"0123456sk-se"}},
        {"an empty line stays", {"", "x"}, {"", "x"}},
    };
    const TypedKeys keys(std::vector<std::string>{"sk-secret", "sk/s"});
    for (const auto& c : cases) {
        // A new blanker for each case, because it keeps a held piece between calls and one left
        // over would run into the next case's first line.
        TypedKeyLineBlanker blanker(keys, 10);
        std::vector<std::string> shown;
        // One call may hand back no line, when the piece is held, or more than one, when a held
        // piece is released together with the line after it.
        for (const auto& line : c.lines)
            for (auto& ready : blanker.line(line))
                shown.push_back(std::move(ready));
        // Without this call a piece still held at the end of the output would be lost, as with
        // 0123456sk-se.
        for (auto& ready : blanker.finish())
            shown.push_back(std::move(ready));
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(TypedKeyBlankingTest, AKeyAcrossTheAssemblersPieceBoundaryIsBlankedAndNoOtherByteMoves) {
    // A line of output longer than a piece, with the typed key (JSON-escaped) where the assembler
    // cuts it.
    const std::string key = "sk-live/0123456789";
    const std::string escaped = "sk-live\\/0123456789";
    // Leaves room for exactly 8 more bytes in the first piece. Those are sk-live and the
    // backslash, so the cut falls between the backslash and the slash that together spell one
    // character of the key.
    const std::string before(StreamLineAssembler::maxLineLength - 8, 'x');
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    std::vector<std::string> pieces;
    // The newline after "next line" ends the last line, so three pieces are expected: the
    // full-length one, the rest of that long line, and the short line.
    assembler.feed(before + escaped + " and after\nnext line\n", pieces);
    assembler.finish(pieces);
    // Must stop the test on failure, because pieces[0] is read next.
    ASSERT_EQ(pieces.size(), 3u);
    // Proves that the cut is where the test needs it. Were it to fall elsewhere, the final
    // comparison could pass without an escape ever being split.
    ASSERT_EQ(pieces[0], before + escaped.substr(0, 8)); // cut inside the "\\/"

    // The threshold comes from the assembler, so that the blanker's idea of a possible piece
    // agrees with how the assembler cuts.
    TypedKeyLineBlanker blanker(TypedKeys(std::vector<std::string>{key}),
                                StreamLineAssembler::minPieceLength);
    std::vector<std::string> shown;
    for (const auto& piece : pieces)
        for (auto& line : blanker.line(piece))
            shown.push_back(std::move(line));
    for (auto& line : blanker.finish())
        shown.push_back(std::move(line));
    // The blank stands at the end of the first piece, and the second loses just its leading
    // /0123456789. The space before "and" survives, which shows that the join does not trim.
    EXPECT_EQ(shown, (std::vector<std::string>{before + "<key>", " and after", "next line"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
