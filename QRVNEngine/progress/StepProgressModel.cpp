/*
 * Derives what the step panel shows and reports from the state the run loop writes. Apart from
 * seedNotices, which edits the lines once, the methods only read, so the panel can ask again after
 * every change. Most answers turn on three facts: whether the run goes on, whether it was
 * cancelled or deferred, and its exit code. The escalation's identifier and manual command both
 * start from escalationRemediationID.
 */
#include "progress/StepProgressModel.h"

#include "progress/InstallOutputFilter.h"

namespace qrvn {

void StepProgressModel::seedNotices() {
    if (didSeedNotices)
        return;
    didSeedNotices = true;
    // Inserted at the front, so lines already written before the first call stay below the
    // notices.
    lines.insert(lines.begin(), notices.begin(), notices.end());
}

std::vector<std::string> StepProgressModel::displayLines() const {
    return InstallOutputFilter::displayLines(lines);
}

bool StepProgressModel::showsDeferButton() const {
    static const std::string signIn = SetupRemediation::githubAuth().id();
    // The browser mark stays set when the next remedy starts; comparing it with the running remedy
    // hides the button again.
    return isRunning() && runningRemediationID && browserOpenedFor &&
           *runningRemediationID == *browserOpenedFor && *browserOpenedFor == signIn;
}

std::optional<std::string> StepProgressModel::helpLink() const {
    if (isRunning() || canceled || !exitCode || *exitCode == 0 || !lastFailure)
        return std::nullopt;
    return lastFailure->helpLink;
}

std::optional<std::string> StepProgressModel::failureSentence() const {
    if (isRunning() || canceled || deferred || !exitCode || *exitCode == 0)
        return std::nullopt;
    // A sentence of nothing but spaces and tabs counts as none and gives way to the fallback.
    if (failureOwnSentence && failureOwnSentence->find_first_not_of(" \t") != std::string::npos)
        return failureOwnSentence;
    return std::string(failedFallbackText);
}

std::optional<std::string> StepProgressModel::escalationRemediationID() const {
    if (runningRemediationID)
        return runningRemediationID;
    if (!remediations.empty())
        return remediations.front().id();
    return std::nullopt;
}

std::string StepProgressModel::escalationTelemetryID() const {
    return escalationRemediationID().value_or("unknown");
}

std::optional<std::string> StepProgressModel::manualCommand() const {
    const auto id = escalationRemediationID();
    return id ? manualInstallCommand(*id) : std::nullopt;
}

std::string_view StepProgressModel::causeText(InstallEscalation::Cause cause) {
    switch (cause) {
    case InstallEscalation::Cause::slowConnection:
        return "This is taking a while because your internet connection is slow.";
    case InstallEscalation::Cause::slowServer:
        return "This is taking a while because the download server is slow.";
    case InstallEscalation::Cause::stalled:
        return "Nothing has happened for a few minutes, so this step may be stuck.";
    case InstallEscalation::Cause::unknown:
        break;
    }
    return "This is taking longer than usual.";
}

std::string_view StepProgressModel::optionTitle(InstallEscalation::Option option) {
    switch (option) {
    case InstallEscalation::Option::keepWaiting:
        return "Keep waiting";
    case InstallEscalation::Option::tryAgain:
        return "Start over";
    case InstallEscalation::Option::skip:
        return "Skip this step";
    case InstallEscalation::Option::showCommand:
        break;
    }
    return "Show me the command";
}

std::string StepProgressModel::optionIdentifier(InstallEscalation::Option option) {
    return "install-escalation-" + std::string(InstallEscalation::rawValue(option));
}

std::pair<StepProgressModel::Outcome, std::optional<StepProgressModel::FailureDetail>>
StepProgressModel::continueOutcome() const {
    // The order decides: a deferred run can also carry exit code 0 or an earlier remedy's failure
    // code, yet reports the deferral. A run without an exit code that was neither deferred nor
    // cancelled counts as a failure.
    if (deferred)
        return {Outcome::deferred, std::nullopt};
    if (canceled)
        return {Outcome::canceled, std::nullopt};
    if (!exitCode || *exitCode != 0)
        return {Outcome::failure, lastFailure};
    return {Outcome::success, std::nullopt};
}

} // namespace qrvn
