/*
 * Runs a telemetry service on test settings, with a manual clock and a temporary folder, and makes
 * it the target of `TelemetryEvents` while the recorder lives. The service reports queued events
 * and log lines through callbacks, which append them to two lists under one mutex.
 * `recordedEvents` takes the other end of the path: it decodes the bodies that were posted, so a
 * test can compare what was queued with what was sent.
 */
#include "fakes/TelemetryRecorder.h"

#include "services/LiveFileSystem.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

namespace qrvn::test {

TelemetryRecorder::TelemetryRecorder(
    const std::function<void(TelemetryService::Configuration&)>& configure)
    : folder_(makeTemporaryFolder("qrvn-telemetry-test-")),
      pendingFile_(folder_ / "edition" / "pending-events.json") {
    TelemetryService::Configuration configuration;
    configuration.endpointURL = "https://records.test/api/database/records/usage_events";
    configuration.appVersion = "1.4 (7)";
    configuration.appID = "qrvn-test";
    configuration.runContext = "test";
    configuration.urlSessionFactory = [poster = poster_] { return poster; };
    configuration.kvStore = std::make_shared<RecordingKeyValueStore>();
    configuration.fs = std::make_shared<LiveFileSystem>();
    configuration.pendingFileURL = pendingFile_;
    configuration.userDefaultsPrefix = "com.quorvane.test";
    configuration.clock = std::make_shared<ManualClock>();
    // The callbacks copy the handles to the list and the mutex instead of capturing `this`, so
    // they don't reach through the recorder.
    configuration.log = [log = log_, mutex = logMutex_](const std::string& line) {
        std::lock_guard lock(*mutex);
        log->push_back(line);
    };
    configuration.queued = [queued = queued_, mutex = logMutex_](const Event& event) {
        std::lock_guard lock(*mutex);
        queued->push_back({event.eventName, event.eventData});
    };
    // Runs after the defaults so that a test can override them, and before the configuration is
    // moved into the service. Replacing `queued` or `log` here leaves `events` or `logLines` with
    // nothing to show.
    if (configure)
        configure(configuration);
    service_ = std::make_unique<TelemetryService>(std::move(configuration));
    scope_ = std::make_unique<TelemetryEvents::ScopedTarget>(*service_);
}

TelemetryRecorder::~TelemetryRecorder() {
    // The target was built on a reference to the service, so it goes first; the service's pending
    // file lies in the folder, so the folder goes last.
    scope_.reset();
    service_.reset();
    std::error_code ignored;
    // With the error code, a folder that can't be removed is ignored instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<TelemetryRecorder::Recorded> TelemetryRecorder::events() {
    // The wait comes before the lock because the `queued` callback takes the same mutex, and
    // holding it here could keep the service from coming to rest. If the wait fails, the test is
    // marked failed but the events so far are still returned.
    EXPECT_TRUE(service_->waitUntilIdle()) << "the telemetry service did not come to rest";
    std::lock_guard lock(*logMutex_);
    return *queued_;
}

JSONProperties TelemetryRecorder::only(const std::string& name) {
    std::vector<JSONProperties> found;
    for (auto& event : events())
        if (event.name == name)
            found.push_back(std::move(event.data));
    EXPECT_EQ(found.size(), 1u) << "events named " << name;
    // With no match or with several the test has already failed; the caller still gets empty
    // properties or the first match and can go on.
    return found.empty() ? JSONProperties{} : found.front();
}

// Unlike `events`, this doesn't wait for the service, so lines still to come are absent.
std::vector<std::string> TelemetryRecorder::logLines() const {
    std::lock_guard lock(*logMutex_);
    return *log_;
}

std::vector<TelemetryRecorder::Recorded>
recordedEvents(const std::vector<FakeTelemetryPoster::Post>& posts) {
    std::vector<TelemetryRecorder::Recorded> events;
    for (const auto& post : posts) {
        const auto body = JSONValue::decoded(post.body);
        const auto* array = body.as<JSONValue::Array>();
        // A body with two events is reported and skipped whole, while the posts after it are still
        // read.
        if (!array || array->elements.size() != 1) {
            ADD_FAILURE() << "a request body that is not an array of one event: " << post.body;
            continue;
        }
        const auto* payload = array->elements.front().as<JSONValue::Object>();
        if (!payload) {
            ADD_FAILURE() << "a request body whose element is no object: " << post.body;
            continue;
        }
        const auto& members = payload->members();
        const auto name = members.find("event_name");
        const auto data = members.find("event_data");
        if (name == members.end() || data == members.end() ||
            !name->second.as<JSONValue::String>() || !data->second.as<JSONValue::Object>()) {
            ADD_FAILURE() << "a payload without event_name or event_data: " << post.body;
            continue;
        }
        // The checks above make both pointers non-null here.
        events.push_back({name->second.as<JSONValue::String>()->value,
                          data->second.as<JSONValue::Object>()->members()});
    }
    return events;
}

} // namespace qrvn::test
