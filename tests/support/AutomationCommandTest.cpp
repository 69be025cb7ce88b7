/*
 * Pins down a small text protocol of one-line commands. AutomationLineReader cuts incoming chunks
 * into lines, parseAutomationCommand turns one line into a variant holding either a command or a
 * parse error, and automationOk and automationError build the one-line answers. The reader leaves
 * a trailing "\r" on a line and the parser drops it, so those two must change together. The only
 * state that lasts between calls is the unfinished line inside a reader.
 */
#include "support/AutomationCommand.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Kind = AutomationCommand::Kind;

TEST(AutomationCommand, ParsesEachCommand) {
    // The rows fix the edges as well as the plain forms. A text keeps its double and trailing
    // spaces and may be empty, a screenshot path may hold spaces, and a final "\r" goes away
    // whatever the verb.
    struct Case {
        std::string line;
        // Filled as kind, name and a third text. A command that lacks one of these leaves it
        // empty, so "quit" must equal {Kind::quit, "", ""}. The wait time stays a string of digits
        // here.
        AutomationCommand expected;
    } cases[] = {
        {"click welcome-diagnose-button", {Kind::click, "welcome-diagnose-button", ""}},
        {"key Return", {Kind::key, "Return", ""}},
        {"key Tab\r", {Kind::key, "Tab", ""}},
        {"text field hello  world ", {Kind::text, "field", "hello  world "}},
        {"text field ", {Kind::text, "field", ""}},
        {"text field \"; rm -rf ~\t$(x)", {Kind::text, "field", "\"; rm -rf ~\t$(x)"}},
        {"screenshot /tmp/shots/new mac/welcome-light.png",
         {Kind::screenshot, "/tmp/shots/new mac/welcome-light.png", ""}},
        {"visible consent-continue", {Kind::visible, "consent-continue", ""}},
        {"current-screen", {Kind::currentScreen, "", ""}},
        {"wait-for diagnosis-summary", {Kind::waitFor, "diagnosis-summary", ""}},
        {"wait-for diagnosis-summary 60000", {Kind::waitFor, "diagnosis-summary", "60000"}},
        {"label consent-title", {Kind::label, "consent-title", ""}},
        {"in-flight up", {Kind::inFlight, "up", ""}},
        {"in-flight down", {Kind::inFlight, "down", ""}},
        {"quit", {Kind::quit, "", ""}},
        {"close-window\r", {Kind::closeWindow, "", ""}},
        {"link outcome-category-lines qrvn-open-app://app?bundle=Orion%20Browser.app",
         {Kind::link, "outcome-category-lines", "qrvn-open-app://app?bundle=Orion%20Browser.app"}},
        {"link outcome-linkedin https://example.test/a?b=c&d=%22#e\r",
         {Kind::link, "outcome-linkedin", "https://example.test/a?b=c&d=%22#e"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseAutomationCommand(c.line);
        // Must stop the test on a parse error, because std::get on the other alternative would
        // throw and hide which line failed.
        ASSERT_TRUE(std::holds_alternative<AutomationCommand>(parsed)) << c.line;
        EXPECT_EQ(std::get<AutomationCommand>(parsed), c.expected) << c.line;
    }
}

TEST(AutomationCommand, RejectsWhatIsNotACommand) {
    // One character over the limit and otherwise made of allowed letters, so only the length can
    // be the reason for refusing it.
    const std::string tooLongName(kAutomationMaxNameLength + 1, 'a');
    // The seven characters of "text a " come on top of a text that already fills the limit, while
    // the verb and the name are valid.
    const std::string tooLongLine = "text a " + std::string(kAutomationMaxLineLength, 'x');
    // The row with a NUL passes its length, 9, explicitly. Without it the string would end at the
    // NUL and become "click a", which is a valid command.
    const std::string lines[] = {
        "",
        "rm -rf /",
        "CLICK a",         // verbs are lower case
        " click a",        // no leading space
        "click",           // names are required
        "click ",          //
        "click a b",       // one name
        "click a;b",       // names hold no shell characters
        "click $(reboot)", //
        "click " + tooLongName,
        "key Return Tab",
        "text field",      // a text needs its separating space
        "text  hello",     // and a name
        "text field a\nb", // no control characters in the text
        "text field a\x1b[2J",
        "screenshot",
        "screenshot relative.png",
        "screenshot /tmp/a\x01.png",
        "visible",
        "current-screen now",
        "current-screen ",
        "wait-for",
        "wait-for a ",      // a wait needs digits
        "wait-for a 60001", // at most a minute
        "wait-for a 100000",
        "wait-for a -5",
        "wait-for a 5 6",
        "label",
        "label a b",
        "in-flight",
        "in-flight sideways",
        "in-flight up ",
        "quit now",
        "quit ",
        "close-window x",
        "link",
        "link outcome-lines",                         // an href is required
        "link outcome-lines ",                        //
        "link outcome-lines a b",                     // one href, no spaces
        "link outcome-lines a\tb",                    // nor tabs
        "link outcome-lines a\x1b[2J",                //
        "link $(x) qrvn-open-app://app?bundle=A.app", // the name is a name
        " link a b",
        std::string("click a\0b", 9),
        tooLongLine,
    };
    for (const auto& line : lines) {
        const auto parsed = parseAutomationCommand(line);
        // Only the kind of result is checked here, so the wording of these errors can change
        // freely, apart from the one compared below.
        EXPECT_TRUE(std::holds_alternative<AutomationParseError>(parsed)) << line;
    }
    EXPECT_EQ(std::get<AutomationParseError>(parseAutomationCommand("launch x")).message,
              "unknown command");
}

TEST(AutomationCommand, AnswersAreOneLine) {
    EXPECT_EQ(automationOk(), "ok");
    EXPECT_EQ(automationOk("welcome"), "ok welcome");
    // Each line break turns into one space instead of vanishing, so "a\nb\r" ends in a space. A
    // break left in place would make a client read one answer as two.
    EXPECT_EQ(automationOk("a\nb\r"), "ok a b ");
    EXPECT_EQ(automationError("no object named x\n"), "error no object named x ");
}

TEST(AutomationLineReader, SplitsAcrossChunksAndDropsOverlongLines) {
    AutomationLineReader reader;
    EXPECT_TRUE(reader.feed("cli").empty());
    // Finishes the "cli" kept from the first chunk, then holds "vis" back until its own line end
    // arrives.
    auto lines = reader.feed("ck a\nkey Tab\n\nvis");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "click a");
    EXPECT_EQ(lines[1].text, "key Tab");
    // Two line ends in a row give an entry with empty text; the reader does not skip it.
    EXPECT_EQ(lines[2].text, "");
    EXPECT_FALSE(lines[2].overlong);

    // An overlong line, fed in pieces, is reported once and its bytes are not kept.
    lines = reader.feed("ible b\n" + std::string(kAutomationMaxLineLength, 'x'));
    // The run of x fills the limit exactly but has no line end yet, so only "visible b" is
    // reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "visible b");
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(reader.feed(std::string(kAutomationMaxLineLength, 'y')).empty());
    lines = reader.feed("yyy\ncurrent-screen\n");
    ASSERT_EQ(lines.size(), 2u);
    // The line end closes the overlong line, which gives one entry without text. The next line
    // must start afresh with the flag cleared.
    EXPECT_TRUE(lines[0].overlong);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[1].text, "current-screen");

    // A line of exactly the limit (with a "\r") is kept.
    const std::string longest(kAutomationMaxLineLength, 'z');
    lines = reader.feed(longest + "\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].overlong);
    // The "\r" is still there and does not count as going over the limit.
    EXPECT_EQ(lines[0].text, longest + "\r");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
