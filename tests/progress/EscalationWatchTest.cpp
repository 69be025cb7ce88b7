// The escalation watch evaluated every 5 s of a remedy's run, as its ticker does, and the help it
// offers.

#include "progress/EscalationWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;
using TimePoint = EscalationWatch::TimePoint;
using Cause = InstallEscalation::Cause;
using Option = InstallEscalation::Option;

// 4 × 1,048,576 bytes, the least movement in one evaluation that counts as a working disk. One
// byte less counts as still, as a case below shows.
constexpr std::int64_t MiB4 = 4'194'304;
// The start lies well away from the clock's zero, so a time measured from zero instead of from the
// step's start would give a plainly wrong number.
const TimePoint t0{std::chrono::hours(7)};

// Turns seconds into the run into a point in time: at(120) is two minutes after t0.
TimePoint at(double seconds) {
    return t0 + std::chrono::duration_cast<TimePoint::duration>(Seconds(seconds));
}

// A remedy's run as the ticker sees it.
struct Step {
    // Active seconds that must pass before help may be offered, however silent the step is.
    double minimum = 0;
    bool connectionSlow = false;
    std::optional<double> outputEvery{};    // a line at each multiple; none: silent
    std::optional<double> onlyOutputAt{};   // a single line then
    std::optional<double> outputUntil{};    // no line after this
    std::optional<std::int64_t> movement{}; // per evaluation; none: unknown
    std::optional<bool> canResume{};
    std::optional<std::string> manualCommand{};
    std::function<bool(double)> dialogOpen = [](double) { return false; };

    // Works out the latest line as of t from the output pattern. With a line every 30 s, t = 100
    // gives floor(3.33) × 30, so the last line came at 90. With one every second until 181, t =
    // 305 still gives 181, a silence of 124 s.
    EscalationWatch::Reading readingAt(double t) const {
        std::optional<TimePoint> last{};
        const double upTo = outputUntil ? std::min(t, *outputUntil) : t;
        // Before the first multiple no line has come yet. Without this test the rounding would
        // give 0 and report a line at the start that was never printed.
        if (outputEvery && upTo >= *outputEvery)
            last = at(std::floor(upTo / *outputEvery) * *outputEvery);
        if (onlyOutputAt && t >= *onlyOutputAt)
            last = at(*onlyOutputAt);
        // The disk movement is handed over as a function, so the watch can leave it uncalled when
        // it doesn't need the figure. The lambda holds its own copy of the value and doesn't
        // depend on this step staying alive.
        return {.now = at(t),
                .passwordDialogOpen = dialogOpen(t),
                .waitingInBrowser = false,
                .lastOutput = last,
                .canResume = canResume,
                .connectionSlow = connectionSlow,
                .minimumSeconds = minimum,
                .manualCommand = manualCommand,
                .diskMovement = [m = movement] { return m; }};
    }
};

struct Escalation {
    double at;
    EscalationWatch::Escalated record;
    InstallEscalation offer;
};

// Evaluates every 5 s up to `until`; the first escalation, with its record and offer.
std::optional<Escalation> firstEscalation(const Step& step, double until,
                                          EscalationWatch* kept = nullptr) {
    // The watch carries state from tick to tick, so each call starts a new one at t0.
    EscalationWatch watch{.stepStart = t0};
    // Times are multiples of 5, so an escalation shows at the first multiple on or after its due
    // time: a silence that reaches two minutes at 301 s is seen at 305.
    for (double t = 5; t <= until; t += 5) {
        const auto tick = watch.tick(step.readingAt(t));
        // The offer stays in the watch as state, while the record comes from a single tick. The
        // helper checks that both appear together the first time.
        if (watch.escalation) {
            EXPECT_TRUE(tick.escalated) << "the first escalation comes with its record";
            // The copy is taken at the moment of escalation, so a test can go on ticking from
            // there. If nothing escalates it is left untouched, which is why the callers assert
            // the result first.
            if (kept)
                *kept = watch;
            return Escalation{t, tick.escalated.value_or(EscalationWatch::Escalated{}),
                              *watch.escalation};
        }
    }
    return std::nullopt;
}

