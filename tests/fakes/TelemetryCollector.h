#pragma once
// A loopback collector of usage events: an HTTP server on 127.0.0.1 (an ephemeral port) inside
// the test process that answers the telemetry service's posts with 201 and records the events
// they carry, in the order they arrived. A test points the telemetry host setting at `host()`
// (or a service configuration at it with `pointAt`) and reads what came with bounded waits.
// A body that is not an array of event objects is counted, not recorded.
//
//   test::TelemetryCollector collector;
//   test::TelemetryRecorder telemetry([&](auto& c) { collector.pointAt(c); });
//   TelemetryEvents::outcomeReported("blocked", "yes");
//   ASSERT_TRUE(collector.waitForEvent("outcome_reported"));

#include "fakes/LoopbackServer.h"
#include "telemetry/JSONValue.h"
#include "telemetry/TelemetryService.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qrvn::test {

class TelemetryCollector {
public:
    struct Event {
        std::string name;
        JSONProperties data;
        std::string sessionID;
    };

    static constexpr auto kLongestWait = std::chrono::seconds(10);

    TelemetryCollector();
    TelemetryCollector(const TelemetryCollector&) = delete;
    TelemetryCollector& operator=(const TelemetryCollector&) = delete;

    // The value of the telemetry host setting that sends here ("http://127.0.0.1:<port>").
    std::string host() const;
    // Sends `configuration`'s posts here through the live poster, with `anonKey` as its key.
    void pointAt(TelemetryService::Configuration& configuration,
                 const std::string& anonKey = "collector-key") const;

    // What arrived so far, in order.
    std::vector<Event> events() const;
    std::vector<std::string> names() const;
    // The data of the first event of that name that arrived; fails the test when none did.
    JSONProperties first(const std::string& name) const;
    // The requests as the server saw them (headers included).
    std::vector<LoopbackServer::Request> requests() const { return server_.requests(); }
    // Bodies that held no events.
    std::size_t unreadableBodies() const;

    // Wait in real time, at most `timeout`, until the condition holds; false when it did not.
    bool waitForEvents(std::size_t count, std::chrono::milliseconds timeout = kLongestWait) const;
    bool waitForEvent(const std::string& name,
                      std::chrono::milliseconds timeout = kLongestWait) const;

private:
    void record(const std::string& body);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Event> events_;
    std::size_t unreadable_ = 0;
    LoopbackServer server_; // last: its threads stop before the records go
};

} // namespace qrvn::test
