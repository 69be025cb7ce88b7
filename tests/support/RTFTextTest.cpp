/*
 * Fixes what plain text remains of an RTF document. Each table row pairs a short document with the
 * exact text expected, under a name that states its rule. Input that does not begin as RTF gives
 * an empty result, while a document that breaks off still gives what was read up to there. The
 * mapping of single Windows-1252 bytes is tested by itself.
 */
#include "support/RTFText.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(RTFText, KeepsThePlainCharactersOfTheBody) {
    struct Case {
        const char* name;
        // Raw literals show the RTF as it is. Rows that need a real line end use ordinary literals
        // with doubled backslashes. In the binary row, \bin3 skips the three bytes "{}}", so those
        // braces neither open nor close a group.
        std::string rtf;
        std::string text;
    } cases[] = {
        {"paragraphs", R"({\rtf1\ansi one\par two\par})", "one\ntwo\n"},
        {"a backslash before a line end is a paragraph", "{\\rtf1 one\\\ntwo\\\r\nthree}",
         "one\ntwo\nthree"},
        {"source line ends are not text", "{\\rtf1 one\ntwo\r\nthree}", "onetwothree"},
        {"line break", R"({\rtf1 one\line two})", "one\u2028two"},
        {"the space after a control word delimits it", R"({\rtf1 \b bold\b0  plain})",
         "bold plain"},
        {"numeric parameters, negative ones too", R"({\rtf1\fs24\li-360 text})", "text"},
        {"formatting groups keep their text", R"({\rtf1 a{\i b{\b c}}d})", "abcd"},
        {"font, colour and style tables are left out",
         R"({\rtf1{\fonttbl\f0\fswiss Helvetica;{\f1 Times;}}{\colortbl;\red255\green0\blue0;})"
         R"({\stylesheet{\s0 Normal;}}body})",
         "body"},
        {"ignorable destinations are left out",
         R"({\rtf1{\*\expandedcolortbl;;}{\*\unknownthing {nested} text}{\info{\title T}}body})",
         "body"},
        {"escaped delimiters", R"({\rtf1 a\\b\{c\}})", "a\\b{c}"},
        {"Windows-1252 escapes", R"({\rtf1 caf\'e9 \'93q\'94 \'80 \'97 \'FF})",
         "caf\u00e9 \u201cq\u201d \u20ac \u2014 \u00ff"},
        {"an unassigned Windows-1252 byte keeps its value", R"({\rtf1 \'81})", "\u0081"},
        {"an incomplete hex escape shows nothing", R"({\rtf1 a\'zb})", "azb"},
        {"Unicode with the default fallback of one character", R"({\rtf1 \u8220?x\u8221?})",
         "\u201cx\u201d"},
        {"no fallback after \\uc0", R"({\rtf1\uc0\u8220 x})", "\u201cx"},
        {"the fallback may be an escape or a control word",
         R"({\rtf1\uc2\u8364\'80\'80 \u233\tab\par x})", "\u20ac \u00e9x"},
        {"the fallback skip ends at a group boundary", R"({\rtf1\uc3\u8364 a{b}})", "\u20acb"},
        {"the fallback count belongs to its group", R"({\rtf1{\uc0\u8364 }\u8364 ?x})",
         "\u20ac\u20acx"},
        {"negative Unicode values", R"({\rtf1\u-3913 ?})", "\uf0b7"},
        {"surrogate pairs", R"({\rtf1\u-10179 ?\u-8704 ?})", "\U0001F600"},
        {"a lone surrogate", R"({\rtf1\u-10179 ?x})", "\ufffdx"},
        {"special characters",
         R"({\rtf1 a\tab b\~c\-d\_e\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         "a\tb\u00a0cd\u2011e\u2014\u2013\u2022\u2018\u2019\u201c\u201d"},
        {"binary data is skipped", "{\\rtf1 a{\\*\\blipuid x}\\bin3 {}}b}", "ab"},
        {"text after the document is ignored", R"({\rtf1 in}out)", "in"},
        {"a document cut short keeps what was read", R"({\rtf1 one\par tw)", "one\ntw"},
        {"a trailing backslash", "{\\rtf1 one\\", "one"},
    };
    for (const auto& c : cases) {
        auto text = plainTextFromRTF(c.rtf);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, c.text) << c.name;
    }
}

TEST(RTFText, TextThatIsNotRTFCannotBeLoaded) {
    // RTF has to start at the very first character, and its control words are case-sensitive, so a
    // leading space or \RTF1 is enough to refuse the text.
    for (const char* text : {"", "plain text", " {\\rtf1 x}", "{\\pict}", "{\\RTF1 x}"})
        EXPECT_FALSE(plainTextFromRTF(text)) << text;
}

TEST(RTFText, Windows1252Characters) {
    struct Case {
        // Unsigned, because bytes from 0x80 up would be negative where plain char is signed.
        unsigned char byte;
        // From 0xA0 up the value equals the byte. Below that the table differs, except for
        // unassigned bytes such as 0x8D, which keep their value.
        char32_t character;
    } cases[] = {
        {'A', U'A'},    {0x80, 0x20AC}, {0x85, 0x2026}, {0x8D, 0x8D},   {0x92, 0x2019},
        {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    // The byte is printed as an int, so a failure shows its number and not a raw character.
    for (const auto& c : cases)
        EXPECT_EQ(windows1252Character(c.byte), c.character) << int(c.byte);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
