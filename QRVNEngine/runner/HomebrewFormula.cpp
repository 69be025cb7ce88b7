// The shared Homebrew formula install of the remedies, and the refresh of Homebrew's index that
// runs before the first Homebrew install once the user accepted it.
#include "runner/ReadingDeadline.h"
#include "runner/SetupRemediationRunner.h"

#include "services/LiveProcessCancellation.h"
#include "services/ProcessStops.h"

#include <atomic>
#include <chrono>
#include <optional>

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
// How long a stopped update may take to end: the stop sequence's grace (5 s) and its wait
// before SIGKILL (2 s), and a second more.
constexpr auto kStoppedUpdateEnd = std::chrono::seconds(8);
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
    // A stop stops the program and its tree, and ends the reading at once.
    std::stop_callback onStop(stop, [&lines, cancellation] {
        cancellation->cancel();
        lines.cancel();
    });
    std::atomic<bool> overTime = false;
    std::int32_t exitCode = -1;
    bool failedToStart = false;
    {
        // At the limit the update is stopped through its handle, so that what it printed before
        // still arrives; dismissed (and joined) when the update ends first.
        ReadingDeadline watchdog(clock, Seconds(brewUpdateTimeLimit), [&] {
            overTime = true;
            cancellation->cancel();
        });
        // Once stopped, the update gets the stop sequence's time to end; then its stream is left.
        std::optional<std::chrono::steady_clock::time_point> leaveBy;
        for (;;) {
            bool ended = false;
            auto event = lines.nextFor(std::chrono::milliseconds(100), &ended);
            if (ended)
                break;
            if (overTime && !leaveBy)
                leaveBy = std::chrono::steady_clock::now() + kStoppedUpdateEnd;
            if (leaveBy && std::chrono::steady_clock::now() >= *leaveBy) {
                lines.cancel();
                break;
            }
            if (!event)
                continue;
            if (const auto* line = event->as<ProcessStreamEvent::Line>()) {
                if (!continuation.send(Event::output(line->text))) {
                    lines.cancel(); // the reader has gone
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
