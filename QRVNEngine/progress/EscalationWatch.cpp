/*
 * Decides, tick by tick, when a slow install step should offer the user help. Each tick first
 * settles the password dialog's intervals, then leaves early while the user is busy, a panel shows
 * or a snooze runs. Otherwise it measures active time, which leaves out dialog time, may report a
 * progress sample, and picks a cause for an offer. The offer stays in `escalation` until it is
 * cleared, while the returned tick carries only what is to be reported.
 */
#include "progress/EscalationWatch.h"

#include "progress/RunStreamKeepAlive.h"

#include <algorithm>

namespace qrvn {

namespace {

using TimePoint = EscalationWatch::TimePoint;
using Cause = InstallEscalation::Cause;
using Option = InstallEscalation::Option;

double secondsBetween(TimePoint from, TimePoint to) { return Seconds(to - from).count(); }

} // namespace

double EscalationWatch::dialogSeconds(TimePoint lower, TimePoint upper) const {
    double total = 0;
    for (const auto& interval : dialogs) {
        // Each interval is clipped to the window, and an open one runs to its upper end. For a
        // window from 0 to 100, a dialog from 80 to 130 adds 20; one wholly outside gives a
        // negative span and adds nothing.
        const auto from = std::max(lower, interval.start);
        const auto to = interval.end ? std::min(upper, *interval.end) : upper;
        const double span = secondsBetween(from, to);
        if (span > 0)
            total += span;
    }
    return total;
}

double EscalationWatch::activeSeconds(std::optional<TimePoint> from, TimePoint now) const {
    const auto start = from.value_or(stepStart);
    // A step begun at 0 with a dialog from 30 to 50 has 80 active seconds at 100.
    return std::max(0.0, secondsBetween(start, now) - dialogSeconds(start, now));
}

double EscalationWatch::minimumSeconds(std::optional<std::string_view> remedyID) {
    if (remedyID == "clt")
        return 540;
    if (remedyID == "homebrew")
        return 360;
    return 0;
}

EscalationWatch::Tick EscalationWatch::tick(const Reading& reading) {
    const auto now = reading.now;
    const bool dialogStillOpen = !dialogs.empty() && !dialogs.back().end;

    // While the dialog is open the step waits for the user: nothing counts and no help shows.
    if (reading.passwordDialogOpen) {
        if (!dialogStillOpen)
            dialogs.push_back({.start = now, .end = std::nullopt});
        escalation.reset();
        return {};
    }
    // Closed before the browser test; otherwise a browser wait that follows would be counted as
    // dialog time.
    if (dialogStillOpen)
        dialogs.back().end = now;

    // Browser time is the user's too, but it is not dialog time.
    if (reading.waitingInBrowser) {
        escalation.reset();
        return {};
    }
    if (escalation)
        return {}; // the panel is showing
    if (snoozedUntil && now < *snoozedUntil)
        return {};

    const double elapsed = activeSeconds(std::nullopt, now);
    // Until the first output the whole active time counts as idle.
    const double idle = reading.lastOutput ? activeSeconds(reading.lastOutput, now) : elapsed;
    const auto movement = reading.diskMovement ? reading.diskMovement() : std::nullopt;

    Tick result;
    // Comes before the minimum time test, so a step too young for an offer can still report
    // samples, spaced by clock time.
    if (idle >= stalledIdleSeconds &&
        (!lastProgressSampleAt ||
         secondsBetween(*lastProgressSampleAt, now) >= progressSampleSpacing)) {
        lastProgressSampleAt = now;
        result.progressSample = ProgressSample{.elapsedS = wholeSeconds(elapsed),
                                               .sinceLastProgressS = wholeSeconds(idle)};
    }

    if (elapsed < reading.minimumSeconds)
        return result;
    const bool stalled = idle >= stalledIdleSeconds;
    // Unknown disk movement counts as none.
    const bool diskMoved = movement && *movement >= diskMovedBytes;
    const auto slowCause = [&] {
        if (reading.connectionSlow)
            return Cause::slowConnection;
        return reading.lastOutput ? Cause::slowServer : Cause::unknown;
    };
    std::optional<Cause> cause;
    // Past this limit an offer is made whatever the signs, and only the cause varies. Before it,
    // only silence without disk movement leads to an offer.
    if (elapsed >= escalateAnySeconds)
        cause = !diskMoved && stalled ? Cause::stalled : slowCause();
    else if (!diskMoved && stalled)
        cause = Cause::stalled;
    if (!cause)
        return result;

    InstallEscalation offer{.cause = *cause,
                            .options = {Option::keepWaiting, Option::tryAgain, Option::skip},
                            .restartWarning = std::nullopt};
    if (reading.manualCommand)
        offer.options.push_back(Option::showCommand);
    // An unknown answer adds no warning; only a definite false does.
    if (reading.canResume == false)
        offer.restartWarning = InstallEscalation::restartWarningText;
    escalation = std::move(offer);

    // Offers can return after a dialog or browser wait clears them, but the event is reported only
    // with the first.
    if (!didEmitEscalation) {
        didEmitEscalation = true;
        result.escalated = Escalated{.cause = std::string(InstallEscalation::telemetryName(*cause)),
                                     .elapsedS = wholeSeconds(elapsed),
                                     .stalled = stalled,
                                     .canResume = reading.canResume,
                                     .diskMovedBytes = movement};
    }
    return result;
}

} // namespace qrvn
