#pragma once
// The one place where usage events leave the application. `track` stamps an event with the
// session identifier, the time and the version, and hands it to the service's worker thread;
// the worker masks the home folder, queues the event, keeps the queue in the pending file and
// posts the events one at a time, with two retries 0.5 s and 1.0 s apart. Nothing is reported
// to the callers: failures go to the log as lines beginning "Telemetry: ".
//
// One worker thread owns the queue. Its first job loads the pending file; events tracked
// meanwhile wait and are queued after the loaded ones. Only the worker posts, so one flush
// loop runs at a time, and events tracked during a post or a retry wait are queued (and the
// queue saved) at once and delivered by the running loop.
//
// Tests make their own service from a `Configuration` (a fake `TelemetryPosting`, a
// `test::ManualClock` for the retry waits, a temporary pending file, a log sink), track
// events, and call `waitUntilIdle` before they look; `TelemetryEvents::ScopedTarget`
// (telemetry/TelemetryEvents.h) points the event builders at such a service. tests/fakes/
// TelemetryRecorder does both.

#include "services/FileSystemOperating.h"
#include "services/KeyValueStoring.h"
#include "support/Clock.h"
#include "telemetry/JSONValue.h"
#include "telemetry/TelemetryPosting.h"
#include "telemetry/TelemetryRecords.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qrvn {

class TelemetryService {
public:
    struct Configuration {
        std::string endpointURL;
        std::string anonKey;
        std::string appVersion;
        std::string appID;
        std::string runContext;
        bool disabled = false; // `track` records nothing; a pending file is still sent
        // Makes the channel for the posts; called once, by the constructor.
        std::function<std::shared_ptr<TelemetryPosting>()> urlSessionFactory;
        std::shared_ptr<KeyValueStoring> kvStore;            // holds the session identifier
        std::shared_ptr<FileSystemOperating> fs;             // the pending file and its folder
        std::optional<std::filesystem::path> pendingFileURL; // default: see TelemetryRecords.h
        std::string userDefaultsPrefix; // the session identifier's key: this + ".session_id"
        std::string appSupportDirName;  // the default pending file's folder

        // Seams (the live values by default).
        std::shared_ptr<Clock> clock = Clock::system();                   // the retry waits
        std::function<std::chrono::system_clock::time_point()> wallClock; // event timestamps
        std::function<void(const std::string& line)> log; // system log and standard error
        std::optional<std::string> userName;              // whose home folder is masked
        std::optional<std::vector<std::string>> homeFolders;
        // Sees each event as it enters the queue (stamped and masked), on the worker thread.
        std::function<void(const Event&)> queued;

        // The application's: the deployment's endpoint and key (QRVN_TELEMETRY_HOST and
        // QRVN_TELEMETRY_ANON_KEY, set when building, overridden by variables of those names
        // in the environment), the build's version, the edition in force, the run context,
        // QRVN_TELEMETRY_DISABLED (`telemetryDisabled`), the live settings store and file
        // system. Built once.
        static const Configuration& live();
        // The records address under the telemetry host setting (trailing "/" dropped).
        static std::string recordsAddress(std::string host);
    };

    // At most this many events wait; a further one is dropped with a log line.
    static constexpr std::size_t kQueueLimit = 2000;
    // `finishBeforeExit` waits at most this long by default.
    static constexpr std::chrono::milliseconds kFinalSaveBound{1000};

    // Starts the worker, whose first job loads the pending file. Does no I/O itself.
    explicit TelemetryService(Configuration configuration);
    // Stops a post in flight, saves the queue once and joins the worker.
    ~TelemetryService();
    TelemetryService(const TelemetryService&) = delete;
    TelemetryService& operator=(const TelemetryService&) = delete;

    // The process-wide service, made on first use with `Configuration::live()`.
    static TelemetryService& shared();

    // Records an event: never blocks beyond a short lock, never does I/O, never fails. A
    // value that JSON cannot hold (a non-finite number) is sent as null.
    void track(std::string eventName, JSONProperties eventData);

