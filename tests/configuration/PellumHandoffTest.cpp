/*
 * Checks the hand-off record from its facts to its bytes on disk: make turns raw answers into text
 * fields, encoded and decode convert them to and from one JSON line, and write stores that line at
 * fileLocation. Four of the five tests start from the same sample record, so its values recur in
 * the expected strings. The in-memory file system shows what a write leaves behind, and the
 * fault-injecting one makes a write throw.
 */
#include "configuration/PellumHandoff.h"

#include "services/LiveFileSystem.h"

#include "fakes/FaultInjectingFileSystem.h"
#include "fakes/InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::InMemoryFileSystem;

// The identifiers are in upper case and workplaceBucket is empty so that make has something to
// change: it lowers the first two and turns the missing bucket into "not-asked".
PellumHandoff record() {
    return PellumHandoff::make({
        .appID = "qrvn-apps",
        .appVersion = "1.4.0",
        .experienceBucket = "learning",
        .workplaceBucket = std::nullopt,
        .runContext = "production",
        .runID = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427",
        .sessionID = "6FA459EA-EE8A-3CA4-894E-DB77E160355E",
    });
}

TEST(PellumHandoff, TheBuilderFillsTheAnswersAndLowersTheIdentifiers) {
    const auto handoff = record();
    EXPECT_EQ(handoff.format, 1);
    EXPECT_EQ(handoff.installSource, "qrvn-apps");
    EXPECT_EQ(handoff.experience, "learning");
    EXPECT_EQ(handoff.workplace, "not-asked");
    EXPECT_EQ(handoff.runID, "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    EXPECT_EQ(handoff.sessionID, "6fa459ea-ee8a-3ca4-894e-db77e160355e");
    // The skipped flag wins over a bucket that is also present. Facts with neither give
    // "not-asked", as the last expectation shows.
    PellumHandoff::RunFacts skipped;
    skipped.experienceBucket = "learning";
    skipped.experienceSkipped = true;
    EXPECT_EQ(PellumHandoff::make(skipped).experience, "skipped");
    EXPECT_EQ(PellumHandoff::make(PellumHandoff::RunFacts{}).experience, "not-asked");
}

TEST(PellumHandoff, EncodesOneCompactLineInKeyOrderAndDecodesBack) {
    const auto handoff = record();
    const auto bytes = handoff.encoded();
    ASSERT_TRUE(bytes);
    // The comparison is byte for byte: keys sorted by name, no spaces, and format as a bare
    // number.
    EXPECT_EQ(*bytes, "{\"experience\":\"learning\",\"format\":1,\"install_source\":\"qrvn-apps\","
                      "\"run_context\":\"production\","
                      "\"run_id\":\"1b4e28ba-2fa1-11d2-883f-0016d3cca427\","
                      "\"session_id\":\"6fa459ea-ee8a-3ca4-894e-db77e160355e\","
                      "\"setup_app_version\":\"1.4.0\",\"workplace\":\"not-asked\"}");
    EXPECT_EQ(PellumHandoff::decode(*bytes), handoff);

    auto odd = handoff;
    // A newline, quotes, a backslash, a non-ASCII letter and a control byte must all survive the
    // round trip, with the newline escaped so that the output stays on one line.
    odd.runContext = "line\nbreak \"quoted\" \\ caf\u00e9 \x01";
    EXPECT_EQ(odd.encoded()->find('\n'), std::string::npos);
    EXPECT_EQ(PellumHandoff::decode(*odd.encoded()), odd);

    // The byte 0xff cannot occur in UTF-8, so encoded returns no value.
    odd.workplace = "\xff";
    EXPECT_FALSE(odd.encoded()) << "text that is not UTF-8 has no encoding";
}

TEST(PellumHandoff, DecodingIsStrict) {
    // Holds seven of the eight keys, with format first and run_context left out, so that a case
    // can add or spoil one. The two format cases cut this text after its first comma, which drops
    // "format":1 and leaves a single format key. Their rejection then comes from the value and not
    // from a repeated key.
    const std::string members =
        "\"format\":1,\"install_source\":\"a\",\"setup_app_version\":\"b\",\"experience\":\"c\","
        "\"workplace\":\"d\",\"run_id\":\"e\",\"session_id\":\"f\"";
    // Unknown keys are accepted at any depth. The last case nests 100,000 arrays, where a parser
    // that recursed once per level would risk running out of stack.
    struct Case {
        const char* name;
        std::string json;
        bool decodes;
    } cases[] = {
        {"every member", "{" + members + ",\"run_context\":\"g\"}", true},
        {"extra members of any kind",
         "{\"zeta\":[1,{\"run_context\":2}]," + members + ",\"run_context\":\"g\",\"x\":null}",
         true},
        {"no run_context", "{" + members + "}", false},
        {"run_context null", "{" + members + ",\"run_context\":null}", false},
        {"format as a string",
         "{\"format\":\"1\"," + members.substr(members.find(',') + 1) + ",\"run_context\":\"g\"}",
         false},
        {"format as a fraction",
         "{\"format\":1.5," + members.substr(members.find(',') + 1) + ",\"run_context\":\"g\"}",
         false},
        {"a text as a number", "{" + members + ",\"run_context\":7}", false},
        {"a key twice", "{" + members + ",\"run_context\":\"g\",\"workplace\":\"z\"}", false},
        {"an array", "[{" + members + ",\"run_context\":\"g\"}]", false},
        {"trailing bytes", "{" + members + ",\"run_context\":\"g\"} x", false},
        {"cut short", "{" + members + ",\"run_context\":\"g\"", false},
        {"empty", "", false},
        {"deeply nested extra",
         "{" + members + ",\"run_context\":\"g\",\"deep\":" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PellumHandoff::decode(c.json).has_value(), c.decodes) << c.name;
    // The run_context of 2 nested inside zeta must not be taken for the top-level one.
    EXPECT_EQ(PellumHandoff::decode(cases[1].json)->runContext, "g");
}

TEST(PellumHandoff, IsWrittenOnlyBelow4096BytesAndTheEarlierFileStays) {
    auto files = std::make_shared<InMemoryFileSystem>();
    const auto location = PellumHandoff::fileLocation(*files);
    EXPECT_EQ(location, "/Users/tester/Library/Application Support/Pellum/setup-handoff.json");

    const auto first = record();
    ASSERT_TRUE(first.write(*files));
    EXPECT_EQ(files->contents(location.string()), first.encoded());

    auto large = record();
    const auto base = large.encoded()->size();
    // Each x takes one byte in JSON, so adding 4096 minus the current size lands exactly on the
    // limit. That size is refused and the first file stays; one byte less is written.
    large.runContext += std::string(PellumHandoff::maximumFileSize - base, 'x');
    ASSERT_EQ(large.encoded()->size(), 4096u);
    EXPECT_FALSE(large.write(*files));
    EXPECT_EQ(files->contents(location.string()), first.encoded());

    large.runContext.pop_back(); // 4095 bytes
    EXPECT_TRUE(large.write(*files));
    EXPECT_EQ(files->contents(location.string()), large.encoded());
}

TEST(PellumHandoff, AFailedWriteIsReportedAsNotWritten) {
    auto failing = std::make_shared<test::FaultInjectingFileSystem>(
        std::make_shared<InMemoryFileSystem>(), [](std::string_view operation, const std::string&) {
            // write has to turn this exception into false. If it got out of write, the test would
            // fail before the expectation was judged.
            if (operation == "writeString")
                throw PlatformError(EROFS, "read-only");
        });
    EXPECT_FALSE(record().write(*failing));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
