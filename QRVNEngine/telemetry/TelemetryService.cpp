/*
 * Takes usage events from the callers' threads and delivers them from one worker thread. `track`
 * only fills the inbox; the worker masks and stamps the events, appends them to the queue, saves
 * it and posts from the front, removing an event once it is delivered or given up. During a post
 * or retry wait, which runs on a helper thread, the worker goes on emptying the inbox and
 * answering save requests. `mutex_` guards the inbox, flags and counters, and one condition
 * variable announces their changes. The queue has no lock, because only the worker touches it.
 */
#include "telemetry/TelemetryService.h"

#include "services/AppServices.h"
#include "services/PrivacyScrubber.h"
#include "support/TemporaryFiles.h"
#include "telemetry/LiveTelemetryPoster.h"
#include "telemetry/TelemetryEdition.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <syslog.h>

#ifndef QRVN_TELEMETRY_HOST
// These four fallbacks apply only where the build defines no value of its own.
#define QRVN_TELEMETRY_HOST ""
#endif
#ifndef QRVN_TELEMETRY_ANON_KEY
#define QRVN_TELEMETRY_ANON_KEY ""
#endif
#ifndef QRVN_APP_VERSION
#define QRVN_APP_VERSION ""
#endif
#ifndef QRVN_APP_BUILD
#define QRVN_APP_BUILD ""
#endif

