/*
 * Detects runs that ended without quitting by means of two stored values, a run id and a process
 * id. beginRun first judges what the previous run left behind and only then writes its own marker;
 * quit removes that marker if it is still this run's. Flags limit the quit and window-closed
 * events to one each per instance, and both carry the screen name and the uptime. Events leave
 * through an interface whose implementation here forwards them to telemetry.
 */
#include "flow/RunLifecycle.h"

#include "services/AppServices.h"
#include "services/RunningCopy.h"
#include "telemetry/TelemetryEvents.h"

#include <limits>

namespace qrvn {

namespace {

// The marker's process id: an optional sign and decimal digits that fit a 32-bit signed
// integer. Nothing for anything else, nor for ids of 0 or below, which name no single process.
std::optional<std::int32_t> markerPid(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // A sign without digits, or an empty text, ends here; "+42" goes on and yields 42.
    if (at == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
        // Testing after each digit keeps the 64-bit value from overflowing however long the text
        // is: "2147483648" is refused at its tenth digit, one above the 32-bit maximum.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt; // too large for 32 bits (a negative id is refused below)
    }
    if (negative || value == 0)
        return std::nullopt;
    return std::int32_t(value);
}

} // namespace

// Members are initialised in declaration order, so clock_ is set before launchDate_ reads it. The
// clock parameter has been moved from by then, and declaring launchDate_ before clock_ would read
// an unset pointer.
RunLifecycle::RunLifecycle(std::shared_ptr<KeyValueStoring> store,
                           std::shared_ptr<RunLifecycleEvents> events, std::shared_ptr<Clock> clock)
    : currentScreen([] { return std::string("welcome"); }),
      isRunningCopy(&RunLifecycle::isLiveCopy), store_(std::move(store)),
      events_(std::move(events)), clock_(std::move(clock)), launchDate_(clock_->now()) {
    lastAppearance = launchDate_;
}

RunLifecycle& RunLifecycle::shared() {
    // The live services' store: one writer of the user-defaults file in the process.
    static RunLifecycle lifecycle(AppServices::live().store,
                                  std::make_shared<TelemetryRunLifecycleEvents>(), Clock::system());
    return lifecycle;
}

bool RunLifecycle::previousRunWasUnclean(const std::optional<std::string>& previousRunID,
                                         const std::optional<std::string>& previousPid,
                                         const std::string& runID, std::int32_t pid) const {
    // Without an earlier run id there is nothing to report, and a marker with this run's own id
    // comes from a repeated beginRun.
    if (!previousRunID || previousRunID->empty() || *previousRunID == runID)
        return false;
    // Only a live copy of this application that is not this process vouches for the marker.
    const auto other = previousPid ? markerPid(*previousPid) : std::nullopt;
    // With this process at 700, a marker pid of 500 counts as clean only while 500 is a live copy.
    // A pid of 700 counts as unclean, since this process cannot vouch for another run.
    return !(other && *other != pid && isRunningCopy && isRunningCopy(*other));
}

void RunLifecycle::beginRun(const std::string& runID, std::function<std::string()> screen,
                            std::int32_t pid) {
    currentScreen = std::move(screen);
    // Both values must be read before the writes below replace them.
    const auto previousRunID = store_->string(runInProgressKey);
    const auto previousPid = store_->string(runInProgressPidKey);
    if (previousRunWasUnclean(previousRunID, previousPid, runID, pid))
        events_->previousRunUnclean(*previousRunID);
    store_->set(KeyValue(runID), runInProgressKey);
    store_->set(KeyValue(std::to_string(pid)), runInProgressPidKey);
    armedRunID_ = runID;
    // The flag stays down while no registerObservers is installed, so a later beginRun can still
    // connect them.
    if (!didRegisterObserver_ && registerObservers) {
        didRegisterObserver_ = true;
        registerObservers();
    }
}

void RunLifecycle::quit() {
    if (didQuit_)
        return;
    didQuit_ = true;
    if (armedRunID_) {
        // Another copy that took the marker over since keeps it.
        const auto marker = store_->string(runInProgressKey);
        if (marker && *marker == *armedRunID_) {
            store_->set(std::nullopt, runInProgressKey);
            store_->set(std::nullopt, runInProgressPidKey);
        }
    }
    const std::string screen = currentScreen ? currentScreen() : std::string("welcome");
    events_->appQuit(screen, uptimeSeconds());
}

void RunLifecycle::noteMainWindowClosed(bool isSheet, bool hasParent, bool canBecomeMain) {
    // Ignored windows leave the flag down, so a sheet that closes first does not use up the event.
    if (isSheet || hasParent || !canBecomeMain || didEmitWindowClosed_)
        return;
    didEmitWindowClosed_ = true;
    const std::string screen = currentScreen ? currentScreen() : std::string("welcome");
    events_->windowClosed(screen, uptimeSeconds());
}

void TelemetryRunLifecycleEvents::previousRunUnclean(const std::string& previousRunID) {
    TelemetryEvents::send("previous_run_unclean",
                          {{"previous_run_id", JSONValue::string(previousRunID)}});
}

void TelemetryRunLifecycleEvents::appQuit(const std::string& lastScreen, std::int64_t uptime) {
    TelemetryEvents::appQuit(lastScreen, uptime);
}

void TelemetryRunLifecycleEvents::windowClosed(const std::string& lastScreen, std::int64_t uptime) {
    TelemetryEvents::windowClosed(lastScreen, uptime);
}

void TelemetryRunLifecycleEvents::appLaunched() {
    TelemetryEvents::send("app_launched", {});
}

void RunLifecycle::trackBareLaunch() {
    events_->appLaunched();
}

bool RunLifecycle::isLiveCopy(std::int32_t pid) {
    return isRunningCopyOfThisApplication(pid);
}

std::int64_t RunLifecycle::uptimeSeconds() const {
    // Whole seconds, cut towards zero.
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - launchDate_).count();
}

} // namespace qrvn