    // For quitting: ends a post or retry wait in flight, queues what was tracked, saves the
    // queue and stops posting (later events are still queued and saved). Waits for that save
    // at most `bound`.
    void finishBeforeExit(std::chrono::milliseconds bound = kFinalSaveBound);

    // Waits (real time, at most `timeout`) until the worker has nothing left to do: the load is
    // done, every tracked event queued, and no post or retry wait is under way. For tests.
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const Configuration& configuration() const { return configuration_; }
    // The persisted session identifier (`SessionID::load`), canonical upper-case text; loaded
    // by the worker, or by the first caller that asks before it.
    const std::string& sessionID() const;
    // A new random identifier for every service, canonical upper-case text.
    const std::string& runID() const { return runID_; }

    // Masks the user's home folder in every text of the value (see maskUserHomeFolders in
    // services/PrivacyScrubber.h); array elements and object values too, never keys.
    static JSONValue scrubHomePaths(const JSONValue& value, std::string_view userName,
                                    const std::vector<std::string>& homeFolders);
    // As above, for the account that runs the application.
    static JSONValue scrubHomePaths(const JSONValue& value);

    // The live channel: `LiveTelemetryPoster` with the bearer key.
    static std::shared_ptr<TelemetryPosting> makeURLSession(std::string anonKey);

private:
    struct Incoming {
        std::string eventName;
        JSONProperties eventData;
        std::chrono::system_clock::time_point time;
    };

    void run(std::stop_token stop);
    void loadPending();
    void flush();
    bool send(const Event& event, int attempt);
    bool sendWithRetry(const Event& event, int attempt);
    void savePending();
    // Moves what was tracked into the queue; true when anything came.
    bool takeIncoming();
    // Runs `work` on a helper thread; meanwhile queues (and saves) what is tracked and serves
    // final-save requests.
    void awaitWhileServing(const std::function<void()>& work);
    void serveFinalSave();
    bool finalSaveOwedLocked() const { return finalSavesDone_ != finalSaveRequests_; }
    bool closing() const;
    void log(const std::string& line) const;

    const Configuration configuration_;
    const std::string runID_;
    const std::shared_ptr<TelemetryPosting> urlSession_;
    mutable std::once_flag sessionOnce_;
    mutable std::string sessionID_;
    std::stop_source stopSends_;

    // The worker's own.
    std::filesystem::path pendingFile_;
    std::string userName_;
    std::vector<std::string> homeFolders_;
    std::vector<Event> pending_;
    bool isFlushing_ = false;

    // Shared with callers, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Incoming> inbox_;
    bool idle_ = false;
    bool closing_ = false;
    bool helperDone_ = false;
    std::uint64_t finalSaveRequests_ = 0;
    std::uint64_t finalSavesDone_ = 0;

    std::jthread worker_; // last: starts after everything above exists
};

// The session identifier kept in the settings under `userDefaultsPrefix` + ".session_id".
struct SessionID {
    std::shared_ptr<KeyValueStoring> store;
    std::string userDefaultsPrefix;

    // The stored UUID (read in either case); when none is stored or it is not a UUID, a new
    // random one, stored in its canonical upper-case text. Gives the canonical text.
    std::string load() const;
};

// "<short version> (<build>)", "0.0" and "0" standing in for a missing part.
std::string telemetryAppVersion(const std::optional<std::string>& shortVersion,
                                const std::optional<std::string>& buildVersion);
// Whether the value of QRVN_TELEMETRY_DISABLED turns telemetry off: exactly when it is "1".
bool telemetryDisabled(const std::optional<std::string>& variable);

// This build's version (the CMake settings QRVN_APP_VERSION and QRVN_APP_BUILD).
std::string telemetryAppVersion();

// The run context reported with each event, from the version text and the value of
// QRVN_RUN_CONTEXT (absent when unset): a development build (version "0.0.0…") reports the
// variable unless it is unset or "release", then "dev"; any other build the variable, even
// empty, else "release".
std::string telemetryRunContext(std::string_view version,
                                const std::optional<std::string>& runContextVariable);
// As above, reading QRVN_RUN_CONTEXT from the environment.
std::string telemetryRunContext(std::string_view version);

} // namespace qrvn