// The cases pin three thresholds. Silence of 120 s with the disk still, or its movement unknown,
// is a stall, though not before the minimum: 360 for the Homebrew case. A step that still prints
// or moves the disk gets until 420 s, or until a longer minimum such as 540. For such a step a
// slow connection names the cause first, then a line ever printed means the server, and otherwise
// the cause is unknown. The record's stalled flag tells of the silence alone, so it is true even
// where the disk moves.
TEST(EscalationWatch, EscalatesEachKindOfSlowStepAtItsTimeWithItsCause) {
    const struct {
        const char* name;
        Step step;
        double when;
        Cause cause;
        bool stalled;
    } cases[] = {
        {"a silent Homebrew install, disk still", {.minimum = 360}, 360, Cause::stalled, true},
        {"the tools printing every 30 s",
         {.minimum = 540, .outputEvery = 30},
         540,
         Cause::slowServer,
         false},
        {"the same on a slow connection",
         {.minimum = 540, .connectionSlow = true, .outputEvery = 30},
         540,
         Cause::slowConnection,
         false},
        {"no minimum, a line every second until 181 s",
         {.outputEvery = 1, .outputUntil = 181},
         305,
         Cause::stalled,
         true},
        {"disk moving, never a line", {.movement = MiB4}, 420, Cause::unknown, true},
        {"disk moving, one line at the start",
         {.onlyOutputAt = 1, .movement = MiB4},
         420,
         Cause::slowServer,
         true},
        {"disk moving on a slow connection",
         {.connectionSlow = true, .movement = MiB4},
         420,
         Cause::slowConnection,
         true},
        {"disk moving 1 byte short of 4 MiB", {.movement = MiB4 - 1}, 120, Cause::stalled, true},
        {"movement unknown", {.movement = std::nullopt}, 120, Cause::stalled, true},
        {"printing every 60 s, no minimum", {.outputEvery = 60}, 420, Cause::slowServer, false},
    };
    for (const auto& c : cases) {
        // Failures inside the helper carry no case name of their own; this adds it to them.
        SCOPED_TRACE(c.name);
        // The end lies well past the latest expected time, 540 s, so a late escalation is reported
        // with its time and not as none at all.
        const auto first = firstEscalation(c.step, 1200);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->at, c.when);
        EXPECT_EQ(first->offer.cause, c.cause);
        EXPECT_EQ(first->record.cause, InstallEscalation::telemetryName(c.cause));
        EXPECT_EQ(first->record.elapsedS, static_cast<std::int64_t>(c.when));
        EXPECT_EQ(first->record.stalled, c.stalled);
        // Both sides are optional, so an unknown movement must reach the record as absent and not
        // as 0 bytes.
        EXPECT_EQ(first->record.diskMovedBytes, c.step.movement);
    }
}

// Dialog time counts neither as running time nor as silence. The dialog covers 600 s, so at 720 s
// on the clock only 720 - 600 = 120 active seconds have passed and the stall falls due.
TEST(EscalationWatch, TenMinutesInThePasswordDialogAddNothing) {
    // A line at the start, then the dialog from 60 s to 660 s.
    Step step{.onlyOutputAt = 0};
    step.dialogOpen = [](double t) { return t >= 60 && t < 660; };
    EscalationWatch watch;
    const auto first = firstEscalation(step, 1200, &watch);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at, 720);
    EXPECT_EQ(first->record.elapsedS, 120);
    EXPECT_EQ(first->offer.cause, Cause::stalled);
    ASSERT_EQ(watch.dialogs.size(), 1u) << "one interval, not one per evaluation";
    // The interval opens at the first reading with the dialog open, 60, and closes at the first
    // with it shut, 660.
    EXPECT_EQ(watch.dialogs[0], (EscalationWatch::DialogInterval{at(60), at(660)}));
    // Without a lower bound the count starts at the step's start.
    EXPECT_EQ(watch.activeSeconds(std::nullopt, at(720)), 120);
}