namespace qrvn {

namespace {

constexpr const char* kEndpointPath = "/api/database/records/usage_events";

// Absent and empty differ: a variable set to nothing comes back as an empty text, and so still
// overrides a built-in value in `live`.
std::optional<std::string> environmentValue(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

// Here an empty text counts as absent, so that `telemetryAppVersion` puts its substitute in place
// of an empty build setting.
std::optional<std::string> nonEmpty(const char* text) {
    if (text && *text)
        return std::string(text);
    return std::nullopt;
}

void logToSystem(const std::string& line) {
    // The line is passed as an argument, not as the format, because event names and error texts
    // may contain "%".
    syslog(LOG_NOTICE, "%s", line.c_str());
    std::cerr << line << '\n';
}

// JSON holds no NaN or infinity: such a number becomes null, wherever it sits.
JSONValue finiteOrNull(const JSONValue& value) {
    // Only this kind can hold NaN or infinity. Arrays and objects are rebuilt around their
    // converted contents, and other kinds come back unchanged.
    if (const auto* number = value.as<JSONValue::Double>())
        return std::isfinite(number->value) ? value : JSONValue::null();
    if (const auto* array = value.as<JSONValue::Array>()) {
        std::vector<JSONValue> elements;
        elements.reserve(array->elements.size());
        for (const auto& element : array->elements)
            elements.push_back(finiteOrNull(element));
        return JSONValue::array(std::move(elements));
    }
    if (const auto* object = value.as<JSONValue::Object>()) {
        JSONValue::ObjectMembers members;
        for (const auto& [key, member] : object->members())
            members.emplace(key, finiteOrNull(member));
        return JSONValue::object(std::move(members));
    }
    return value;
}

} // namespace

// ---- configuration ---------------------------------------------------------------------------

const TelemetryService::Configuration& TelemetryService::Configuration::live() {
    // A function-local static is initialised once even when several threads arrive together; later
    // changes to the environment have no effect.
    static const Configuration configuration = [] {
        Configuration c;
        c.endpointURL =
            recordsAddress(environmentValue("QRVN_TELEMETRY_HOST").value_or(QRVN_TELEMETRY_HOST));
        c.anonKey = environmentValue("QRVN_TELEMETRY_ANON_KEY").value_or(QRVN_TELEMETRY_ANON_KEY);
        c.appVersion = telemetryAppVersion();
        const auto edition = TelemetryEdition::current();
        c.appID = edition.appID;
        c.userDefaultsPrefix = edition.userDefaultsPrefix;
        c.appSupportDirName = edition.appSupportDirName;
        // Needs `appVersion`, set above: the version text decides which default the run context
        // gets.
        c.runContext = telemetryRunContext(c.appVersion);
        c.disabled = telemetryDisabled(environmentValue("QRVN_TELEMETRY_DISABLED"));
        c.urlSessionFactory = [key = c.anonKey] { return makeURLSession(key); };
        c.kvStore = AppServices::live().store;
        c.fs = AppServices::live().fs;
        return c;
    }();
    return configuration;
}

std::string TelemetryService::Configuration::recordsAddress(std::string host) {
    // The path brings its own leading slash: "host//" becomes "host" and then
    // "host/api/database/records/usage_events".
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host + kEndpointPath;
}

std::shared_ptr<TelemetryPosting> TelemetryService::makeURLSession(std::string anonKey) {
    return std::make_shared<LiveTelemetryPoster>(std::move(anonKey));
}

// ---- the service -----------------------------------------------------------------------------

TelemetryService::TelemetryService(Configuration configuration)
    : configuration_(std::move(configuration)), runID_(makeUUIDString()),
      urlSession_(configuration_.urlSessionFactory ? configuration_.urlSessionFactory() : nullptr),
      worker_([this](std::stop_token stop) { run(std::move(stop)); }) {}

TelemetryService::~TelemetryService() {
    {
        // Set before the stop request, so that the flush loop, once its post has been cut short,
        // finds `closing()` true and takes no further event.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    stopSends_.request_stop();
    // Wakes the worker's wait in `run`, which watches this token; `stopSends_` reaches only posts
    // and retry waits.
    worker_.request_stop();
    worker_.join();
}

TelemetryService& TelemetryService::shared() {
    static TelemetryService service(Configuration::live());
    return service;
}

const std::string& TelemetryService::sessionID() const {
    // A caller and the worker may ask at the same time. One of them loads and the others wait for
    // it, so a fresh identifier is made and stored only once per service.
    std::call_once(sessionOnce_, [this] {
        sessionID_ = SessionID{configuration_.kvStore, configuration_.userDefaultsPrefix}.load();
    });
    return sessionID_;
}

void TelemetryService::track(std::string eventName, JSONProperties eventData) {
    if (configuration_.disabled)
        return;
    // Read on the caller's thread, so the timestamp tells when the event happened and not when the
    // worker got to it.
    const auto now =
        configuration_.wallClock ? configuration_.wallClock() : std::chrono::system_clock::now();
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(Incoming{std::move(eventName), std::move(eventData), now});
        // Cleared under the same lock as the push, so a `waitUntilIdle` called right after `track`
        // cannot see the idle state from before.
        idle_ = false;
    }
    changed_.notify_all();
}

void TelemetryService::finishBeforeExit(std::chrono::milliseconds bound) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Each call takes a numbered ticket and waits until the saves done reach it. With two
        // calls holding tickets 1 and 2, a save that began for ticket 1 releases only the first.
        ticket = ++finalSaveRequests_;
    }
    stopSends_.request_stop();
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    // Returns at the bound even when the save is not finished, so a slow disk cannot hold up
    // quitting for longer.
    changed_.wait_for(lock, bound, [&] { return finalSavesDone_ >= ticket; });
}

// `idle_` starts false and is first set after the load and the first flush, so a call made right
// after construction waits for both.
bool TelemetryService::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return idle_ && inbox_.empty() && !finalSaveOwedLocked(); });
}

bool TelemetryService::closing() const {
    // `mutex_` is not recursive: this must not be called with the lock held.
    std::lock_guard lock(mutex_);
    return closing_;
}

void TelemetryService::log(const std::string& line) const {
    if (configuration_.log)
        configuration_.log(line);
    else
        logToSystem(line);
}

JSONValue TelemetryService::scrubHomePaths(const JSONValue& value, std::string_view userName,
                                           const std::vector<std::string>& homeFolders) {
    if (const auto* text = value.as<JSONValue::String>())
        return JSONValue::string(maskUserHomeFolders(text->value, userName, homeFolders));
    if (const auto* array = value.as<JSONValue::Array>()) {
        std::vector<JSONValue> elements;
        elements.reserve(array->elements.size());
        for (const auto& element : array->elements)
            elements.push_back(scrubHomePaths(element, userName, homeFolders));
        return JSONValue::array(std::move(elements));
    }
    if (const auto* object = value.as<JSONValue::Object>()) {
        JSONValue::ObjectMembers members;
        for (const auto& [key, member] : object->members())
            members.emplace(key, scrubHomePaths(member, userName, homeFolders));
        return JSONValue::object(std::move(members));
    }
    return value;
}

