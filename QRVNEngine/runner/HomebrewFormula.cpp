// The shared Homebrew formula install of the remedies, and the refresh of Homebrew's index that
// runs before the first Homebrew install once the user accepted it.
#include "runner/ReadingDeadline.h"
#include "runner/SetupRemediationRunner.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"

#include <atomic>

namespace qrvn {

namespace {
using Runner = SetupRemediationRunner;
using Event = Runner::Event;

constexpr std::string_view kNoHomebrew =
    "Homebrew isn't installed yet, so this step can't run. Install Homebrew first.";
constexpr std::string_view kRefreshing = "Refreshing Homebrew's list of software…";
constexpr std::string_view kRefreshFailed =
    "Couldn't refresh Homebrew's list of software, so the install goes ahead without it. What it "
    "installs may be a slightly older version.";
} // namespace

Runner::FormulaInstallResult Runner::installFormula(const std::string& name,
                                                    const Continuation& continuation,
                                                    std::stop_token stop) const {
    if (!brewPath) {
        continuation.send(Event::output(std::string(kNoHomebrew)));
        return {-1, false};
    }
    const BrewRunner brew = brewRunner();
    if (claimBrewIndexRefresh && claimBrewIndexRefresh())
        refreshHomebrewIndex(continuation, stop);
    if (stop.stop_requested())
        return {0, true}; // a cancelled step starts nothing new

    // Catalogue tokens only: a name typed by the user goes through installUserFormula, which
    // puts "--" before it.
    auto inner = brew.installFormula(name, {}, false);
    // Leaving the inner stream stops Homebrew (its termination handler cancels the install).
    std::stop_callback onStop(stop, [&inner] { inner.cancel(); });
    std::int32_t lastExitCode = -1;
    while (auto event = inner.next()) {
        if (const auto* output = event->as<BrewRunner::Event::Output>()) {
            if (!continuation.send(Event::output(output->line))) {
                inner.cancel(); // the reader has gone
                return {0, true};
            }
        } else if (const auto* completed = event->as<BrewRunner::Event::Completed>()) {
            lastExitCode = completed->exitCode;
        } else if (event->as<BrewRunner::Event::Canceled>()) {
            inner.cancel();
            return {0, true};
        }
    }
    if (stop.stop_requested())
        return {0, true};
    return {lastExitCode, false};
}

void Runner::refreshHomebrewIndex(const Continuation& continuation, std::stop_token stop) const {
    if (!brewPath)
        return;
    continuation.send(Event::output(std::string(kRefreshing)));
    if (stop.stop_requested())
        return; // a cancelled step starts nothing new

    auto cancellation = LiveProcessCancellation::make(5.0, ProcessStops::shared());
    auto lines =
        process->streamLines(brewPath->string(), {"update"}, currentEnvironment(), cancellation);
    // Stopping the program through its handle, then leaving its stream, ends the reading
    // whatever the program does with the signals.
    const auto stopUpdate = [cancellation, &lines] {
        cancellation->cancel();
        lines.cancel();
    };
    std::stop_callback onStop(stop, stopUpdate);
    std::atomic<bool> overTime = false;
    std::int32_t exitCode = -1;
    bool failedToStart = false;
    {
        // Dismissed (and joined) when the update ends first: it then stops nothing.
        ReadingDeadline watchdog(clock, Seconds(brewUpdateTimeLimit), [&] {
            overTime = true;
            stopUpdate();
        });
        while (auto event = lines.next()) {
            if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
                if (!continuation.send(Event::output(line->text))) {
                    stopUpdate(); // the reader has gone
                    break;
                }
            } else if (const auto* exited = event->as<ProcessStreamEvent::Exited>()) {
                exitCode = exited->code;
            } else if (event->as<ProcessStreamEvent::FailedToStart>()) {
                failedToStart = true; // its message is not shown
            }
        }
    }
    if (failedToStart || exitCode != 0 || overTime)
        continuation.send(Event::output(std::string(kRefreshFailed)));
}

} // namespace qrvn
