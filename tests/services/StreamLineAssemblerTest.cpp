#include "services/StreamLineAssembler.h"

#include "fakes/ManualClock.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Lines = std::vector<std::string>;

// The lines of output read in these pieces, all at one moment.
Lines assembleChunks(const std::vector<std::string>& chunks) {
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    for (const auto& chunk : chunks)
        assembler.feed(chunk, lines);
    assembler.finish(lines);
    return lines;
}

Lines assemble(const std::string& bytes) {
    return assembleChunks({bytes});
}

TEST(StreamLineAssembler, SplitsAndFiltersLines) {
    struct Case {
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"  word \t\n", {"  word \t"}},
        {" \t \n\n\nx\n", {"x"}},
        {"good\nbad\xff\xfe\nalso good\n", {"good", "also good"}},
        {"crlf one\r\ncrlf two\r\ncrlf three\r\n", {"crlf one", "crlf two", "crlf three"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assemble(c.bytes), c.expected) << c.bytes;
}

TEST(StreamLineAssembler, CarriageReturnLinesGetThroughAtMostEveryTwoSeconds) {
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    assembler.feed("10%\r", lines);
    EXPECT_EQ(lines, (Lines{"10%"})) << "sent when its carriage return arrives";
    assembler.feed("20%\r", lines);
    assembler.feed("x", lines);
    EXPECT_EQ(lines, (Lines{"10%"}));

    clock.advance(1.9);
    assembler.feed("\r", lines); // "x" ends 1.9 s after "10%": dropped
    assembler.feed("30%\r", lines);
    clock.advance(0.1);
    assembler.feed("40%\r50%\n", lines); // "40%" ends two seconds after "10%": sent
    assembler.finish(lines);
    EXPECT_EQ(lines, (Lines{"10%", "40%", "50%"}));
}

TEST(StreamLineAssembler, TheIntervalCountsFromTheLastLineACarriageReturnSent) {
    // q1, 2.3 s of silence, q2: both arrive, each when its carriage return does.
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    assembler.feed("q1\r", lines);
    clock.advance(2.3);
    assembler.feed("q2\r", lines);
    EXPECT_EQ(lines, (Lines{"q1", "q2"}));
    clock.advance(1.0);
    assembler.feed("q3\r", lines);
    clock.advance(1.0);
    assembler.feed("q4\r", lines);
    assembler.finish(lines);
    EXPECT_EQ(lines, (Lines{"q1", "q2", "q4"})) << "q3 came 1.0 s after q2";
}

TEST(StreamLineAssembler, CarriageReturnLineFeedEndsOneLineSentOnce) {
    struct Case {
        std::vector<std::string> chunks;
        Lines expected;
    } cases[] = {
        {{"a\r\n"}, {"a"}},
        {{"a\r", "\n"}, {"a"}}, // split between reads
        {{"p\r", "b\r", "\nc\r\n"},
         {"p", "b", "c"}},                   // within 2.0 s of "p": sent for their line feeds
        {{"p\r", "b\r", "c\n"}, {"p", "c"}}, // "b" is a progress line that came too soon
        {{"p\r", "b\r"}, {"p"}},             // and so at the end of the output
    };
    for (const auto& c : cases)
        EXPECT_EQ(assembleChunks(c.chunks), c.expected) << testing::PrintToString(c.chunks);
}

// A CR LF line is a plain line: it never holds back the progress line after it, which then
// arrives even when it is the output's last.
TEST(StreamLineAssembler, ACarriageReturnLineFeedLineDoesNotStartTheProgressInterval) {
    struct Case {
        std::vector<std::string> chunks;
        Lines expected;
    } cases[] = {
        {{"a\r\nprog\r"}, {"a", "prog"}},
        {{"a\r", "\n", "prog\r"}, {"a", "prog"}},             // split between reads
        {{"a\r\n", "p1\r", "p2\r"}, {"a", "p1"}},             // p1 starts the interval
        {{"a\r\nb\r\nc\r\n", "p1\r"}, {"a", "b", "c", "p1"}}, // a run of CR LF lines
        {{"p1\r", "a\r\n", "p2\r"}, {"p1", "a"}},             // p2 is 0 s after p1
    };
    for (const auto& c : cases)
        EXPECT_EQ(assembleChunks(c.chunks), c.expected) << testing::PrintToString(c.chunks);
}

TEST(StreamLineAssembler, LinesLongerThanTheLimitArriveInPieces) {
    const std::size_t limit = StreamLineAssembler::maxLineLength;
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    // 2.5 pieces in odd-sized reads; a two-byte character straddles the first cut.
    std::string text(limit - 1, 'a');
    text += "\xC3\xA9";
    text += std::string(limit + limit / 2, 'b');
    text += "\nnext\n";
    for (std::size_t at = 0; at < text.size(); at += 65521)
        assembler.feed(std::string_view(text).substr(at, 65521), lines);
    assembler.finish(lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(limit - 1, 'a')) << "cut before the character";
    EXPECT_EQ(lines[1].size(), limit);
    EXPECT_EQ(lines[1].substr(0, 2), "\xC3\xA9");
    EXPECT_EQ(lines[2], std::string(limit / 2 + 2, 'b'));
    EXPECT_EQ(lines[3], "next");
}

TEST(StreamLineAssembler, BlankCarriageReturnLinesDoNotResetTheInterval) {
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    assembler.feed("\r\r \rfirst\r", lines);
    assembler.finish(lines);
    EXPECT_EQ(lines, (Lines{"first"}));
}

TEST(StreamLineAssembler, TheEndOfOutputEndsTheLastLineWithoutTimeCondition) {
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    assembler.feed("a\rb", lines);
    assembler.finish(lines);
    EXPECT_EQ(lines, (Lines{"a", "b"}));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
