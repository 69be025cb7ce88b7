/*
 * Does the work of the install panel without a user interface: it queues the ticked rows as a
 * pending install, runs the remedies in order and hands the result to the model.
 * installSelectedRows fills the model's pendingInstall, which finishPendingInstall reads, so the
 * first must come before the second unless something else has set it. Each remedy goes through
 * runRemedy, which reads the runner's event stream, sends telemetry and turns the exit code into
 * an ending. The outcome is then derived from the endings together.
 */
#include "fakes/ProgressViewDriver.h"

#include "downloads/LiveDefaultAppSetting.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/RemediationTelemetry.h"
#include "progress/FailureDetail.h"
#include "runner/PostInstallChecker.h"
#include "telemetry/TelemetryEvents.h"

#include <gtest/gtest.h>

#include <map>

namespace qrvn::test {

namespace {

using Event = SetupRemediationRunner::Event;
using Kind = SpineRenderPolicy::SpecialStageKind;

// The output lines that the failure help shows: the last few.
constexpr std::size_t kTailLines = 12;

std::string joinedTail(const std::vector<std::string>& lines) {
    const std::size_t from = lines.size() > kTailLines ? lines.size() - kTailLines : 0;
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    return text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

} // namespace

ProgressViewDriver::ProgressViewDriver(std::shared_ptr<SetupFlowModel> model, AppServices services,
                                       std::optional<SystemProfile> fallbackProfile)
    : model_(std::move(model)), services_(std::move(services)),
      fallbackProfile_(std::move(fallbackProfile)) {}

// Built afresh for each pending install, so it reflects the profile and services at that moment.
SetupRemediationRunner ProgressViewDriver::makeRunner() const {
    SetupRemediationRunner runner;
    // The first path that is executable wins; if neither is, brewPath keeps the runner's default.
    for (const char* brew : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"})
        if (services_.fs && services_.fs->isExecutableFile(brew)) {
            runner.brewPath = brew;
            break;
        }
    runner.process = services_.processRunner;
    runner.fs = services_.fs;
    runner.http = services_.http;
    // Without a profile the user is taken to be an administrator.
    runner.isAdministrator = model_->profile.get() ? model_->profile.get()->isAdministrator : true;
    runner.account = services_.accountRecord;
    if (services_.fs)
        runner.defaultApps = std::make_shared<LiveDefaultAppSetting>(services_.fs);
    // Comes last so that a test's hook can override anything set above.
    if (adjustRunner)
        adjustRunner(runner);
    return runner;
}

// Returns false, leaving the model untouched, when the stage is no multiselect or when no ticked
// row matches an offered remedy.
bool ProgressViewDriver::installSelectedRows(const std::string& domainID,
                                             const std::vector<std::string>& ticked) {
    auto& model = *model_;
    const auto kind = model.specialStageKind(domainID);
    const auto* list = kind ? kind->as<Kind::CaskMultiselect>() : nullptr;
    if (!list)
        return false;
    std::map<std::string, SetupRemediation> offered;
    for (const auto& remedy : model.stageRemediations(domainID))
        offered.emplace(remedy.id(), remedy);
    std::vector<SetupRemediation> remedies;
    std::vector<std::string> selected;
    // Walks the list's rows and not the ticks, so remedies run in list order whatever the order of
    // ticking. A ticked id that is not in the list or not offered is dropped silently.
    for (const auto& row : list->items) {
        const auto remedy = offered.find(row.remediationID);
        if (remedy == offered.end() ||
            std::find(ticked.begin(), ticked.end(), row.remediationID) == ticked.end())
            continue;
        remedies.push_back(remedy->second);
        selected.push_back(row.remediationID);
    }
    if (remedies.empty())
        return false;
    // The choice is applied before the pending install is set, and both come from the same
    // filtered rows.
    model.applyCategoryChoice(domainID, TelemetryEvents::CategoryChoiceAction::install, selected,
                              services_.fs);
    model.pendingInstall.set(SetupFlowModel::PendingInstall{.id = list->installID,
                                                            .title = list->title,
                                                            .remediations = std::move(remedies),
                                                            .continuesPastFailure = true,
                                                            .notices = {}});
    return true;
}

ProgressViewDriver::Ending
ProgressViewDriver::runRemedy(const SetupRemediationRunner& runner, const SetupRemediation& remedy,
                              std::optional<FailureDetail>& lastFailure) const {
    Ending ending;
    ending.remediationID = remedy.id();
    // nextAttempt supplies the attempt number for this event; the cancel event below reads the
    // number from attempts() under the same id.
    TelemetryEvents::send(
        TelemetryEvents::remediationApplied(remedy, TelemetryEvents::nextAttempt(remedy.id())));
    const auto start = std::chrono::steady_clock::now();
    JSONProperties completion;
    bool canceled = false;
    {
        // The stream lives in this block, so it is destroyed before the duration is taken and
        // before any result is reported.
        auto stream =
            runner.run(remedy, SetupRemediationRunner::privilegedReason(remedy, model_->config));
        const auto deadline = start + remedyLimit;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            // The short wait lets the loop check the deadline even when the remedy prints nothing.
            // No event means either that the wait ran out or that the stream ended; only the flag
            // tells them apart.
            const auto event = stream.nextFor(std::chrono::milliseconds(100), &ended);
            if (!event)
                continue;
            if (const auto* output = event->as<Event::Output>())
                ending.lines.push_back(output->line);
            else if (const auto* completed = event->as<Event::Completed>())
                ending.exitCode = completed->exitCode;
            else if (const auto* field = event->as<Event::CompletionField>())
                completion[field->key] = JSONValue::string(field->value);
            else if (const auto* flag = event->as<Event::CompletionFlag>())
                completion[flag->key] = JSONValue::boolean(flag->value);
            else if (event->as<Event::Canceled>())
                canceled = true;
        }
        if (!ended) {
            ADD_FAILURE() << remedy.id() << " did not end in time";
            ending.exitCode = -1; // the reader walks away, which stops the remedy
        }
    }
    const auto duration = millisecondsSince(start);

    // Checked before the exit code, so a canceled remedy counts as neither success nor failure and
    // leaves lastFailure alone.
    if (canceled) {
        ending.kind = Ending::Kind::canceled;
        TelemetryEvents::send(TelemetryEvents::remediationCanceled(
            remedy.id(), TelemetryEvents::attempts()[remedy.id()], duration));
        return ending;
    }
    if (ending.exitCode == 0) {
        std::optional<std::string> missing;
        if (!services_.isFixtureMode)
            missing = PostInstallChecker{ShellRunner{services_.processRunner}, services_.fs}.check(
                remedy.postInstallCheck());
        // An exit code of 0 is not enough: a failed check is always reported to telemetry, but
        // only for Homebrew does it turn the ending into a failure, with exit code 1 in place of
        // 0. Other remedies still end as succeeded.
        if (missing) {
            TelemetryEvents::remediationFailed(remedy, 0, "postcheck_failed", duration, *missing);
            if (remedy.as<SetupRemediation::InstallHomebrew>()) {
                ending.kind = Ending::Kind::failed;
                ending.exitCode = 1;
                ending.reason = "postcheck_failed";
                lastFailure = FailureDetail{};
                lastFailure->errorText = *missing;
                return ending;
            }
        } else {
            TelemetryEvents::remediationCompleted(remedy, 0, duration, completion);
        }
        ending.kind = Ending::Kind::succeeded;
        return ending;
    }
    ending.kind = Ending::Kind::failed;
    // The reason is worked out from the whole output, while the detail keeps only the tail.
    ending.reason =
        failureReason(ending.exitCode, remedy, joined(ending.lines), runner.isAdministrator);
    FailureDetail detail;
    detail.errorText = joinedTail(ending.lines);
    detail.isAdministrator = runner.isAdministrator;
    detail.reason = ending.reason;
    TelemetryEvents::remediationFailed(remedy, ending.exitCode, *ending.reason, duration,
                                       detail.errorText);
    // Overwrites the detail of an earlier remedy, so the latest failure is the one shown.
    lastFailure = std::move(detail);
    return ending;
}

std::optional<ProgressViewDriver::Finished> ProgressViewDriver::finishPendingInstall() {
    auto& model = *model_;
    // A copy, because pendingInstall is cleared below while the remedies and the install are still
    // needed.
    const auto pending = model.pendingInstall.get();
    if (!pending)
        return std::nullopt;
    Finished finished;
    finished.install = *pending;
    const auto runner = makeRunner();
    std::int32_t finalCode = 0;
    std::optional<FailureDetail> lastFailure;
    bool canceled = false;
    for (const auto& remedy : pending->remediations) {
        auto ending = runRemedy(runner, remedy, lastFailure);
        const auto kind = ending.kind;
        // The first failing code is kept, while lastFailure follows the last one. Only whether the
        // code is nonzero matters for the outcome: endings of 0, 3 and 5 leave finalCode at 3 and
        // the detail from the remedy that returned 5.
        if (kind == Ending::Kind::failed && finalCode == 0)
            finalCode = ending.exitCode;
        finished.endings.push_back(std::move(ending));
        if (kind == Ending::Kind::canceled) {
            canceled = true;
            break;
        }
        if (kind == Ending::Kind::failed && !pending->continuesPastFailure)
            break;
    }
    // Cancellation outranks an earlier failure, and no failure detail is then passed on. An empty
    // list of remedies leaves the outcome at its default.
    if (canceled) {
        finished.outcome = Outcome::canceled;
    } else if (finalCode != 0) {
        finished.outcome = Outcome::failure;
        finished.detail = lastFailure;
    }

    // The panel closes before the model hears of the result.
    model.pendingInstall.set(std::nullopt);
    model.installFinished(finished.outcome, finished.detail, pending->remediations, pending,
                          services_, fallbackProfile_);
    return finished;
}

std::string ProgressViewDriver::outcomeHeadline() const {
    const auto copy = spineCopyOrFallback(model_->config.spineCopy);
    const auto& result = model_->verifyResult.get();
    // A check that has not run yet reads the same as one that did not pass.
    return result && result->passed ? copy->readyHeadline() : copy->notFinishedHeadline();
}

} // namespace qrvn::test
