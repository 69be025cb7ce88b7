/*
 * Converts telemetry events between memory, the pending file's JSON array and the JSON body of a
 * post. Writing goes through `dumped`, so file and body share one compact form; reading goes
 * through `decodedEvents`, which checks keys and kinds and throws PlatformError at the first
 * mismatch. A queued event keeps its session identifier in upper case, and `EventPayload::from`
 * lowers it only for posting. No state is kept between calls, and only the search for the pending
 * file's place asks the file system.
 */
#include "telemetry/TelemetryRecords.h"

#include "support/PlatformError.h"
#include "support/TemporaryFiles.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace qrvn {

namespace {

constexpr const char* kPendingFileName = "pending-events.json";

[[noreturn]] void corrupt(const std::string& detail) {
    throw PlatformError(EBADMSG,
                        "The data couldn\u2019t be read because it isn\u2019t in the correct "
                        "format. (" +
                            detail + ")");
}

std::string dumped(const nlohmann::json& json) {
    // Indent -1 puts everything on one line, and `false` leaves non-ASCII characters as UTF-8. The
    // library's default handler throws on a bad byte; with `replace`, one odd text in one event
    // cannot stop the whole queue from being encoded.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json eventJSON(const Event& event) {
    // Each inner pair begins with a string, so the library builds an object from this list, not an
    // array. The keys must stay those that `decodedEvents` asks for, or files already written are
    // rejected as a whole.
    return nlohmann::json{
        {"sessionID", event.sessionID},
        {"clientTimestamp", event.clientTimestamp},
        {"appVersion", event.appVersion},
        {"eventName", event.eventName},
        {"eventData", JSONValue::object(event.eventData).toJSON()},
    };
}

// The result refers into `object`, which must outlive it. `index` serves only the error text.
const nlohmann::json& member(const nlohmann::json& object, const char* key, std::size_t index) {
    const auto found = object.find(key);
    if (found == object.end())
        throw PlatformError(EBADMSG, std::string("The data couldn\u2019t be read because it is "
                                                 "missing. (No value for key \u201c") +
                                         key + "\u201d in element " + std::to_string(index) + ".)");
    return *found;
}

std::string textMember(const nlohmann::json& object, const char* key, std::size_t index) {
    const auto& value = member(object, key, index);
    // Checked first so that the error names the key and the element; `get` on another kind would
    // throw the library's own type error.
    if (!value.is_string())
        corrupt(std::string("\u201c") + key + "\u201d of element " + std::to_string(index) +
                " is not a text.");
    return value.get<std::string>();
}

} // namespace

EventPayload EventPayload::from(const Event& event, std::string_view runID, std::string appID,
                                std::string runContext) {
    // Time and version come from the event, so one that was saved by an earlier run is still
    // posted with the values it was tracked under, beside the run identifier of the process that
    // sends it.
    return EventPayload{
        .session_id = lowercasedUUID(event.sessionID),
        .run_id = lowercasedUUID(runID),
        .client_timestamp = event.clientTimestamp,
        .app_version = event.appVersion,
        .app_id = std::move(appID),
        .run_context = std::move(runContext),
        .event_name = event.eventName,
        .event_data = event.eventData,
    };
}

JSONValue EventPayload::json() const {
    return JSONValue::object({
        {"session_id", JSONValue::string(session_id)},
        {"run_id", JSONValue::string(run_id)},
        {"client_timestamp", JSONValue::string(client_timestamp)},
        {"app_version", JSONValue::string(app_version)},
        {"app_id", JSONValue::string(app_id)},
        {"run_context", JSONValue::string(run_context)},
        {"event_name", JSONValue::string(event_name)},
        {"event_data", JSONValue::object(event_data)},
    });
}

