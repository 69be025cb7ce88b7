// The loopback collector under the live telemetry sender: what the service posts arrives in
// order with its data and key, the host setting reaches the records address, and the waits on
// the collector end when nothing comes.

#include "fakes/TelemetryCollector.h"
#include "fakes/TelemetryRecorder.h"
#include "support/Text.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::TelemetryCollector;

TEST(TelemetryCollector, ReceivesWhatTheLiveSenderPostsInOrder) {
    TelemetryCollector collector;
    test::TelemetryRecorder telemetry(
        [&](auto& configuration) { collector.pointAt(configuration); });

    TelemetryEvents::send("category_choice", {{"category", JSONValue::string("browsers")}});
    TelemetryEvents::outcomeReported("blocked", "yes");
    TelemetryEvents::send("nps_dismissed", {});

    ASSERT_TRUE(collector.waitForEvents(3));
    EXPECT_EQ(collector.names(),
              (std::vector<std::string>{"category_choice", "outcome_reported", "nps_dismissed"}));
    EXPECT_EQ(collector.first("outcome_reported"),
              (JSONProperties{{"engine_outcome", JSONValue::string("blocked")},
                              {"self_report", JSONValue::string("yes")}}));
    EXPECT_EQ(collector.first("category_choice").at("category"), JSONValue::string("browsers"));
    EXPECT_EQ(collector.events().front().sessionID, lowercased(telemetry.service().sessionID()));

    const auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 3u) << "one post per event";
    EXPECT_EQ(requests.front().method, "POST");
    EXPECT_EQ(requests.front().header("Authorization"), "Bearer collector-key");
    EXPECT_EQ(collector.unreadableBodies(), 0u);
}

TEST(TelemetryCollector, WaitsEndWhenNothingComesAndStrayBodiesAreCounted) {
    TelemetryCollector collector;
    EXPECT_FALSE(collector.waitForEvent("outcome_reported", std::chrono::milliseconds(30)));
    EXPECT_FALSE(collector.waitForEvents(1, std::chrono::milliseconds(30)));

    const auto poster = TelemetryService::makeURLSession("k");
    const auto url = TelemetryService::Configuration::recordsAddress(collector.host());
    EXPECT_EQ(poster->post(url, "not json", {}), 201);
    EXPECT_EQ(poster->post(url, R"([{"event_data":{}}])", {}), 201);
    EXPECT_EQ(collector.unreadableBodies(), 2u);
    EXPECT_TRUE(collector.events().empty());
}

TEST(TelemetryService, RecordsAddressFollowsTheHostSetting) {
    const struct {
        const char* host;
        const char* address;
    } cases[] = {
        {"https://records.example.test", "https://records.example.test/api/database/records/"
                                         "usage_events"},
        {"http://127.0.0.1:8123//", "http://127.0.0.1:8123/api/database/records/usage_events"},
        {"", "/api/database/records/usage_events"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelemetryService::Configuration::recordsAddress(c.host), c.address) << c.host;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
