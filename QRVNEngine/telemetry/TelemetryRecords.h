#pragma once
// The records of telemetry: `Event`, one queued event as the service keeps it in memory and in
// the pending file, and `EventPayload`, one event as it is posted; their JSON forms, the
// timestamp text and the pending file's place.

#include "services/FileSystemOperating.h"
#include "telemetry/JSONValue.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// One queued event. Keys in the pending file: "sessionID", "clientTimestamp", "appVersion",
// "eventName", "eventData". `sessionID` is the canonical upper-case UUID text.
struct Event {
    std::string sessionID;
    std::string clientTimestamp;
    std::string appVersion;
    std::string eventName;
    JSONProperties eventData; // already masked of the home folder

    bool operator==(const Event&) const = default;
};

// One event as it is posted: the eight snake_case keys, UUIDs in lower case.
struct EventPayload {
    std::string session_id;
    std::string run_id;
    std::string client_timestamp;
    std::string app_version;
    std::string app_id;
    std::string run_context;
    std::string event_name;
    JSONProperties event_data;

    // `runID`, `appID` and `runContext` are the sending process's.
    static EventPayload from(const Event& event, std::string_view runID, std::string appID,
                             std::string runContext);
    JSONValue json() const;
};

// The canonical upper-case text of a UUID written in either case; nothing for any other text.
std::optional<std::string> canonicalUUID(std::string_view text);
std::string lowercasedUUID(std::string_view uuid);

// "2026-01-02T03:04:05.678Z": UTC, milliseconds, 24 characters.
std::string telemetryTimestamp(std::chrono::system_clock::time_point time);

// JSON text without white space. Text that is not UTF-8 is written with U+FFFD in place of its
// bad bytes. Throws PlatformError when a number is not finite.
std::string encodedJSON(const JSONValue& value);

// The pending file's text: a JSON array of events, oldest first. Throws PlatformError.
std::string encodedEvents(const std::vector<Event>& events);
// The request body: an array holding exactly one payload object. Throws PlatformError.
std::string encodedRequestBody(const EventPayload& payload);
// Reads the pending file's text: every element must be an object with the five keys (a
// sessionID that is a UUID, three texts and an object). Anything else fails the whole
// document: throws PlatformError with a description.
std::vector<Event> decodedEvents(std::string_view text);

// The largest pending file read; a larger one is not loaded (and is replaced by the next save).
constexpr std::size_t kPendingFileReadLimit = 16 * 1024 * 1024;

// Where the pending file lives: <Application Support>/<appSupportDirName>/pending-events.json,
// the Application Support folder asked for with creation allowed; when that fails, the private
// temporary folder takes its place. Never fails.
std::filesystem::path defaultPendingFileLocation(FileSystemOperating& fs,
                                                 const std::string& appSupportDirName);

} // namespace qrvn
