#pragma once
// The state of the step progress panel, free of any toolkit: what the panel renders (title,
// output lines, status, the ended row, the escalation card) and what its buttons report. The run
// loop (progress/StepRunLoop.h) writes it on the user-interface thread; the widget reads it after
// every change and draws it.

#include "model/SetupActionProgressViewTypes.h"
#include "model/SetupRemediation.h"
#include "progress/EscalationWatch.h"
#include "progress/InstallEscalation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

struct StepProgressModel {
    using Outcome = SetupActionProgressView::Outcome;
    using FailureDetail = SetupActionProgressView::FailureDetail;

    static constexpr std::string_view statusText =
        "Working on it. This can take a few minutes, so keep this window open.";
    static constexpr std::string_view helpLinkText = "How to download the Command Line Tools →";
    static constexpr std::string_view deferTitle = "I'll do this later";
    static constexpr std::string_view startingOverLine = "Starting over…";
    static constexpr std::string_view failedFallbackText = "This step didn't finish.";

    // ---- inputs, fixed for the panel's life ----
    std::string title;
    std::vector<SetupRemediation> remediations;
    std::vector<std::string> notices;
    bool continuesPastFailure = false;
    bool connectionWasSlow = false;
    bool isAdministrator = true;

    // ---- state ----
    std::vector<std::string> lines; // every line, oldest first; the box shows displayLines()
    bool didSeedNotices = false;
    std::optional<std::int32_t> exitCode; // set when the run ends
    bool canceled = false;
    bool deferred = false;
    std::optional<std::string> browserOpenedFor;
    std::optional<FailureDetail> lastFailure;
    // The last failure's own sentence: a post-install check's, the failure help's guidance, a
    // refused password's or the keep-alive's stop line. None when only the output tells.
    std::optional<std::string> failureOwnSentence;
    bool retryRequested = false;
    std::size_t runningIndex = 0;
    std::int32_t runFinalCode = 0;
    std::set<std::string> runFailedIDs;
    EscalationWatch watch;
    std::optional<std::string> runningRemediationID;
    std::optional<bool> canResume;
    bool didProbeResumability = false;
    std::optional<std::string> revealedCommand;

    // Puts the notices before everything else, once.
    void seedNotices();

    // ---- what the panel shows ----
    // The lines the output box shows (the install output filter over `lines`).
    std::vector<std::string> displayLines() const;
    // Neither ended nor cancelled: spinner, status, Cancel.
    bool isRunning() const { return !exitCode && !canceled; }
    // "I'll do this later": only while the GitHub sign-in runs after it opened the browser.
    bool showsDeferButton() const;
    // The escalation card: while help is on offer and the run goes on.
    bool showsEscalation() const { return watch.escalation.has_value() && isRunning(); }
    // The ended row's help address: after a failure with one, not after a cancel.
    std::optional<std::string> helpLink() const;
    // The sentence the ended row shows beside its warning mark when the run failed (not after a
    // cancel or a deferral): the failure's own sentence, else `failedFallbackText`; never the
    // output, which the box above already shows. None when the run did not fail.
    std::optional<std::string> failureSentence() const;
    // The remedy the escalation and its manual command are about: the running one, else the
    // first; none without remedies.
    std::optional<std::string> escalationRemediationID() const;
    // The telemetry identifier of the escalation: as above, else "unknown".
    std::string escalationTelemetryID() const;
    // The command a user can paste to do the running remedy by hand.
    std::optional<std::string> manualCommand() const;
    // The cause text of the card, by cause.
    static std::string_view causeText(InstallEscalation::Cause cause);
    // "Keep waiting", "Start over", "Skip this step", "Show me the command".
    static std::string_view optionTitle(InstallEscalation::Option option);
    // "install-escalation-" and the option's raw value.
    static std::string optionIdentifier(InstallEscalation::Option option);

    // What Continue reports.
    std::pair<Outcome, std::optional<FailureDetail>> continueOutcome() const;
};

} // namespace qrvn
