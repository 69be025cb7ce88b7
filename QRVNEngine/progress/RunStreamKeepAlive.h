#pragma once
// The keep-alive between one running remedy's event stream and its reader. It passes every event
// on unchanged and adds its own: a heartbeat line while the step is quiet, a notice while the
// system password dialog is open, and, when the step has been silent too long with no disk
// activity or has run past an absolute cap, one explanatory `output` line followed by
// `completed(-1)`, after which the stream ends. Nothing ever follows a terminal event: once
// `completed` or `canceled` has passed (or a stop has begun), neither an upstream event nor a
// heartbeat is passed on, so a stopped step is never classified by its process's late exit code.
//
// Two tasks carry a wrapped stream: the forwarder reads the upstream stream, the watchdog wakes
// every `tick` on the injected clock. They share one small state behind one lock; no lock is
// ever held together with another, nor across a wait.

#include "progress/StallGate.h"
#include "runner/SetupRemediationRunner.h"
#include "services/FileSystemOperating.h"
#include "support/Clock.h"
#include "support/Guarded.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qrvn {

struct RunStreamKeepAlive {
    using Event = SetupRemediationRunner::Event;
    using Stream = SetupRemediationRunner::Stream;
    using TimePoint = Clock::TimePoint;

    // When the wrapped step last produced an `output` line. One object per progress view, shared
    // by every stream it wraps and read by the escalation ticker; its lock is its own.
    class UpstreamActivity {
    public:
        void record(TimePoint when) { last_.set(when); }
        void clear() { last_.set(std::nullopt); }
        std::optional<TimePoint> last() const { return last_.get(); }

    private:
        Guarded<std::optional<TimePoint>> last_;
    };

    // Seconds; 0 or less turns each check off.
    double heartbeat = 15;
    double stallTimeout = 600;
    double absoluteTimeout = 1800;
    // Must confirm a stall by the disk staying still; the watchdog keeps its own copy.
    StallGate gate{};
    // True while the system password dialog is open. None: never.
    std::function<bool()> awaitingPassword{};
    double tick = 1; // between two passes of the watchdog
    // The texts. Each is given whole seconds (truncated toward zero) or, for the password stop,
    // whole minutes; heartbeat and cap count from the start, the stall from the last upstream
    // event.
    std::function<std::string(std::int64_t seconds)> heartbeatLine{};
    std::function<std::string(std::int64_t seconds)> timeoutLine{};
    std::function<std::string(std::int64_t seconds)> capLine{};
    std::function<std::string()> passwordWaitLine{};
    std::function<std::string(std::int64_t minutes)> passwordStopLine{};
    // Time and every pause of the watchdog.
    std::shared_ptr<Clock> clock = Clock::system();

    // Starts the forwarder and the watchdog at once and returns the wrapped stream (unbounded).
    // The reader's leaving stops both tasks and drops the upstream stream, which stops the
    // remedy's process.
    Stream wrap(Stream upstream, std::shared_ptr<UpstreamActivity> activity = nullptr) const;

    // The timings the step run loop uses for every remedy.
    static constexpr double standardHeartbeat = 15;
    static constexpr double standardStallTimeout = 600;
    static constexpr double standardAbsoluteTimeout = 1800;
    static constexpr double standardTick = 1;
    static constexpr double standardProbeInterval = 30;
};

// A stream that yields one `canceled` event and ends: what a run cancelled before its remedy
// could start reads in place of the remedy's stream.
SetupRemediationRunner::Stream cancelledRunStream();

// "1 second", "<n> seconds" (0 and under a minute), "1 minute" (60 to 119), "<n / 60> minutes".
std::string durationWording(std::int64_t seconds);

// A span of time in whole seconds, truncated toward zero (NaN counts as 0; the far ends clamp).
std::int64_t wholeSeconds(double seconds);

// The keep-alive's own lines.
std::string keepAliveHeartbeatLine(std::int64_t seconds);
std::string passwordWaitLine();
// The word after the number is always " minutes ". The login-shell switch's form does not send
// the user to a terminal.
std::string passwordStopLine(std::int64_t minutes, bool loginShellSwitch);

// Whether the password dialog's marker is open: a regular file (not a link) named
// "qrvn-privileged-prompt-open" owned by `owner`, directly in `folder`, the user's private
// temporary folder. A marker of another account, or one elsewhere, never counts, so nobody
// else can hold off the stall stops. Never fails: a marker that cannot be read is not open.
bool promptMarkerIsOpen(const FileSystemOperating& fs, const std::filesystem::path& folder,
                        unsigned owner);
// The same in this user's private temporary folder, owned by this process's user.
bool promptMarkerIsOpen(const FileSystemOperating& fs);

} // namespace qrvn
