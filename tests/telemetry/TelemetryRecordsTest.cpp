/*
 * Checks the text forms an event passes through: its timestamp, the array that encodedEvents
 * writes and decodedEvents reads back, and the request body built by EventPayload::from and
 * encodedRequestBody. The stored form and the sent form differ on purpose: the first uses
 * sessionID in upper case, the second session_id in lower case. Each test works on literal inputs
 * and shares no state with the others.
 */
#include "telemetry/TelemetryRecords.h"

#include "support/PlatformError.h"
#include "support/Regex.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

TEST(TelemetryRecords, TheTimestampIsUTCWithMillisecondsIn24Characters) {
    using namespace std::chrono;
    const auto when =
        sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5) + milliseconds(678);
    // Each field is zero-padded, so 3 h 4 min 5 s becomes "03:04:05".
    EXPECT_EQ(telemetryTimestamp(system_clock::time_point(when)), "2026-01-02T03:04:05.678Z");
    // A whole second still prints ".000"; leaving it out would break the fixed width of 24.
    EXPECT_EQ(telemetryTimestamp(system_clock::time_point(sys_days(year(1999) / 12 / 31))),
              "1999-12-31T00:00:00.000Z");
    // The system clock may tick finer than a millisecond, so a real reading shows that further
    // digits are cut off.
    const auto now = telemetryTimestamp(system_clock::now());
    EXPECT_EQ(now.size(), 24u);
    EXPECT_TRUE(Regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").containsMatch(now))
        << now;
}

TEST(TelemetryRecords, APendingFileRoundTripsWithTheSessionInUpperCase) {
    const Event event{
        "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
        "2026-01-02T03:04:05.678Z",
        "1.4 (7)",
        "step_shown",
        {{"nested",
          JSONValue::object(
              {{"list", JSONValue::array({JSONValue::object({{"deep", JSONValue::real(2.5)}}),
                                          JSONValue::null()})}})},
         {"count", JSONValue::integer(3)},
         {"flag", JSONValue::boolean(true)}},
    };
    // The same event goes in twice and both copies must come back, as decoding doesn't merge
    // duplicates.
    const std::string text = encodedEvents({event, event});
    EXPECT_NE(text.find("\"sessionID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""),
              std::string::npos);
    EXPECT_EQ(decodedEvents(text), (std::vector<Event>{event, event}));

    // Read in either case, kept in canonical form.
    std::string lower = text;
    const auto at = lower.find("0A1B2C3D");
    // 36 is the length of a UUID text, 32 hex digits and 4 hyphens. Only the first element is
    // changed, hence at(0) below.
    lower.replace(at, 36, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(decodedEvents(lower).at(0).sessionID, event.sessionID);
}

TEST(TelemetryRecords, ADamagedPendingFileFailsAsAWhole) {
    const std::string good =
        R"({"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":"t",)"
        R"("appVersion":"1","eventName":"e","eventData":{}})";
    // Shows that the element is valid by itself, so the failures below come from the damage alone.
    EXPECT_EQ(decodedEvents("[" + good + "]").size(), 1u);
    // The first case puts a good element before the bad one, so a partial result would be noticed.
    // Then come a bad UUID, an array as eventData, a numeric timestamp, a bare object without the
    // outer array, a number as element, empty text and a missing closing bracket.
    const std::string documents[] = {
        // one element without "eventName"
        "[" + good + R"(,{"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":)" +
            R"("t","appVersion":"1","eventData":{}}])",
        R"([{"sessionID":"not-a-uuid","clientTimestamp":"t","appVersion":"1","eventName":"e",)"
        R"("eventData":{}}])",
        R"([{"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":"t",)"
        R"("appVersion":"1","eventName":"e","eventData":[]}])",
        R"([{"sessionID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","clientTimestamp":5,)"
        R"("appVersion":"1","eventName":"e","eventData":{}}])",
        "{" + good.substr(1),
        "[1]",
        "",
        "[" + good,
    };
    for (const auto& document : documents)
        EXPECT_THROW(decodedEvents(document), PlatformError) << document;
}

TEST(TelemetryRecords, ThePayloadCarriesEightKeysWithUUIDsInLowerCase) {
    const Event event{"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                      "2026-01-02T03:04:05.678Z",
                      "1.4 (7)",
                      "app_quit",
                      {{"uptime_s", JSONValue::integer(5)}}};
    const auto payload =
        EventPayload::from(event, "FFFFFFFF-0000-4000-8000-00000000000A", "qrvn-apps", "release");
    const auto body = JSONValue::decoded(encodedRequestBody(payload));
    ASSERT_TRUE(body.as<JSONValue::Array>());
    // Even a single event is sent inside an array.
    ASSERT_EQ(body.as<JSONValue::Array>()->elements.size(), 1u);
    EXPECT_EQ(body.as<JSONValue::Array>()->elements[0],
              JSONValue::object({
                  {"session_id", JSONValue::string("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")},
                  {"run_id", JSONValue::string("ffffffff-0000-4000-8000-00000000000a")},
                  {"client_timestamp", JSONValue::string("2026-01-02T03:04:05.678Z")},
                  {"app_version", JSONValue::string("1.4 (7)")},
                  {"app_id", JSONValue::string("qrvn-apps")},
                  {"run_context", JSONValue::string("release")},
                  {"event_name", JSONValue::string("app_quit")},
                  {"event_data", JSONValue::object({{"uptime_s", JSONValue::integer(5)}})},
              }));
}

TEST(TelemetryRecords, TextThatIsNotUTF8IsWrittenWithReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    const auto text = encodedJSON(JSONValue::string("a\xff"
                                                    "b"));
    // EF BF BD is U+FFFD in UTF-8: one bad byte becomes one replacement character and its
    // neighbours stay.
    EXPECT_EQ(JSONValue::decoded(text), JSONValue::string("a\xef\xbf\xbd"
                                                          "b"));
}

TEST(TelemetryRecords, UUIDsAreReadInEitherCaseAndNothingElse) {
    EXPECT_EQ(canonicalUUID("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
              "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // The last three are near misses: 35 characters, a digit in place of the first hyphen, and "g"
    // as the final digit.
    for (const char* text :
         {"not-a-uuid", "", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4",
          "0a1b2c3d04e5f-4a6b-8c7d-9e0f1a2b3c4d", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g"})
        EXPECT_EQ(canonicalUUID(text), std::nullopt) << text;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