JSONValue TelemetryService::scrubHomePaths(const JSONValue& value) {
    return scrubHomePaths(value, runningUserName(), runningHomeFolders());
}

// ---- the worker ------------------------------------------------------------------------------

void TelemetryService::run(std::stop_token stop) {
    // What the worker reads of the machine, read here rather than on a caller's thread.
    pendingFile_ =
        configuration_.pendingFileURL
            ? *configuration_.pendingFileURL
            : defaultPendingFileLocation(*configuration_.fs, configuration_.appSupportDirName);
    userName_ = configuration_.userName ? *configuration_.userName : runningUserName();
    homeFolders_ = configuration_.homeFolders ? *configuration_.homeFolders : runningHomeFolders();
    (void)sessionID();

    loadPending();
    flush();
    for (;;) {
        bool stopping = false;
        {
            // Idle is declared under the lock that shows the inbox empty and no save owed, so no
            // event can slip in between the check and the flag.
            std::unique_lock lock(mutex_);
            if (inbox_.empty() && !finalSaveOwedLocked()) {
                idle_ = true;
                changed_.notify_all();
            }
            // Also returns on a stop request, even with nothing to do; `stopping` then lets this
            // round queue and save once more before the loop ends.
            changed_.wait(lock, stop, [&] { return !inbox_.empty() || finalSaveOwedLocked(); });
            idle_ = false;
            stopping = stop.stop_requested();
        }
        const bool arrived = takeIncoming();
        if (arrived)
            savePending();
        serveFinalSave();
        if (stopping)
            break;
        // A flush that gave up is not repeated on a timer: what it left waits for the next tracked
        // event, or for the next run through the pending file.
        if (arrived)
            flush();
    }
    // Picks up events tracked after the last round took the inbox and before the worker ends.
    if (takeIncoming())
        savePending();
    serveFinalSave();
    std::lock_guard lock(mutex_);
    idle_ = true;
    changed_.notify_all();
}

bool TelemetryService::takeIncoming() {
    std::deque<Incoming> arrived;
    {
        // Swapping keeps the lock short: masking, logging and the `queued` callback run without
        // it, so callers of `track` do not wait for them.
        std::lock_guard lock(mutex_);
        arrived.swap(inbox_);
    }
    for (auto& item : arrived) {
        // At the limit the newest event is dropped and the older ones stay. An event being posted
        // still counts, as it leaves the queue only after its outcome.
        if (pending_.size() >= kQueueLimit) {
            log("Telemetry: dropping event \u201c" + item.eventName +
                "\u201d: " + std::to_string(kQueueLimit) + " events are already waiting");
            continue;
        }
        JSONProperties data;
        for (auto& [key, value] : item.eventData)
            data.emplace(key, finiteOrNull(scrubHomePaths(value, userName_, homeFolders_)));
        pending_.push_back(Event{sessionID(), telemetryTimestamp(item.time),
                                 configuration_.appVersion, std::move(item.eventName),
                                 std::move(data)});
        if (configuration_.queued)
            configuration_.queued(pending_.back());
    }
    // The loop moves the items' contents but leaves the items in place, so this also tells true
    // when every one was dropped at the limit.
    return !arrived.empty();
}

// Must be called on the worker thread, since it changes the queue. `work` must not throw, because
// an exception that leaves a thread ends the process, and must not touch the queue, which may grow
// meanwhile.
void TelemetryService::awaitWhileServing(const std::function<void()>& work) {
    {
        std::lock_guard lock(mutex_);
        // Reset before the helper starts: a value left from the last call would look like
        // completion, and a later reset could erase the new helper's signal and leave the wait
        // below without an end.
        helperDone_ = false;
    }
    std::jthread helper([&] {
        work();
        {
            std::lock_guard lock(mutex_);
            helperDone_ = true;
        }
        changed_.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return helperDone_ || !inbox_.empty() || finalSaveOwedLocked(); });
            // Finished work alone is not enough to return: events and save requests that came in
            // with it are served first. Leaving the function joins the helper.
            if (helperDone_ && inbox_.empty() && !finalSaveOwedLocked())
                return;
        }
        if (takeIncoming())
            savePending();
        serveFinalSave();
    }
}

