/*
 * Lets a test drive a flow model step by step: createModel builds it, runUntil runs its queued
 * callbacks on the calling thread until a condition or step is reached, and the collected
 * functions read back what the telemetry posted. Background work gets real threads, so runUntil
 * sleeps between empty rounds to give them time. The model uses the clock, queue and screen state
 * held here, so it has to be released and its threads joined before those go, which the destructor
 * sees to.
 */
#pragma once
// A flow model run with the live services inside a simulated Mac: the model on a manual
// user-interface queue whose background work runs on threads joined at the end, and a loopback
// collector that receives the usage events.

#include "fakes/LoopbackServer.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/TelemetryRecorder.h"
#include "flow/SetupFlowModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrvn::test {

class LiveFlowRun {
public:
    using Step = SetupFlowModel::Step;
    static constexpr const char* kRecordsPath = "/api/database/records/usage_events";
    static constexpr auto kLongestWait = std::chrono::seconds(60);

    // Members are built in this order and destroyed in reverse, so the collector outlives the
    // telemetry that posts to it.
    LoopbackServer collector;
    std::unique_ptr<TelemetryRecorder> telemetry;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualDispatcher> dispatcher = std::make_shared<ManualDispatcher>(clock);
    ProcessWideState processWide;
    SetupRunScreen runScreen;
    std::shared_ptr<SetupFlowModel> model;

    LiveFlowRun() {
        collector.on(kRecordsPath, LoopbackServer::respond(201, ""));
        telemetry = std::make_unique<TelemetryRecorder>([&](auto& configuration) {
            configuration.endpointURL = collector.url(kRecordsPath);
            configuration.urlSessionFactory = [] {
                return TelemetryService::makeURLSession("simmac-key");
            };
        });
    }
    LiveFlowRun(const LiveFlowRun&) = delete;
    LiveFlowRun& operator=(const LiveFlowRun&) = delete;
    // Joins before the members here go. A derived class's own members are already gone by then, so
    // one whose background work uses them has to call joinBackgroundWork in its own destructor.
    virtual ~LiveFlowRun() { joinBackgroundWork(); }

    // Makes the run's model for `config`.
    void createModel(ProductConfig config) {
        model = SetupFlowModel::create(std::move(config),
                                       {.dispatcher = dispatcher,
                                        .clock = clock,
                                        .processWide = &processWide,
                                        .runScreen = &runScreen,
                                        .runInBackground = [this](std::function<void()> work) {
                                            std::lock_guard lock(threadsLock_);
                                            threads_.emplace_back(std::move(work));
                                        }});
    }

    // Releases the model and waits for its background work.
    void joinBackgroundWork() {
        // The lock stays held during the joins, so running work mustn't hand over more. Joined
        // threads stay in the list, and the joinable test lets the destructor repeat the call
        // after a test has made it.
        model.reset();
        std::lock_guard lock(threadsLock_);
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    // Runs the user-interface queue until `done` holds (or the longest wait passed).
    bool runUntil(const std::function<bool()>& done) {
        // Real time, not the manual clock. It is checked between rounds, so a callback that blocks
        // can outlast the limit.
        const auto end = std::chrono::steady_clock::now() + kLongestWait;
        while (!done() && std::chrono::steady_clock::now() < end) {
            if (dispatcher->runDue() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    bool runUntil(const Step& wanted) {
        return runUntil([&] { return model->step.get() == wanted; });
    }

    // The names of the events the collector received, once everything queued was posted.
    std::vector<std::string> collectedEventNames() {
        std::vector<std::string> names;
        forEachCollected([&](const JSONValue::ObjectMembers& event) {
            if (const auto* name = event.at("event_name").as<JSONValue::String>())
                names.push_back(name->value);
        });
        return names;
    }
    // The properties of the first collected `eventName`.
    JSONProperties collected(const std::string& eventName) {
        std::optional<JSONProperties> found;
        forEachCollected([&](const JSONValue::ObjectMembers& event) {
            if (found || event.at("event_name") != JSONValue::string(eventName))
                return;
            if (const auto* data = event.at("event_data").as<JSONValue::Object>())
                found = JSONProperties(data->members().begin(), data->members().end());
        });
        if (!found)
            ADD_FAILURE() << "no " << eventName << " collected";
        // A missing event fails the test but doesn't stop it; the caller goes on with empty
        // properties.
        return found.value_or(JSONProperties{});
    }

private:
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;

    void forEachCollected(const std::function<void(const JSONValue::ObjectMembers&)>& f) {
        // Events are posted in the background, so reading the collector before the service is idle
        // could miss the last ones.
        EXPECT_TRUE(telemetry->service().waitUntilIdle());
        for (const auto& request : collector.requests()) {
            // A request body is an array of events: one request with three of them calls `f` three
            // times, and a body that isn't an array is passed over.
            const auto body = JSONValue::decoded(request.body);
            const auto* events = body.as<JSONValue::Array>();
            if (!events)
                continue;
            for (const auto& event : events->elements)
                if (const auto* payload = event.as<JSONValue::Object>())
                    f(payload->members());
        }
    }
};

} // namespace qrvn::test