// Help is on offer from 120 s. The reading at 200 s is just as silent as before and differs in one
// flag, so that flag alone takes the offer away.
TEST(EscalationWatch, TheDialogOrTheBrowserWithdrawsTheHelpOnOffer) {
    for (const bool browser : {false, true}) {
        SCOPED_TRACE(browser ? "browser" : "dialog");
        EscalationWatch watch;
        ASSERT_TRUE(firstEscalation(Step{}, 200, &watch));
        auto reading = Step{}.readingAt(200);
        (browser ? reading.waitingInBrowser : reading.passwordDialogOpen) = true;
        // The tick that withdraws the offer reports nothing, neither a record nor a sample.
        EXPECT_EQ(watch.tick(reading), EscalationWatch::Tick{});
        EXPECT_FALSE(watch.escalation);
        EXPECT_EQ(watch.dialogs.size(), browser ? 0u : 1u) << "browser time is no dialog time";
    }
}

// The panel may come back after a snooze, but the record belongs to its first appearance and is
// not given twice.
TEST(EscalationWatch, OneRecordPerRemedyAndNothingDuringASnooze) {
    EscalationWatch watch;
    ASSERT_TRUE(firstEscalation(Step{}, 200, &watch)); // at 120
    // The user keeps waiting for a minute.
    watch.escalation.reset();
    // One minute after the escalation at 120.
    watch.snoozedUntil = at(180);
    int disk = 0;
    for (double t = 125; t < 180; t += 5) {
        auto reading = Step{}.readingAt(t);
        // Counts the calls. The function returns an unknown movement, which would count as a still
        // disk and so would not hold back an escalation.
        reading.diskMovement = [&disk] {
            ++disk;
            return std::optional<std::int64_t>();
        };
        EXPECT_EQ(watch.tick(reading), EscalationWatch::Tick{}) << t;
    }
    EXPECT_EQ(disk, 0) << "the disk is not measured during the snooze";
    // The loop above stops at 175, so this is the first tick at the snooze's very end, and the
    // snooze no longer holds then.
    const auto again = watch.tick(Step{}.readingAt(180));
    EXPECT_TRUE(watch.escalation) << "the panel shows again";
    EXPECT_FALSE(again.escalated) << "but no second record";
}

