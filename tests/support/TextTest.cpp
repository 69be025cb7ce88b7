/*
 * Checks the text helpers on UTF-8 strings, with the non-ASCII input written as byte escapes.
 * Trimming and splitting follow Unicode white space and line ends, and characters are counted as a
 * reader sees them, so several code points can make one.
 */
#include "support/Text.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Lines = std::vector<std::string>;

TEST(Text, TrimsWhiteSpaceAndLineEndsLikeThePlatform) {
    struct Case {
        std::string text, trimmed, spacesAndTabs;
    } cases[] = {
        {"  a b \n", "a b", "a b \n"},
        {"\t\r\n\v\fx\xC2\x85", "x", "\r\n\v\fx\xC2\x85"},
        {"\xC2\xA0x\xE2\x80\xA8", "x", "x\xE2\x80\xA8"},     // no-break space, line separator
        {"\xE3\x80\x80x\xE2\x80\x83", "x", "x"},             // ideographic space, em space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"}, // zero-width space is no white space
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text), c.trimmed) << c.text;
        // This variant stops at the first line end: in the second case it drops the tab and keeps
        // everything from \r on. It still removes Unicode spaces such as the no-break space.
        EXPECT_EQ(trimmedSpacesAndTabs(c.text), c.spacesAndTabs) << c.text;
    }
}

TEST(Text, SplitsLinesAtEveryLineEnd) {
    // The literal is broken before "e" because a hex escape takes in all hex digits that follow
    // it.
    EXPECT_EQ(splitLines("a\nb\r\nc\rd\xE2\x80\xA8"
                         "e"),
              (Lines{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(splitLines("\n\na\n\n"), (Lines{"a"}));
    // With true, empty lines are kept, including the one after the final line end; by default they
    // are dropped.
    EXPECT_EQ(splitLines("a\n\nb\n", true), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(splitLines("a\r\nb", true), (Lines{"a", "b"}));
    EXPECT_EQ(splitLines("", true), (Lines{""}));
    EXPECT_TRUE(splitLines("").empty());
}

TEST(Text, SplitsWordsAndCharacters) {
    EXPECT_EQ(splitWords("  brew\tinstall\xC2\xA0ripgrep \n"),
              (Lines{"brew", "install", "ripgrep"}));
    EXPECT_EQ(splitAtCharacter("a//b/", "/", true), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(splitAtCharacter("-a--b-", "-", false), (Lines{"a", "b"}));
    // "@" followed by a combining mark is another character.
    EXPECT_EQ(splitAtCharacter("a@\xCC\x81"
                               "b",
                               "@", true),
              (Lines{"a@\xCC\x81"
                     "b"}));
}

TEST(Text, CharactersAndCase) {
    EXPECT_EQ(graphemeCount("e\xCC\x81"), 1u);
    EXPECT_EQ(graphemeCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!"), 2u); // thumbs up + skin tone
    EXPECT_EQ(graphemeCount("\r\n"), 1u);
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(lowercased("BREW \xC3\x89"), "brew \xC3\xA9");
    // Upper case can lengthen a text: the single sharp s becomes SS, so six letters turn into
    // seven.
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    EXPECT_TRUE(hasPrefix("install", "inst"));
    EXPECT_FALSE(hasPrefix("in", "inst"));
    EXPECT_TRUE(hasSuffix("/Users/a/.local/bin", "/.local/bin"));
    EXPECT_TRUE(contains("a/b", "/"));
    EXPECT_EQ(joined({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(utf8(codePoints("a\xE2\x80\x94z")), "a\xE2\x80\x94z");
    // A byte that is not valid UTF-8 decodes to the replacement character U+FFFD.
    EXPECT_EQ(codePoints("\xFF"), U"\uFFFD");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
