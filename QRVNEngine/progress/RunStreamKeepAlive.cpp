#include "progress/RunStreamKeepAlive.h"

#include "services/PrivilegedExecutor.h"
#include "support/TemporaryFiles.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace qrvn {

namespace {

using Event = RunStreamKeepAlive::Event;
using Stream = RunStreamKeepAlive::Stream;
using Continuation = SetupRemediationRunner::Continuation;
using TimePoint = Clock::TimePoint;

double secondsBetween(TimePoint from, TimePoint to) { return Seconds(to - from).count(); }

bool isTerminalEvent(const Event& event) {
    return event.as<Event::Completed>() || event.as<Event::Canceled>();
}

// What the two tasks of one wrapped stream share. `lock` guards the three fields under it.
struct KeepAliveState {
    const TimePoint start;
    std::mutex lock;
    TimePoint lastActivity; // the last upstream event or the last line of the keep-alive's own
    TimePoint lastUpstream; // the last upstream event of any kind
    bool terminal = false;

    explicit KeepAliveState(TimePoint now) : start(now), lastActivity(now), lastUpstream(now) {}
};

// One wrapped stream's tasks and what they reach; each task holds it by shared ownership.
struct Wrapped {
    RunStreamKeepAlive config;
    Continuation out;
    KeepAliveState state;
    // One stop for both tasks: the reader's leaving, a stop by the watchdog and the end of the
    // forwarder each end the pair.
    std::stop_source tasks;

    Wrapped(RunStreamKeepAlive c, Continuation o)
        : config(std::move(c)), out(std::move(o)), state(config.clock->now()) {}

    void forward(Stream upstream, const std::shared_ptr<RunStreamKeepAlive::UpstreamActivity>&
                                      activity) {
        {
            // Dropping the upstream stream stops the remedy's process; it also ends next().
            std::stop_callback drop(tasks.get_token(), [&upstream] { upstream.cancel(); });
            while (auto event = upstream.next()) {
                const auto now = config.clock->now();
                const bool terminal = isTerminalEvent(*event);
                // Recorded before the line is passed on, so that a reader who has it finds it
                // recorded. The activity's lock is taken alone.
                if (activity && event->as<Event::Output>())
                    activity->record(now);
                {
                    std::lock_guard guard(state.lock);
                    if (state.terminal)
                        return; // a stop came first: nothing more is passed on
                    state.lastUpstream = now;
                    state.lastActivity = now;
                    state.terminal = terminal;
                    // Passed on under the lock, so that a stop's line and completion, which are
                    // sent once `terminal` is set, always come last.
                    out.send(std::move(*event));
                }
                if (terminal) {
                    out.finish();
                    break;
                }
            }
        }
        {
            std::lock_guard guard(state.lock);
            state.terminal = true;
        }
        out.finish(); // no completion is made up for an upstream stream that just ended
        tasks.request_stop();
    }

    void watch() {
        const auto token = tasks.get_token();
        if (isTerminal())
            return;
        StallGate gate = config.gate;
        std::optional<TimePoint> passwordWaitStart;
        // A pause of 0 would spin the processor.
        const double tick = std::isfinite(config.tick) && config.tick > 0
                                ? config.tick
                                : RunStreamKeepAlive::standardTick;
        for (;;) {
            config.clock->sleepFor(Seconds(tick), token); // a stop ends it early
            if (isTerminal() || token.stop_requested())
                return;
            const auto now = config.clock->now();
            const double elapsed = secondsBetween(state.start, now);
            bool announce = false;

            if (config.awaitingPassword && config.awaitingPassword()) {
                if (!passwordWaitStart) {
                    passwordWaitStart = now;
                    announce = true;
                }
            } else if (passwordWaitStart) {
                // The dialog closed: the stall clock and the disk comparison start again.
                passwordWaitStart.reset();
                {
                    std::lock_guard guard(state.lock);
                    state.lastUpstream = now;
                }
                gate = config.gate;
            }

            if (config.absoluteTimeout > 0 && elapsed >= config.absoluteTimeout) {
                if (passwordWaitStart) {
                    const auto waited = wholeSeconds(secondsBetween(*passwordWaitStart, now));
                    stop(line(config.passwordStopLine, waited >= 60 ? waited / 60 : 1));
                } else {
                    stop(line(config.capLine, wholeSeconds(elapsed)));
                }
                return;
            }

            TimePoint lastActivity, lastUpstream;
            {
                std::lock_guard guard(state.lock);
                lastActivity = state.lastActivity;
                lastUpstream = state.lastUpstream;
            }
            const bool quiet =
                config.heartbeat > 0 && secondsBetween(lastActivity, now) >= config.heartbeat;

            if (passwordWaitStart) {
                // No stall while the dialog waits for the user.
                if (announce || quiet)
                    emitHeartbeat(config.passwordWaitLine ? config.passwordWaitLine()
                                                          : std::string(),
                                  now);
            } else {
                if (config.stallTimeout > 0 &&
                    secondsBetween(lastUpstream, now) >= config.stallTimeout &&
                    gate.confirmsStall(now)) {
                    double silent = 0;
                    {
                        std::lock_guard guard(state.lock);
                        silent = secondsBetween(state.lastUpstream, now);
                    }
                    stop(line(config.timeoutLine, wholeSeconds(silent)));
                    return;
                }
                if (quiet)
                    emitHeartbeat(line(config.heartbeatLine, wholeSeconds(elapsed)), now);
            }
            if (isTerminal())
                return;
        }
    }

private:
    static std::string line(const std::function<std::string(std::int64_t)>& make,
                            std::int64_t value) {
        return make ? make(value) : std::string();
    }

