/*
 * Turns posted bodies, handled on the server's threads, into events for the test to read. `record`
 * parses a body without the lock, appends its events under it and wakes the waiters, and only then
 * is the request answered, so a client that has its 201 finds its events already stored. Readers
 * return copies, which don't grow as more arrives, so a test waits first and reads afterwards.
 */
#include "fakes/TelemetryCollector.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qrvn::test {

namespace {

constexpr const char* kRecordsPath = "/api/database/records/usage_events";

// The pointer reaches into `members` and is valid only as long as they are. Null stands for a
// missing key as well as for a value that isn't a string.
const std::string* stringMember(const JSONValue::ObjectMembers& members, const char* key) {
    const auto found = members.find(key);
    if (found == members.end())
        return nullptr;
    const auto* text = found->second.as<JSONValue::String>();
    return text ? &text->value : nullptr;
}

} // namespace

TelemetryCollector::TelemetryCollector() {
    server_.on(kRecordsPath,
               [this](const LoopbackServer::Request& request, LoopbackServer::Connection& reply) {
                   record(request.body);
                   // The answer is 201 even for a body that could not be decoded; only
                   // `unreadableBodies` tells of it.
                   reply.sendResponse(201, "");
               });
}

std::string TelemetryCollector::host() const {
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

void TelemetryCollector::pointAt(TelemetryService::Configuration& configuration,
                                 const std::string& anonKey) const {
    configuration.endpointURL = TelemetryService::Configuration::recordsAddress(host() + "/");
    configuration.anonKey = anonKey;
    // The key is captured by value because the factory can be called after this method's argument
    // is gone.
    configuration.urlSessionFactory = [anonKey] {
        return TelemetryService::makeURLSession(anonKey);
    };
}

void TelemetryCollector::record(const std::string& body) {
    std::vector<Event> received;
    JSONValue decoded = JSONValue::null();
    try {
        decoded = JSONValue::decoded(body);
    } catch (const std::exception&) {
        // Counted below as a body without events.
    }
    if (const auto* array = decoded.as<JSONValue::Array>()) {
        for (const auto& element : array->elements) {
            const auto* payload = element.as<JSONValue::Object>();
            const auto* name = payload ? stringMember(payload->members(), "event_name") : nullptr;
            // Only this element is dropped: an array with one named and one nameless element
            // yields one event and doesn't count as unreadable.
            if (!name)
                continue;
            Event event{.name = *name, .data = {}, .sessionID = {}};
            // The session and the data are optional: when missing or of another type, the event is
            // kept with that field empty.
            if (const auto* session = stringMember(payload->members(), "session_id"))
                event.sessionID = *session;
            const auto data = payload->members().find("event_data");
            if (data != payload->members().end())
                if (const auto* object = data->second.as<JSONValue::Object>())
                    event.data = JSONProperties(object->members().begin(), object->members().end());
            received.push_back(std::move(event));
        }
    }
    std::lock_guard lock(mutex_);
    // An empty array counts here too, as does one whose elements were all dropped.
    if (received.empty())
        ++unreadable_;
    for (auto& event : received)
        events_.push_back(std::move(event));
    // All waiters are woken because each may be waiting for a different count or name.
    arrived_.notify_all();
}

std::vector<TelemetryCollector::Event> TelemetryCollector::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> TelemetryCollector::names() const {
    std::vector<std::string> names;
    for (const auto& event : events())
        names.push_back(event.name);
    return names;
}

// Looks only at what is here now, so an event still on its way fails the test; call `waitForEvent`
// beforehand.
JSONProperties TelemetryCollector::first(const std::string& name) const {
    for (const auto& event : events())
        if (event.name == name)
            return event.data;
    ADD_FAILURE() << "the collector received no " << name;
    return {};
}

std::size_t TelemetryCollector::unreadableBodies() const {
    std::lock_guard lock(mutex_);
    return unreadable_;
}

bool TelemetryCollector::waitForEvents(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so events already here satisfy it at once. `count`
    // is the total since construction, not the number of new arrivals.
    return arrived_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

bool TelemetryCollector::waitForEvent(const std::string& name,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
        return std::any_of(events_.begin(), events_.end(),
                           [&](const Event& event) { return event.name == name; });
    });
}

} // namespace qrvn::test