// The only line comes at 50, so silence reaches 120 s at 170. The next samples need 45 s more
// each, at 215 and 260; the one after would fall on 305, past the loop's end.
TEST(EscalationWatch, ProgressSamplesComeOnceIdleReachesTwoMinutesAtMostEvery45Seconds) {
    // A minimum far off, so that only samples come.
    const Step step{.minimum = 100'000, .onlyOutputAt = 50};
    EscalationWatch watch{.stepStart = t0};
    std::vector<std::pair<double, EscalationWatch::ProgressSample>> samples;
    for (double t = 5; t <= 300; t += 5)
        if (auto sample = watch.tick(step.readingAt(t)).progressSample)
            samples.push_back({t, *sample});
    using S = EscalationWatch::ProgressSample;
    // Each sample holds the elapsed seconds and then the idle ones: at 215 s, 215 - 50 = 165.
    EXPECT_EQ(samples, (std::vector<std::pair<double, S>>{
                           {170, S{170, 120}}, {215, S{215, 165}}, {260, S{260, 210}}}));
}

// The step stays silent for far longer than two minutes and 45 s, so samples would be due several
// times. The offer in place since 120 s is what holds them back.
TEST(EscalationWatch, NoSampleWhileThePanelShows) {
    EscalationWatch watch;
    ASSERT_TRUE(firstEscalation(Step{}, 200, &watch));
    for (double t = 125; t <= 400; t += 5)
        EXPECT_FALSE(watch.tick(Step{}.readingAt(t)).progressSample) << t;
}

// The command option is added at the end only if there is a command. The warning needs a definite
// "cannot resume"; an unknown answer gives none, just as "can resume" does.
TEST(EscalationWatch, TheOfferHoldsTheCommandOptionAndTheRestartWarningOnlyWhenTheyApply) {
    const struct {
        const char* name;
        std::optional<std::string> command{};
        std::optional<bool> canResume{};
        std::vector<Option> options;
        bool warned;
    } cases[] = {
        {"no command, resume unknown",
         std::nullopt,
         std::nullopt,
         {Option::keepWaiting, Option::tryAgain, Option::skip},
         false},
        {"a command",
         "xcode-select --install",
         std::nullopt,
         {Option::keepWaiting, Option::tryAgain, Option::skip, Option::showCommand},
         false},
        {"cannot resume",
         std::nullopt,
         false,
         {Option::keepWaiting, Option::tryAgain, Option::skip},
         true},
        {"can resume",
         std::nullopt,
         true,
         {Option::keepWaiting, Option::tryAgain, Option::skip},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A silent step with no minimum escalates at 120 s, well within the 200 s given.
        const auto first =
            firstEscalation(Step{.canResume = c.canResume, .manualCommand = c.command}, 200);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->offer.options, c.options);
        EXPECT_EQ(first->record.canResume, c.canResume);
        if (c.warned)
            EXPECT_EQ(first->offer.restartWarning,
                      "Starting over won't help here. This download can't continue from where "
                      "it stopped, so it would begin again from the start.");
        else
            EXPECT_FALSE(first->offer.restartWarning);
    }
}

// Only the overlap with each interval counts, and the open one runs to the upper bound. From 0 to
// 100 that is 10 + 70 = 80; from 15 to 35 it is 5 + 5 = 10.
TEST(EscalationWatch, DialogSecondsCountOnlyTheSpanCoveredAndBackwardTimesCountZero) {
    EscalationWatch watch{.stepStart = at(0),
                          .dialogs = {{at(10), at(20)}, {at(30), std::nullopt}}};
    const struct {
        double lower, upper, seconds;
    } cases[] = {{0, 100, 80}, {15, 35, 10}, {21, 29, 0}, {40, 50, 10}, {50, 40, 0}, {25, 25, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(watch.dialogSeconds(at(c.lower), at(c.upper)), c.seconds)
            << c.lower << "–" << c.upper;
    EXPECT_EQ(watch.activeSeconds(std::nullopt, at(100)), 20);
    EXPECT_EQ(watch.activeSeconds(at(5), at(25)), 10);
    EXPECT_EQ(watch.activeSeconds(at(50), at(40)), 0) << "a clock that ran backwards";
}

// The ID must match exactly, case included. Any other ID, and none at all, means no minimum and so
// leaves the other thresholds to decide.
TEST(EscalationWatch, MinimumActiveTimeByRemedy) {
    const struct {
        std::optional<std::string_view> id{};
        double seconds;
    } cases[] = {{"clt", 540}, {"homebrew", 360}, {"zed", 0}, {"", 0}, {"CLT", 0}, {{}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EscalationWatch::minimumSeconds(c.id), c.seconds) << c.id.value_or("(none)");
}

// Options are read back from their raw text as well as written, so both directions are checked.
// Causes are checked in the one direction, from value to name.
TEST(InstallEscalation, NamesAndRawValues) {
    const std::pair<Cause, const char*> causes[] = {{Cause::slowConnection, "slow_connection"},
                                                    {Cause::slowServer, "slow_server"},
                                                    {Cause::stalled, "stalled"},
                                                    {Cause::unknown, "unknown"}};
    for (const auto& [cause, name] : causes)
        EXPECT_EQ(InstallEscalation::telemetryName(cause), name);

    const std::pair<Option, const char*> options[] = {{Option::keepWaiting, "keep_waiting"},
                                                      {Option::tryAgain, "try_again"},
                                                      {Option::skip, "skip"},
                                                      {Option::showCommand, "show_command"}};
    for (const auto& [option, raw] : options) {
        EXPECT_EQ(InstallEscalation::rawValue(option), raw);
        EXPECT_EQ(InstallEscalation::option(raw), option);
    }
    // Reading back takes the exact text only: no other case, no spaces around it, no hyphen for
    // the underscore.
    for (const char* other : {"", "Skip", " skip", "skip ", "keep-waiting", "show_commands"})
        EXPECT_FALSE(InstallEscalation::option(other)) << other;
}

// The ID is compared exactly, so "Homebrew" gives nothing. In the Homebrew command the quotes
// around $(...) matter: they pass the downloaded script to bash -c as one argument.
TEST(ManualInstallCommand, OnlyTheToolsAndHomebrewHaveOne) {
    EXPECT_EQ(manualInstallCommand("clt"), "xcode-select --install");
    EXPECT_EQ(manualInstallCommand("homebrew"),
              "/bin/bash -c \"$(curl -fsSL "
              "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"");
    for (const char* id : {"", "zed", "Homebrew", "installHomebrew"})
        EXPECT_FALSE(manualInstallCommand(id)) << id;
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