    bool isTerminal() {
        std::lock_guard guard(state.lock);
        return state.terminal;
    }

    // The text is made first; it is passed on only while the stream is still open.
    void emitHeartbeat(std::string text, TimePoint now) {
        std::lock_guard guard(state.lock);
        if (state.terminal)
            return;
        out.send(Event::heartbeat(std::move(text)));
        state.lastActivity = now;
    }

    void stop(std::string text) {
        {
            std::lock_guard guard(state.lock);
            if (state.terminal)
                return;
            state.terminal = true;
        }
        out.send(Event::output(std::move(text)));
        out.send(Event::completed(-1));
        tasks.request_stop(); // the forwarder drops the upstream stream
        out.finish();
    }
};

} // namespace

std::int64_t wholeSeconds(double seconds) {
    if (std::isnan(seconds))
        return 0;
    constexpr double limit = 9.0e18; // within std::int64_t
    if (seconds >= limit)
        return static_cast<std::int64_t>(limit);
    if (seconds <= -limit)
        return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(std::trunc(seconds));
}

Stream RunStreamKeepAlive::wrap(Stream upstream, std::shared_ptr<UpstreamActivity> activity) const {
    auto [stream, continuation] = Stream::make();
    RunStreamKeepAlive config = *this;
    if (!config.clock)
        config.clock = Clock::system();
    auto wrapped = std::make_shared<Wrapped>(std::move(config), continuation);

    // Both tasks run on the shared stop of `wrapped`; they are detached and hold it by shared
    // ownership, so nothing waits for them and nothing they touch goes away under them.
    std::jthread forwarder(
        [wrapped, activity = std::move(activity)](std::stop_token,
                                                  Stream upstream) mutable {
            wrapped->forward(std::move(upstream), activity);
        },
        std::move(upstream));
    std::jthread watchdog([wrapped](std::stop_token) { wrapped->watch(); });
    forwarder.detach();
    watchdog.detach();
    continuation.setOnTermination([wrapped] { wrapped->tasks.request_stop(); });
    return std::move(stream);
}

Stream cancelledRunStream() {
    auto [stream, continuation] = Stream::make();
    continuation.send(Event::canceled());
    continuation.finish();
    return std::move(stream);
}

std::string durationWording(std::int64_t seconds) {
    if (seconds == 1)
        return "1 second";
    if (seconds < 60)
        return std::to_string(seconds) + " seconds";
    if (seconds < 120)
        return "1 minute";
    return std::to_string(seconds / 60) + " minutes";
}

std::string keepAliveHeartbeatLine(std::int64_t seconds) {
    return "Still working, " + durationWording(seconds) +
           " so far. Some steps take several minutes. Keep this window open.";
}

std::string passwordWaitLine() {
    return "Waiting for your Mac password. Type the password you use to log in to this Mac in the "
           "box that appeared. Can't see the box? It may be behind another window.";
}

std::string passwordStopLine(std::int64_t minutes, bool loginShellSwitch) {
    return "This step waited " + std::to_string(minutes) + " minutes " +
           "for your Mac password and was stopped" +
           (loginShellSwitch
                ? ". You can try again and type your password when the box appears."
                : ". You can try again and type your password when the box appears, or install "
                  "it yourself in a terminal.");
}

bool promptMarkerIsOpen(const FileSystemOperating& fs, const std::filesystem::path& folder,
                        unsigned owner) {
    try {
        // attributesOfItem does not follow a link, so a link never counts as the marker.
        const auto attributes =
            fs.attributesOfItem((folder / PrivilegedExecutor::markerName).string());
        return attributes.type == FileType::regular && attributes.ownerAccountID == owner;
    } catch (...) {
        return false;
    }
}

bool promptMarkerIsOpen(const FileSystemOperating& fs) {
    try {
        return promptMarkerIsOpen(fs, privateTemporaryDirectory(),
                                  static_cast<unsigned>(::geteuid()));
    } catch (...) {
        return false;
    }
}

} // namespace qrvn
