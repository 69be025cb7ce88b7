#pragma once
// The record of the application's run. When a run begins it writes a run-in-progress marker
// (the run identifier and the process id) into user defaults, and removes it when the
// application quits, so that the next launch reports a run that ended without quitting
// ("previous_run_unclean"). It sends "app_quit" once when the application quits and
// "window_closed" for the first main window that closes, counts the step runs in flight (while
// any runs, the application refuses to quit) and names the screen on show for those events.
//
// Main thread only: nothing here is locked.

#include "services/KeyValueStoring.h"
#include "support/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qrvn {

// Where the lifecycle's events go. Implementations hand each event on without waiting for its
// delivery.
struct RunLifecycleEvents {
    virtual ~RunLifecycleEvents() = default;
    // "previous_run_unclean" {"previous_run_id"}
    virtual void previousRunUnclean(const std::string& previousRunID) = 0;
    // "app_quit" {"last_screen", "uptime_s"}
    virtual void appQuit(const std::string& lastScreen, std::int64_t uptimeSeconds) = 0;
    // "window_closed" {"last_screen", "uptime_s"}
    virtual void windowClosed(const std::string& lastScreen, std::int64_t uptimeSeconds) = 0;
    // "app_launched" without properties
    virtual void appLaunched() = 0;
};

// The events as usage telemetry (`TelemetryEvents`); the shared instance's.
struct TelemetryRunLifecycleEvents final : RunLifecycleEvents {
    void previousRunUnclean(const std::string& previousRunID) override;
    void appQuit(const std::string& lastScreen, std::int64_t uptimeSeconds) override;
    void windowClosed(const std::string& lastScreen, std::int64_t uptimeSeconds) override;
    void appLaunched() override;
};

class RunLifecycle {
public:
    // The marker's keys; unlike every other key of the application they carry no edition prefix.
    static constexpr const char* runInProgressKey = "qrvn_run_in_progress";
    static constexpr const char* runInProgressPidKey = "qrvn_run_in_progress_pid";

    // `launchDate` is the clock's now.
    RunLifecycle(std::shared_ptr<KeyValueStoring> store, std::shared_ptr<RunLifecycleEvents> events,
                 std::shared_ptr<Clock> clock = Clock::system());
    RunLifecycle(const RunLifecycle&) = delete;
    RunLifecycle& operator=(const RunLifecycle&) = delete;

    // The instance of the process, made on first use over the live services' user defaults.
    static RunLifecycle& shared();

    // Names the screen on show; "welcome" until the root view installs its own.
    std::function<std::string()> currentScreen;
    // Whether a process id belongs to a live copy of this application; isLiveCopy by default.
    std::function<bool(std::int32_t)> isRunningCopy;
    // Connects the application's will-terminate notice to quit() and its window-close notices to
    // noteMainWindowClosed(); installed by the application shell, run by the first beginRun.
    std::function<void()> registerObservers;

    // The root view's launch bookkeeping: whether this process's launch event was sent (later
    // appearances send "app_reopened"), and when the root view last appeared.
    bool didEmitLaunch = false;
    Clock::TimePoint lastAppearance;

    // Step runs in progress. The step progress view raises it when a run of its remedies starts
    // and lowers it, never below 0, when that run ends.
    int inFlightCount = 0;
    void stepRunStarted() { ++inFlightCount; }
    void stepRunEnded() { inFlightCount = inFlightCount > 0 ? inFlightCount - 1 : 0; }

    // Installs the screen function; reports an unclean previous run (a marker of another run
    // whose process id is not usable or not that of a live copy); writes this run's marker,
    // replacing any other; registers the observers the first time.
    void beginRun(const std::string& runID, std::function<std::string()> screen, std::int32_t pid);
    // Once per process: removes the marker when it is still this run's, then sends "app_quit"
    // (also when no run was armed).
    void quit();
    // Sends "window_closed" for the first closing window that is no sheet, has no parent window
    // and can become the main window; everything else is ignored. Leaves the marker alone.
    void noteMainWindowClosed(bool isSheet, bool hasParent, bool canBecomeMain);
    // Sends "app_launched" without properties (the launch event when there is no machine profile
    // to describe).
    void trackBareLaunch();

    // Whether a live process with that id is a copy of this application.
    static bool isLiveCopy(std::int32_t pid);

    Clock::TimePoint launchDate() const { return launchDate_; }
    bool didRegisterObserver() const { return didRegisterObserver_; }
    bool didQuit() const { return didQuit_; }
    bool didEmitWindowClosed() const { return didEmitWindowClosed_; }
    const std::optional<std::string>& armedRunID() const { return armedRunID_; }

private:
    std::shared_ptr<KeyValueStoring> store_;
    std::shared_ptr<RunLifecycleEvents> events_;
    std::shared_ptr<Clock> clock_;
    Clock::TimePoint launchDate_;
    bool didRegisterObserver_ = false;
    bool didQuit_ = false;
    bool didEmitWindowClosed_ = false;
    std::optional<std::string> armedRunID_;

    std::int64_t uptimeSeconds() const;
    bool previousRunWasUnclean(const std::optional<std::string>& previousRunID,
                               const std::optional<std::string>& previousPid,
                               const std::string& runID, std::int32_t pid) const;
};

} // namespace qrvn
