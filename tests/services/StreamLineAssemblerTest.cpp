#include "services/StreamLineAssembler.h"

#include "fakes/ManualClock.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace {

using Lines = std::vector<std::string>;

Lines assemble(const std::string& bytes) {
    test::ManualClock clock;
    StreamLineAssembler assembler(clock);
    Lines lines;
    assembler.feed(bytes, lines);
    assembler.finish(lines);
    return lines;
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
    assembler.feed("20%\r", lines); // decided on the next byte
    assembler.feed("x", lines);
    EXPECT_EQ(lines, (Lines{"10%"}));

    clock.advance(1.9);
    assembler.feed("\r", lines); // "x" comes 1.9 s after "10%": dropped
    assembler.feed("30%\r", lines);
    clock.advance(0.1); // "30%" is decided two seconds after "10%": sent
    assembler.feed("40%\r50%\n", lines);
    assembler.finish(lines);
    EXPECT_EQ(lines, (Lines{"10%", "30%", "50%"}));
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

} // namespace
} // namespace qrvn