// Checks the form only: 36 characters, hyphens at 8, 13, 18 and 23, hexadecimal digits elsewhere.
// The version and variant digits are not looked at.
std::optional<std::string> canonicalUUID(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The character functions are undefined for negative arguments, which bytes from 0x80 up
        // would be where `char` is signed.
        const auto c = static_cast<unsigned char>(out[i]);
        if (hyphen ? c != '-' : !std::isxdigit(c))
            return std::nullopt;
        out[i] = static_cast<char>(std::toupper(c));
    }
    return out;
}

std::string lowercasedUUID(std::string_view uuid) {
    std::string out(uuid);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string telemetryTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // `floor` rounds towards the earlier millisecond before 1970 too, where a plain duration cast
    // would round towards zero.
    const auto milliseconds = floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    long long millis = milliseconds % 1000;
    // Division and remainder truncate towards zero, so times before 1970 need a borrow: -1 ms
    // gives 0 s and -1 ms, which becomes -1 s and 999 ms, written as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ",
                  (utc.tm_year + 1900) % 10000, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string encodedJSON(const JSONValue& value) {
    return dumped(value.toJSON());
}

std::string encodedEvents(const std::vector<Event>& events) {
    auto array = nlohmann::json::array();
    for (const auto& event : events)
        array.push_back(eventJSON(event));
    return dumped(array);
}

std::string encodedRequestBody(const EventPayload& payload) {
    // `array` is spelled out because plain braces around a single JSON value can be taken as a
    // copy of that value instead of an array holding it.
    return dumped(nlohmann::json::array({payload.json().toJSON()}));
}

// Nothing is returned until the last element has passed, so the caller never gets part of a file.
// Keys beyond the five are ignored, and an empty array gives an empty list.
std::vector<Event> decodedEvents(std::string_view text) {
    const JSONValue document = JSONValue::decoded(text);
    const auto* array = document.as<JSONValue::Array>();
    if (!array)
        corrupt("Expected an array of events.");
    // Decoded again as nlohmann values: the keys and kinds are checked on them.
    std::vector<Event> events;
    events.reserve(array->elements.size());
    for (std::size_t index = 0; index < array->elements.size(); ++index) {
        const nlohmann::json element = array->elements[index].toJSON();
        if (!element.is_object())
            corrupt("Element " + std::to_string(index) + " is not an object.");
        Event event;
        const auto session = canonicalUUID(textMember(element, "sessionID", index));
        if (!session)
            corrupt("\u201csessionID\u201d of element " + std::to_string(index) +
                    " is not a UUID.");
        // The canonical text is kept, not the text read: a lower-case identifier in the file is
        // upper case in memory and in the next save.
        event.sessionID = *session;
        event.clientTimestamp = textMember(element, "clientTimestamp", index);
        event.appVersion = textMember(element, "appVersion", index);
        event.eventName = textMember(element, "eventName", index);
        const auto data = JSONValue::fromJSON(member(element, "eventData", index));
        const auto* object = data.as<JSONValue::Object>();
        if (!object)
            corrupt("\u201ceventData\u201d of element " + std::to_string(index) +
                    " is not an object.");
        event.eventData = object->members();
        events.push_back(std::move(event));
    }
    return events;
}

std::filesystem::path defaultPendingFileLocation(FileSystemOperating& fs,
                                                 const std::string& appSupportDirName) {
    std::filesystem::path base;
    // Each fallback is tried only when the one before it fails: Application Support, the private
    // temporary folder, the system's temporary folder, then "/tmp". The `error_code` overload
    // reports its failure without throwing.
    try {
        base = fs.urlForDirectory(SearchPathDirectory::applicationSupport, SearchPathDomain::user,
                                  std::nullopt, true);
    } catch (const std::exception&) {
        try {
            base = privateTemporaryDirectory();
        } catch (const std::exception&) {
            std::error_code error;
            base = std::filesystem::temp_directory_path(error);
            if (error)
                base = "/tmp";
        }
    }
    return base / appSupportDirName / kPendingFileName;
}

} // namespace qrvn
