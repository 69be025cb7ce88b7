#pragma once
// The per-remedy record that decides, at each evaluation, whether the user should be offered
// help with a slow or stuck step. It measures the step's active time (time in the system password
// dialog does not count), the active time since the step's last output line, and whether the
// disk is still being written; it produces the help on offer (`InstallEscalation`), progress
// samples and a one-time escalation record for telemetry. A plain value: the caller reads the
// clock, the dialog marker, the output time and the disk movement and passes them in.

#include "progress/InstallEscalation.h"
#include "support/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

struct EscalationWatch {
    using TimePoint = Clock::TimePoint;

    // A period with the password dialog open; `end` is empty while it still is.
    struct DialogInterval {
        TimePoint start{};
        std::optional<TimePoint> end{};
        bool operator==(const DialogInterval&) const = default;
    };

    struct ProgressSample {
        std::int64_t elapsedS = 0;           // active seconds since the step began
        std::int64_t sinceLastProgressS = 0; // active seconds since the last output line
        bool operator==(const ProgressSample&) const = default;
    };

    // The one-time record of a remedy's first escalation.
    struct Escalated {
        std::string cause; // the cause's telemetry name
        std::int64_t elapsedS = 0;
        bool stalled = false; // 120 or more active seconds without an output line
        std::optional<bool> canResume{};
        std::optional<std::int64_t> diskMovedBytes{};
        bool operator==(const Escalated&) const = default;
    };

    struct Tick {
        std::optional<Escalated> escalated{};
        std::optional<ProgressSample> progressSample{};
        bool operator==(const Tick&) const = default;
    };

    // What one evaluation is told.
    struct Reading {
        TimePoint now{};
        bool passwordDialogOpen = false;
        bool waitingInBrowser = false;
        std::optional<TimePoint> lastOutput{};
        std::optional<bool> canResume{}; // whether an interrupted download could resume
        bool connectionSlow = false;
        double minimumSeconds = 0; // of active time before any escalation
        std::optional<std::string> manualCommand{};
        // The free-space change since the previous call; nothing when unknown. Called once by
        // every evaluation that gets past the dialog, browser, panel and snooze.
        std::function<std::optional<std::int64_t>()> diskMovement{};
    };

    TimePoint stepStart{};
    std::optional<InstallEscalation> escalation{}; // the help on offer
    bool didEmitEscalation = false;
    std::optional<TimePoint> snoozedUntil{};
    std::optional<TimePoint> lastProgressSampleAt{};
    std::vector<DialogInterval> dialogs{}; // oldest first

    bool operator==(const EscalationWatch&) const = default;

    static constexpr double stalledIdleSeconds = 120;
    static constexpr double progressSampleSpacing = 45;
    static constexpr double escalateAnySeconds = 420;
    static constexpr std::int64_t diskMovedBytes = 4'194'304;

    Tick tick(const Reading& reading);

    // The seconds of [lower, upper] during which the dialog was open (an open interval lasts to
    // `upper`).
    double dialogSeconds(TimePoint lower, TimePoint upper) const;
    // The seconds from `from` (the step's start when empty) to `now` less the dialog seconds in
    // between; never below 0.
    double activeSeconds(std::optional<TimePoint> from, TimePoint now) const;
    // "clt" 540, "homebrew" 360, any other remedy (or none) 0.
    static double minimumSeconds(std::optional<std::string_view> remedyID);
};

} // namespace qrvn
