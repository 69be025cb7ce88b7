#include "telemetry/LiveTelemetryPoster.h"

#include "fakes/LoopbackServer.h"
#include "fakes/TelemetryRecorder.h"
#include "support/Regex.h"

#include <gtest/gtest.h>

#include <future>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::LoopbackServer;

constexpr const char* kRecordsPath = "/api/database/records/usage_events";

TEST(LiveTelemetryPoster, PostsOneEventAsJSONWithTheBearerKeyToTheRecordsPath) {
    LoopbackServer server;
    server.on(kRecordsPath, LoopbackServer::respond(201, ""));
    test::TelemetryRecorder telemetry([&](auto& configuration) {
        configuration.endpointURL = server.url(kRecordsPath);
        configuration.urlSessionFactory = [] {
            return TelemetryService::makeURLSession("test-key.abc.def");
        };
    });
    telemetry.service().track("app_launched", {{"macos_major", JSONValue::integer(15)}});
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(telemetry.service().waitUntilIdle());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kRecordsPath);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-key.abc.def");

    const auto body = JSONValue::decoded(request.body);
    const auto* array = body.as<JSONValue::Array>();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->elements.size(), 1u);
    const auto* payload = array->elements[0].as<JSONValue::Object>();
    ASSERT_TRUE(payload);
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload->members())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"app_id", "app_version", "client_timestamp", "event_data",
                                        "event_name", "run_context", "run_id", "session_id"}));
    const auto& members = payload->members();
    EXPECT_EQ(members.at("session_id"),
              JSONValue::string(lowercasedUUID(telemetry.service().sessionID())));
    EXPECT_EQ(members.at("event_name"), JSONValue::string("app_launched"));
    const auto* timestamp = members.at("client_timestamp").as<JSONValue::String>();
    ASSERT_TRUE(timestamp);
    EXPECT_TRUE(Regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .containsMatch(timestamp->value))
        << timestamp->value;
    // Delivered: nothing is left to keep.
    EXPECT_FALSE(std::filesystem::exists(telemetry.pendingFile()));
}

TEST(LiveTelemetryPoster, GivesTheStatusAndFollowsNoRedirect) {
    LoopbackServer server;
    server.on("/moved", LoopbackServer::respond(307, "", {{"Location", "/elsewhere"}}));
    server.on("/elsewhere", LoopbackServer::respond(201, ""));
    server.on("/rejected", LoopbackServer::respond(422, "{\"message\":\"bad\"}"));
    LiveTelemetryPoster poster("key");
    EXPECT_EQ(poster.post(server.url("/moved"), "[]", {}), 307);
    EXPECT_EQ(poster.post(server.url("/rejected"), "[]", {}), 422);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, "/moved");
    // Nothing listens: no response at all.
    EXPECT_EQ(poster.post(LoopbackServer::closedPortURL(kRecordsPath), "[]", {}), std::nullopt);
}

TEST(LiveTelemetryPoster, PostsOverHttpsOrToALoopbackHostOnly) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://records.example.com/api/database/records/usage_events", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://localhost/api", true},
        {"http://[::1]:9/api", true},
        {"http://records.example.com/api", false},
        {"http://127.0.0.1.example.com/api", false},
        {"ftp://127.0.0.1/api", false},
        {"/api/database/records/usage_events", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveTelemetryPoster::isAllowedEndpoint(c.url), c.allowed) << c.url;
    // A refused address is never contacted.
    EXPECT_EQ(LiveTelemetryPoster("key").post("http://records.example.com/api", "[]", {}),
              std::nullopt);
}

TEST(LiveTelemetryPoster, AStopRequestEndsAPostThatGetsNoAnswer) {
    LoopbackServer server;
    server.on(kRecordsPath, [](const LoopbackServer::Request&, LoopbackServer::Connection& c) {
        c.waitForClose();
    });
    LiveTelemetryPoster poster("key");
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        return poster.post(server.url(kRecordsPath), "[]", stop.get_token());
    });
    ASSERT_TRUE(server.waitForRequests(1));
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