void TelemetryService::serveFinalSave() {
    std::uint64_t owed = 0;
    {
        std::lock_guard lock(mutex_);
        if (!finalSaveOwedLocked())
            return;
        // Noted before the inbox is taken. A request made during the save gets a higher number,
        // stays owed and causes another save, which also covers events tracked just before it.
        owed = finalSaveRequests_;
    }
    takeIncoming();
    savePending();
    {
        std::lock_guard lock(mutex_);
        // Marked done even if the save failed, which `savePending` only logs; otherwise the same
        // request would be served over and over.
        finalSavesDone_ = owed;
    }
    changed_.notify_all();
}

void TelemetryService::loadPending() {
    auto& fs = *configuration_.fs;
    if (!fs.fileExists(pendingFile_.string()))
        return;
    try {
        // Checked before reading, so that an oversized file is not brought into memory, and again
        // on the bytes read, since the file may have grown in between.
        if (fs.attributesOfItem(pendingFile_.string()).size > kPendingFileReadLimit)
            throw PlatformError(EFBIG, "The file is larger than " +
                                           std::to_string(kPendingFileReadLimit) + " bytes.");
        const auto bytes = fs.readData(pendingFile_);
        if (bytes.size() > kPendingFileReadLimit)
            throw PlatformError(EFBIG, "The file is larger than " +
                                           std::to_string(kPendingFileReadLimit) + " bytes.");
        auto loaded = decodedEvents(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Events tracked since the start still wait in the inbox: the loaded ones go first.
        loaded.insert(loaded.end(), std::make_move_iterator(pending_.begin()),
                      std::make_move_iterator(pending_.end()));
        // Reached only when the whole document decoded. After any failure the queue stays as it
        // was and the service goes on without the file's events.
        pending_ = std::move(loaded);
    } catch (const std::exception& error) {
        log(std::string("Telemetry: couldn't load pending events: ") + error.what());
    }
}

void TelemetryService::flush() {
    if (isFlushing_ || closing())
        return;
    isFlushing_ = true;
    while (!pending_.empty() && !closing()) {
        // A copy, because `send` lets the worker append to `pending_` meanwhile, and a
        // reallocation would leave a reference dangling.
        const Event head = pending_.front();
        if (send(head, 0)) {
            // The front is still the event just sent, as arrivals are only appended. Saving after
            // each removal keeps a later run from posting it again.
            pending_.erase(pending_.begin());
            savePending();
        } else {
            savePending();
            // One event that stays undelivered ends the flush: the rest would most likely meet the
            // same outage, and stopping here keeps the order.
            break;
        }
    }
    isFlushing_ = false;
}

// True means that the event is finished with, delivered or dropped, and may leave the queue; false
// means that it stays.
bool TelemetryService::send(const Event& event, int attempt) {
    std::string body;
    try {
        body = encodedRequestBody(
            EventPayload::from(event, runID_, configuration_.appID, configuration_.runContext));
    } catch (const std::exception& error) {
        log("Telemetry: dropping event \u201c" + event.eventName +
            "\u201d that cannot be encoded: " + error.what());
        // Counted as finished, because encoding would fail the same way each time and the event
        // would block the queue for good.
        return true;
    }
    // Stays empty when there is no channel or no HTTP response came; both then go the way of a
    // server error.
    std::optional<int> status;
    if (urlSession_)
        awaitWhileServing([&] {
            // Written on the helper thread, which has been joined by the time `status` is read
            // below.
            status = urlSession_->post(configuration_.endpointURL, body, stopSends_.get_token());
        });
    if (status && *status >= 200 && *status <= 299)
        return true;
    // 408 and 429 ask for a later try: kept like a server error.
    if (status && *status >= 400 && *status <= 499 && *status != 408 && *status != 429) {
        log("Telemetry: dropping event after " + std::to_string(*status) +
            " (likely event_name or schema mismatch)");
        // Other 4xx answers reject the request itself, so repeating it unchanged would keep the
        // events behind it waiting.
        return true;
    }
    return sendWithRetry(event, attempt);
}

bool TelemetryService::sendWithRetry(const Event& event, int attempt) {
    // `send` and this function call each other. Attempts 0 and 1 may be followed by another and
    // attempt 2 may not, so an event is posted at most three times per flush.
    if (attempt > 1)
        return false;
    // Attempt 0 waits 0.25 * 2 = 0.5 s, attempt 1 waits 0.25 * 4 = 1.0 s.
    const Seconds wait(0.25 * std::pow(2.0, attempt + 1));
    // A stopped wait ends early; the retry still goes.
    awaitWhileServing([&] { configuration_.clock->sleepFor(wait, stopSends_.get_token()); });
    return send(event, attempt + 1);
}

// Writes the whole queue each time and lets no file error out: a failed save is logged and the
// queue in memory stays complete, so the next save can make up for it.
void TelemetryService::savePending() {
    auto& fs = *configuration_.fs;
    try {
        fs.createDirectory(pendingFile_.parent_path(), true);
    } catch (const std::exception& error) {
        log(std::string("Telemetry: couldn't persist pending events: ") + error.what());
        return;
    }
    // An empty queue is stored as no file at all, which `loadPending` takes as nothing to load.
    if (pending_.empty()) {
        if (fs.fileExists(pendingFile_.string())) {
            try {
                fs.removeItem(pendingFile_);
            } catch (const std::exception&) {
            }
        }
        return;
    }
    try {
        const std::string text = encodedEvents(pending_);
        fs.writePrivateData(std::vector<std::uint8_t>(text.begin(), text.end()), pendingFile_);
    } catch (const std::exception& error) {
        log(std::string("Telemetry: couldn't persist pending events: ") + error.what());
    }
}

// ---- session, version, run context -----------------------------------------------------------

std::string SessionID::load() const {
    const std::string key = userDefaultsPrefix + ".session_id";
    // A stored text that is not a UUID is treated like a missing one and replaced below. Without a
    // store, the new identifier lasts only as long as its holder.
    if (store)
        if (const auto stored = store->string(key))
            if (auto uuid = canonicalUUID(*stored))
                return *uuid;
    std::string fresh = makeUUIDString();
    try {
        if (store)
            store->set(KeyValue(fresh), key);
    } catch (const std::exception&) {
        // Not stored: this run still has its identifier; the next run makes another.
    }
    return fresh;
}

bool telemetryDisabled(const std::optional<std::string>& variable) {
    // An absent variable never equals a text, so unset, empty, "0" and "true" all leave telemetry
    // on.
    return variable == "1";
}

std::string telemetryAppVersion(const std::optional<std::string>& shortVersion,
                                const std::optional<std::string>& buildVersion) {
    // "1.4" and "27" give "1.4 (27)"; with both missing the text is "0.0 (0)".
    return shortVersion.value_or("0.0") + " (" + buildVersion.value_or("0") + ")";
}

std::string telemetryAppVersion() {
    return telemetryAppVersion(nonEmpty(QRVN_APP_VERSION), nonEmpty(QRVN_APP_BUILD));
}

std::string telemetryRunContext(std::string_view version,
                                const std::optional<std::string>& runContextVariable) {
    // `substr` also accepts a text shorter than five characters. With the variable unset, "0.0.0
    // (7)" gives "dev" and "1.4 (27)" gives "release"; a development build cannot report
    // "release", even when the variable says so.
    if (version.substr(0, 5) == "0.0.0")
        return runContextVariable && *runContextVariable != "release" ? *runContextVariable : "dev";
    return runContextVariable.value_or("release");
}

std::string telemetryRunContext(std::string_view version) {
    return telemetryRunContext(version, environmentValue("QRVN_RUN_CONTEXT"));
}

} // namespace qrvn
