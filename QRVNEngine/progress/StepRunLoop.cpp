/*
 * Runs a panel's remedies one after another and turns each one's event stream into panel state,
 * telemetry and a final outcome. A remedy waits for earlier programs to stop, then runs behind the
 * keep-alive while a reader thread posts its events to the main dispatcher; the stream's end
 * decides between deferral, cancel, failure and a post-install check. Model and loop state change
 * on that dispatcher, and callbacks carry a run generation so that late ones from an earlier run
 * do nothing. Cancelling only asks the stream to stop: the run itself ends when the stream's end
 * arrives, and a requested restart begins there.
 */
#include "progress/StepRunLoop.h"
#include "support/Text.h"

#include "configuration/MCPServer.h"
#include "downloads/DirectDownloadInstaller.h"
#include "downloads/DownloadResumability.h"
#include "model/HomebrewFailure.h"
#include "model/RemediationTelemetry.h"
#include "model/TypedKeyBlanking.h"
#include "progress/FailureDetail.h"
#include "progress/StoppedStepMessages.h"
#include "runner/PostInstallChecker.h"
#include "services/PrivacyScrubber.h"
#include "services/ProcessStops.h"
#include "services/StreamLineAssembler.h"
#include "support/Guarded.h"
#include "support/TemporaryFiles.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qrvn {

namespace {

// A direct download tells its failure in one of the installer's own sentences: the last one it
// wrote, when any.
std::optional<std::string> downloadFailureSentence(const SetupRemediation& remediation,
                                                   const std::vector<std::string>& output) {
    const auto* download = remediation.as<SetupRemediation::DownloadApp>();
    if (!download)
        return std::nullopt;
    // The output holds only text, so the possible sentences are rebuilt with this app's name and
    // compared with whole lines.
    std::vector<std::string> sentences;
    for (const auto failure : DirectDownloadInstaller::allFailures())
        sentences.push_back(DirectDownloadInstaller::message(failure, download->app.displayName));
    for (auto line = output.rbegin(); line != output.rend(); ++line)
        if (std::find(sentences.begin(), sentences.end(), *line) != sentences.end())
            return *line;
    return std::nullopt;
}

using RunnerEvent = SetupRemediationRunner::Event;
using Option = InstallEscalation::Option;

// Must stay the name that promptMarkerIsOpen looks for, or a leftover marker would not be removed
// before a step.
constexpr const char* kPromptMarkerName = "qrvn-privileged-prompt-open";
// Compared character by character with the output in afterSuccess, so whatever prints this line
// has to use exactly the same text.
constexpr const char* kHomebrewLockLine =
    "Homebrew is busy finishing another task. Waiting for it to finish…";
constexpr const char* kSignInLaterLine =
    "GitHub sign-in isn't finished. To finish later, type gh auth login in a terminal.";
constexpr const char* kCodeExpiresLine =
    "The code in your browser expires in a few minutes. Typing that command gives you a new "
    "code, so don't go back to the old page.";
constexpr const char* kBrowserWithoutCodeLine =
    "GitHub is open in your browser. Sign in there to continue.";

// Fractions survive down to the nanosecond: 0.5 becomes 500,000,000 ns.
std::chrono::nanoseconds seconds(double s) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(s));
}

// The remedies that nextRemedy skips once installing mise has failed in this run.
bool isMiseRuntime(const SetupRemediation& remedy) {
    return remedy.as<SetupRemediation::InstallNodeViaMise>() ||
           remedy.as<SetupRemediation::InstallRubyViaMise>() ||
           remedy.as<SetupRemediation::InstallRustViaMise>();
}

// Runs `work` on a thread of its own; its result goes back through the dispatcher.
template <class Work, class Then>
void onWorker(const std::shared_ptr<MainDispatcher>& main, Work work, Then then) {
    // The thread is detached and may outlive the loop, so `work` must own all it uses and must not
    // touch the loop. An exception leaving `work` would end the process, which is why the callers
    // catch everything inside it. `then` runs on the dispatcher and has to check for itself that
    // the loop still exists.
    std::thread([main, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        main->post([then = std::move(then), result = std::move(result)]() mutable {
            then(std::move(result));
        });
    }).detach();
}

} // namespace

// ---- the registry of running work ---------------------------------------------------------------

RunningStepRegistry& RunningStepRegistry::shared() {
    // Never freed, so it stays usable for threads that are still running while the process exits.
    static auto* registry = new RunningStepRegistry;
    return *registry;
}

std::uint64_t RunningStepRegistry::add(Stop stop) {
    {
        // The flag is tested and the entry added under one lock. Work that starts during stopAll
        // is therefore either in the list that stopAll takes or sees the flag and is stopped
        // below; it cannot slip between the two.
        std::lock_guard lock(lock_);
        if (!stopping_) {
            const auto key = next_++;
            stops_.emplace_back(key, std::move(stop));
            return key;
        }
    }
    // Called after the lock is released, because a stop function may come back into the registry.
    if (stop)
        stop();
    // Work refused because of stopping has no entry; its key is 0.
    return 0;
}

void RunningStepRegistry::remove(std::uint64_t key) {
    std::lock_guard lock(lock_);
    // An unknown key removes nothing, so walkAway and endRunTask can both remove the same stream.
    std::erase_if(stops_, [&](const auto& entry) { return entry.first == key; });
}

std::size_t RunningStepRegistry::count() const {
    std::lock_guard lock(lock_);
    return stops_.size();
}

void RunningStepRegistry::stopAll() {
    std::vector<std::pair<std::uint64_t, Stop>> stops;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        // The list is taken out under the lock and its functions are called without it, so a stop
        // may call remove or count. A second stopAll finds the list empty and stops nothing twice.
        stops.swap(stops_);
    }
    for (auto& [key, stop] : stops)
        if (stop)
            stop();
}

bool RunningStepRegistry::isStopping() const {
    std::lock_guard lock(lock_);
    return stopping_;
}

// ---- browser hand-off ---------------------------------------------------------------------------

bool isOpenableSignInAddress(const std::string& address, const std::string& githubHost) {
    constexpr std::string_view scheme = "https://";
    if (githubHost.empty() || address.size() > 2048 ||
        lowercased(address.substr(0, scheme.size())) != scheme)
        return false;
    // Spaces, control characters and backslashes are refused anywhere, because a browser may drop
    // them or read a backslash as a slash and so arrive at another host than the one compared
    // here.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '\\')
            return false;
    const auto rest = address.substr(scheme.size());
    // Without a slash, question mark or hash the search gives npos, and the whole rest is the
    // host.
    const auto end = rest.find_first_of("/?#");
    const auto authority = rest.substr(0, end);
    // No user part and no port: the host alone, exactly the setting's.
    if (authority.find_first_of("@:") != std::string::npos)
        return false;
    return lowercased(authority) == lowercased(githubHost);
}

// ---- the run loop -------------------------------------------------------------------------------

struct StepRunLoop::Remedy {
    // What one remedy gathers between its start and its end. It is made by nextRemedy, filled by
    // onEvent and judged by onStreamEnd; goOnOrEnd or endRunTask drops it.
    std::size_t index = 0;
    SetupRemediation remediation;
    std::string id;
    // Keeps its default value while the remedy still waits for earlier programs to stop; the
    // destructor then reports a duration of 0.
    Clock::TimePoint stepStart{};
    // Blanked lines from the remedy itself. Heartbeats are left out, so they cannot influence how
    // a failure is classified.
    std::vector<std::string> output;
    // Stays -1 when the stream ends without a completion, which makes such an end a failure.
    std::int32_t exitCode = -1;
    bool sawCompleted = false;
    bool sawCancel = false;
    // The latest count reported by the runner, not a sum of the events.
    int passwordPrompts = 0;
    JSONProperties completion;
    std::int64_t durationMs = 0;
    // The line with which the keep-alive stopped the step (written on its thread); empty when
    // it did not.
    std::shared_ptr<Guarded<std::string>> stopLine = std::make_shared<Guarded<std::string>>();
};

// Shared by the loop and the reader thread, so the stream lives until the reader has finished even
// if the loop drops it first.
struct StepRunLoop::StreamBox {
    explicit StreamBox(SetupRemediationRunner::Stream s) : stream(std::move(s)) {}
    SetupRemediationRunner::Stream stream;
    std::uint64_t registryKey = 0;
    // Atomic because the registry's caller may set it on another thread than the one that runs
    // onStreamEnd.
    std::atomic<bool> stoppedFromOutside = false; // by quit or a termination signal
};

// The loop must be owned by a shared_ptr: its callbacks use weak_from_this, and cancel uses
// shared_from_this.
std::shared_ptr<StepRunLoop> StepRunLoop::make(StepProgressModel model,
                                               StepRunEnvironment environment, OnFinish onFinish) {
    return std::shared_ptr<StepRunLoop>(
        new StepRunLoop(std::move(model), std::move(environment), std::move(onFinish)));
}

// Members are initialised in the order of their declaration, so model_ has to be declared before
// typedKeys_, and typedKeys_ before outputBlanker_. The keys are read from model_ because the
// parameter has already been moved from.
StepRunLoop::StepRunLoop(StepProgressModel model, StepRunEnvironment environment, OnFinish onFinish)
    : model_(std::move(model)), env_(std::move(environment)), onFinish_(std::move(onFinish)),
      childOutput_(std::make_shared<RunStreamKeepAlive::UpstreamActivity>()),
      diskTracker_(std::make_shared<InstallLiveness::Tracker>()),
      typedKeys_(model_.remediations),
      outputBlanker_(typedKeys_, StreamLineAssembler::minPieceLength) {
    if (!env_.clock)
        env_.clock = Clock::system();
    model_.watch = EscalationWatch{};
    model_.watch.stepStart = env_.clock->now();
}

StepRunLoop::~StepRunLoop() {
    // No orphaned run: the remedy's programs stop with the loop, and the count comes down. The
    // stream's end can no longer reach the loop, so an unfinished remedy is reported cancelled
    // here, once.
    walkAway();
    if (runTaskAlive_) {
        if (remedy_) {
            // A remedy that never left waitForStops has no start time, and subtracting the default
            // one would give a meaningless duration.
            if (remedy_->stepStart != Clock::TimePoint{})
                remedy_->durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          env_.clock->now() - remedy_->stepStart)
                                          .count();
            reportCanceled(*remedy_);
        }
        runTaskAlive_ = false;
        // Balances the stepRunStarted of runRemediations; endRunTask does the same for a run that
        // ends normally.
        lifecycle().stepRunEnded();
    }
}

void StepRunLoop::reportCanceled(const Remedy& remedy) {
    const auto attempt = TelemetryEvents::attempts();
    const auto found = attempt.find(remedy.id);
    // A remedy without a recorded attempt is reported as attempt 1.
    send(TelemetryEvents::remediationCanceled(remedy.id, found == attempt.end() ? 1 : found->second,
                                              remedy.durationMs, model_.retryRequested));
}

RunLifecycle& StepRunLoop::lifecycle() const {
    return env_.lifecycle ? *env_.lifecycle : RunLifecycle::shared();
}

ProcessWideState& StepRunLoop::processState() const {
    return env_.processState ? *env_.processState : ProcessWideState::shared();
}

RunningStepRegistry& StepRunLoop::registry() const {
    return env_.registry ? *env_.registry : RunningStepRegistry::shared();
}

void StepRunLoop::changed() {
    if (onChange)
        onChange();
}

std::string StepRunLoop::blanked(std::string_view text) const {
    return typedKeys_.blanked(text);
}

void StepRunLoop::send(std::pair<std::string, JSONProperties> event) const {
    TelemetryEvents::send(std::move(event));
}

void StepRunLoop::appear() {
    // Before the run starts, so the notices stand above its first line.
    model_.seedNotices();
    changed();
    runRemediations(0, 0, {});
}

void StepRunLoop::disappear() {
    // Only the escalation ticker stops: its pending callback finds a newer generation and does
    // nothing. The run itself goes on.
    ++tickerGeneration_;
}

void StepRunLoop::runRemediations(std::size_t startIndex, std::int32_t finalCode,
                                  std::set<std::string> failedIDs) {
    // The flag stays set after the run has ended, so a panel that appears again does not repeat
    // its remedies. Only restartWhenStopped clears it.
    if (runStarted_)
        return;
    runStarted_ = true;
    runTaskAlive_ = true;
    runCancelled_ = false;
    lifecycle().stepRunStarted();
    startIndex_ = startIndex;
    model_.runFinalCode = finalCode;
    model_.runFailedIDs = std::move(failedIDs);
    // From here on, callbacks posted for the previous run no longer match and are dropped.
    ++runGeneration_;
    armTicker();
    nextRemedy(runGeneration_, startIndex);
}

void StepRunLoop::nextRemedy(std::uint64_t generation, std::size_t index) {
    if (generation != runGeneration_ || !runTaskAlive_)
        return;
    for (; index < model_.remediations.size(); ++index) {
        if (index < startIndex_)
            continue;
        const auto& remedy = model_.remediations[index];
        model_.runningIndex = index;
        model_.runningRemediationID = remedy.id();
        // The runtimes are installed through mise, so they are skipped when it failed earlier in
        // this run. A skipped remedy is not added to the failed ones and leaves the final code as
        // it is.
        if (isMiseRuntime(remedy) &&
            model_.runFailedIDs.count(SetupRemediation::installMise().id())) {
            model_.lines.push_back("Skipped " + remedy.displayLabel() +
                                   ", because a step it needs didn't finish.");
            TelemetryEvents::sendRemediationSkipped(remedy.id(), "prerequisite_failed");
            changed();
            continue;
        }
        remedy_ = std::make_unique<Remedy>();
        remedy_->index = index;
        remedy_->remediation = remedy;
        remedy_->id = remedy.id();
        send(
            TelemetryEvents::remediationApplied(remedy, TelemetryEvents::nextAttempt(remedy.id())));
        // Forget a refusal noted by an earlier attempt, so that only this attempt's outcome is on
        // record.
        processState().passwordNotEnteredRemediationIDs.withLock(
            [&](auto& ids) { ids.erase(remedy.id()); });
        changed();
        waitForStops(generation);
        return;
    }
    // Reached when no remedy is left, including when the last ones were skipped or the list is
    // empty.
    endRun();
}

void StepRunLoop::waitForStops(std::uint64_t generation) {
    if (generation != runGeneration_ || !runTaskAlive_)
        return;
    // Polls instead of blocking the dispatcher. Starting while an earlier program is still
    // stopping would let two remedies work at the same time.
    const bool pending =
        env_.stopsPending ? env_.stopsPending() : ProcessStops::shared().count() > 0;
    // A cancelled run need not wait, since startRemedy gives it a stream that only reports the
    // cancel and starts no program. That way it still ends through onStreamEnd.
    if (pending && !runCancelled_) {
        env_.main->postAfter(seconds(stopPollSeconds), [weak = weak_from_this(), generation] {
            if (auto self = weak.lock())
                self->waitForStops(generation);
        });
        return;
    }
    startRemedy(generation);
}

void StepRunLoop::beginStepWatch() {
    // The escalation's clock and everything it has learned belong to one remedy; values left from
    // the last one would offer help too early or for the wrong step.
    model_.watch = EscalationWatch{};
    model_.watch.stepStart = env_.clock->now();
    childOutput_->clear();
    diskTracker_->recordReading(std::nullopt);
    model_.revealedCommand.reset();
    model_.canResume.reset();
    model_.didProbeResumability = false;
    // A marker left by an earlier step would look like an open password dialog and hold off the
    // stall stop, so it is removed before the new step can open its own.
    if (env_.deletePromptMarker) {
        env_.deletePromptMarker();
    } else if (env_.services.fs) {
        // A marker that cannot be removed must not keep the remedy from starting.
        try {
            env_.services.fs->removeItem(privateTemporaryDirectory() / kPromptMarkerName);
        } catch (...) {
        }
    }
}

void StepRunLoop::startRemedy(std::uint64_t generation) {
    auto& remedy = *remedy_;
    const auto config = env_.config ? *env_.config : ProductConfig::current();
    const auto reason = SetupRemediationRunner::privilegedReason(remedy.remediation, config);
    remedy.stepStart = env_.clock->now();
    remedy.completion.clear();
    // The blanker can hold text back between lines, so each remedy gets a fresh one and never
    // receives the rest of another's output.
    outputBlanker_ = TypedKeyLineBlanker(typedKeys_, StreamLineAssembler::minPieceLength);
    beginStepWatch();

    RunStreamKeepAlive keepAlive;
    keepAlive.heartbeat = RunStreamKeepAlive::standardHeartbeat;
    keepAlive.stallTimeout = RunStreamKeepAlive::standardStallTimeout;
    keepAlive.absoluteTimeout = RunStreamKeepAlive::standardAbsoluteTimeout;
    keepAlive.tick = RunStreamKeepAlive::standardTick;
    keepAlive.gate.space = env_.services.volumeSpace;
    keepAlive.gate.path = env_.homeFolder;
    keepAlive.gate.probeInterval = RunStreamKeepAlive::standardProbeInterval;
    keepAlive.clock = env_.clock;
    if (env_.passwordDialogOpen) {
        keepAlive.awaitingPassword = env_.passwordDialogOpen;
    } else if (auto fs = env_.services.fs) {
        keepAlive.awaitingPassword = [fs] { return promptMarkerIsOpen(*fs); };
    }
    const auto remediation = remedy.remediation;
    const bool loginShell = remediation.as<SetupRemediation::SwitchLoginShellToZsh>() != nullptr;
    keepAlive.heartbeatLine = keepAliveHeartbeatLine;
    // A stop line is also the failure's own sentence.
    const auto noted = [stopLine = remedy.stopLine](std::string line) {
        stopLine->set(line);
        return line;
    };
    // Captures a copy of the remediation for the same reason: this can run after remedy_ has been
    // reset.
    keepAlive.timeoutLine = [remediation, noted](std::int64_t s) {
        return noted(StoppedStepMessages::stall(remediation, s));
    };
    keepAlive.capLine = [remediation, noted](std::int64_t s) {
        return noted(StoppedStepMessages::cap(remediation, s));
    };
    keepAlive.passwordWaitLine = passwordWaitLine;
    keepAlive.passwordStopLine = [loginShell, noted](std::int64_t m) {
        return noted(passwordStopLine(m, loginShell));
    };

    // A run cancelled while it waited must not start its remedy; it reads a ready-made cancel
    // instead, which needs no keep-alive around it.
    SetupRemediationRunner::Stream upstream = runCancelled_ ? cancelledRunStream()
                                              : env_.startRemedy
                                                  ? env_.startRemedy(remediation, reason)
                                                  : env_.runner.run(remediation, reason);
    auto box = std::make_shared<StreamBox>(
        runCancelled_ ? std::move(upstream) : keepAlive.wrap(std::move(upstream), childOutput_));
    stream_ = box;
    // The registry gets a weak pointer, so its entry does not keep a finished stream alive.
    std::weak_ptr<StreamBox> weakBox = box;
    box->registryKey = registry().add([weakBox] {
        if (auto b = weakBox.lock()) {
            // Set before the cancel, so the flag is already true when the stream's end reaches
            // onStreamEnd.
            b->stoppedFromOutside = true;
            b->stream.cancel();
        }
    });

    // The reader owns the box but holds the loop only weakly, so a waiting read does not keep a
    // dropped loop alive. The end is posted after the last event, and the dispatcher has to keep
    // that order: onStreamEnd judges what the events have stored.
    std::thread([box, weak = weak_from_this(), main = env_.main, generation] {
        while (auto event = box->stream.next())
            main->post([weak, generation, event = std::move(*event)] {
                if (auto self = weak.lock())
                    self->onEvent(generation, event);
            });
        main->post([weak, generation] {
            if (auto self = weak.lock())
                self->onStreamEnd(generation);
        });
    }).detach();
}

void StepRunLoop::onEvent(std::uint64_t generation, const RunnerEvent& event) {
    if (generation != runGeneration_ || !remedy_ || !runTaskAlive_)
        return;
    auto& remedy = *remedy_;
    if (const auto* output = event.as<RunnerEvent::Output>()) {
        // One line in may give no line, while text is held back, or several at once.
        const auto lines = outputBlanker_.line(output->line);
        if (lines.empty())
            return;
        for (const auto& line : lines) {
            remedy.output.push_back(line);
            model_.lines.push_back(line);
        }
    } else if (const auto* heartbeat = event.as<RunnerEvent::Heartbeat>()) {
        // Shown on screen but kept out of remedy.output, which serves to classify failures.
        model_.lines.push_back(blanked(heartbeat->text));
    } else if (const auto* completed = event.as<RunnerEvent::Completed>()) {
        // The first completion counts; anything later is ignored.
        if (!remedy.sawCompleted) {
            remedy.sawCompleted = true;
            remedy.exitCode = completed->exitCode;
        }
        // Nothing visible has changed yet; the end of the stream acts on the code.
        return;
    } else if (const auto* browser = event.as<RunnerEvent::OpenBrowser>()) {
        if (browser->code) {
            if (env_.copyToClipboard)
                env_.copyToClipboard(*browser->code);
            model_.lines.push_back(blanked("GitHub is open in your browser. When it asks for a "
                                           "code, paste this one (it's already copied): " +
                                           *browser->code + ". Then click Authorize."));
        } else {
            model_.lines.push_back(kBrowserWithoutCodeLine);
        }
        // The address comes from the remedy's output stream, so it is opened only when it leads to
        // the configured host over https.
        if (isOpenableSignInAddress(browser->url, env_.githubHost) && env_.openInBrowser)
            env_.openInBrowser(browser->url);
        // Turns on the defer button while this remedy runs and tells the escalation ticker that
        // the step is waiting in the browser.
        model_.browserOpenedFor = remedy.id;
    } else if (const auto* field = event.as<RunnerEvent::CompletionField>()) {
        // A later field with the same key replaces the earlier one.
        remedy.completion[field->key] = JSONValue::string(blanked(field->value));
        return;
    } else if (const auto* flag = event.as<RunnerEvent::CompletionFlag>()) {
        remedy.completion[flag->key] = JSONValue::boolean(flag->value);
        return;
    } else if (const auto* cask = event.as<RunnerEvent::CaskInstallRunning>()) {
        // Asked once per step, however often the event comes; beginStepWatch allows it again.
        if (!model_.didProbeResumability) {
            model_.didProbeResumability = true;
            probeResumability(cask->caskToken, model_.runningRemediationID);
        }
    } else if (const auto* asked = event.as<RunnerEvent::PasswordAsked>()) {
        remedy.passwordPrompts = asked->times;
        return;
    } else if (event.as<RunnerEvent::Canceled>()) {
        // Only noted here. The run ends when the stream does, so lines still held back are shown
        // first.
        remedy.sawCancel = true;
        return;
    }
    changed();
}

void StepRunLoop::onStreamEnd(std::uint64_t generation) {
    if (generation != runGeneration_ || !remedy_ || !runTaskAlive_)
        return;
    if (stream_) {
        // A stop by the registry counts as a cancel of the whole run, whatever exit code the
        // remedy managed to report.
        if (stream_->stoppedFromOutside)
            runCancelled_ = true;
        registry().remove(stream_->registryKey);
        stream_.reset();
    }
    auto& remedy = *remedy_;
    // Release the text still held back before anything judges the output; otherwise its last lines
    // would be missing from the panel and from the failure's classification.
    for (auto& line : outputBlanker_.finish()) {
        remedy.output.push_back(line);
        model_.lines.push_back(std::move(line));
    }
    remedy.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(env_.clock->now() - remedy.stepStart)
            .count();
    // Tested before the cancel, because deferSignIn also sets runCancelled_ through walkAway and
    // would otherwise be reported as a cancel.
    if (model_.deferred) {
        send(TelemetryEvents::remediationSkipped(remedy.id, "user_deferred", remedy.durationMs));
        model_.lines.push_back(kSignInLaterLine);
        model_.lines.push_back(kCodeExpiresLine);
        endRun();
        return;
    }
    if (remedy.sawCancel || model_.canceled || runCancelled_) {
        reportCanceled(remedy);
        model_.canceled = true;
        // Not endRun: a cancelled run keeps its exit code unset. When a restart is pending,
        // endRunTask takes back the cancel mark.
        endRunTask();
        return;
    }
    if (remedy.exitCode != 0) {
        afterFailure(remedy.exitCode, std::nullopt);
        goOnOrEnd(generation, false);
        return;
    }
    if (env_.services.isFixtureMode) {
        afterSuccess(generation, std::nullopt);
        return;
    }
    auto check = env_.postInstallCheck;
    // The default checker is captured by value, as it is used on the worker thread after this
    // method has returned.
    if (!check) {
        PostInstallChecker checker{ShellRunner{env_.services.processRunner}, env_.services.fs};
        check = [checker](const PostInstallCheck& c) { return checker.check(c); };
    }
    // Off the dispatcher, because the check may run programs and take time. The answer passes
    // through the generation test in afterSuccess, so a run that has ended meanwhile ignores it.
    onWorker(
        env_.main,
        [check, what = remedy.remediation.postInstallCheck()]() -> std::optional<std::string> {
            try {
                return check(what);
            } catch (...) {
                // A check that could not be made is not proof that something is missing, so the
                // remedy's own success stands.
                return std::nullopt;
            }
        },
        [weak = weak_from_this(), generation](std::optional<std::string> missing) {
            if (auto self = weak.lock())
                self->afterSuccess(generation, std::move(missing));
        });
}

void StepRunLoop::afterSuccess(std::uint64_t generation, std::optional<std::string> missing) {
    if (generation != runGeneration_ || !remedy_ || !runTaskAlive_)
        return;
    auto& remedy = *remedy_;
    if (missing) {
        // A success whose installed thing is not there is a failure, for every remedy.
        missing = blanked(*missing);
        model_.lines.push_back(*missing);
        // The program ended with 0, so the failure gets code 1; a 0 would leave the run's final
        // code looking like a success.
        afterFailure(1, missing);
        goOnOrEnd(generation, false);
        return;
    }
    // The completion report notes the wait once, however often the line was printed.
    for (const auto& line : remedy.output)
        if (line == kHomebrewLockLine) {
            remedy.completion["waited_for_homebrew_lock"] = JSONValue::boolean(true);
            break;
        }
    TelemetryEvents::remediationCompleted(remedy.remediation, 0, remedy.durationMs,
                                          remedy.completion);
    const auto& r = remedy.remediation;
    if (const auto* repair = r.as<SetupRemediation::RepairPath>()) {
        std::string directory = repair->directory;
        // The account name is taken out of the path before it is sent: for a user named "u",
        // "/Users/u/bin" becomes "/Users/~/bin".
        const auto& user = runningUserName();
        if (!user.empty()) {
            const std::string from = "/Users/" + user + "/";
            // The search goes on 9 characters later, the length of "/Users/~/", so the replacement
            // itself is not searched again.
            for (auto at = directory.find(from); at != std::string::npos;
                 at = directory.find(from, at + 9))
                directory.replace(at, from.size(), "/Users/~/");
        }
        TelemetryEvents::send("claude_path_repaired",
                              {{"directory", JSONValue::string(directory)}});
    } else if (const auto* mcp = r.as<SetupRemediation::AddMCPServer>()) {
        // Only whether the server has authorization headers is reported, not the key.
        const auto headers = MCPServer::authorizationHeaders(mcp->server, mcp->apiKey);
        TelemetryEvents::mcpServerConfigured(mcp->server.slug, headers && !headers->empty());
    } else if (r.as<SetupRemediation::InstallClaudeCLI>()) {
        TelemetryEvents::send("claude_cli_installed", {{"method", JSONValue::string("brew")}});
    } else if (r.as<SetupRemediation::InstallClaudeDesktop>()) {
        TelemetryEvents::send("claude_desktop_installed", {{"method", JSONValue::string("brew")}});
    }
    changed();
    goOnOrEnd(generation, true);
}

void StepRunLoop::afterFailure(std::int32_t code, std::optional<std::string> postcheckSentence) {
    auto& remedy = *remedy_;
    // In a Homebrew install, three or more password prompts make the account count as an
    // administrator even when the model says otherwise; two do not.
    const bool administrator =
        model_.isAdministrator ||
        (remedy.remediation.as<SetupRemediation::InstallHomebrew>() && remedy.passwordPrompts >= 3);
    // The output is blanked as it arrives; the detail's texts are blanked again as they leave.
    auto detail = buildFailureDetail(remedy.remediation, remedy.output, administrator, code);
    detail.errorText = blanked(detail.errorText);
    if (detail.screenText)
        detail.screenText = blanked(*detail.screenText);
    const auto text = joined(remedy.output, "\n");
    std::string reason;
    std::optional<std::string> sentence; // the failure's own, when it has one
    if (postcheckSentence) {
        // The exit code says nothing here, so the check's sentence replaces the error text built
        // from the output. Telemetry gets the program's real code 0, while the model gets the 1
        // passed in.
        sentence = postcheckSentence;
        reason = "postcheck_failed";
        detail.errorText = *postcheckSentence;
        detail.reason = reason;
        std::optional<std::string> head;
        auto excerpt = redactedExcerpt(remedy.output, 200, runningUserName());
        if (!excerpt.empty())
            head = std::move(excerpt);
        TelemetryEvents::remediationFailed(remedy.remediation, 0, reason, remedy.durationMs,
                                           *postcheckSentence, head);
    } else {
        reason = failureReason(code, remedy.remediation, text, administrator);
        // Noted process-wide, beyond this loop; the next start of the same remedy clears it.
        if (reason == "password_not_entered")
            processState().passwordNotEnteredRemediationIDs.withLock(
                [&](auto& ids) { ids.insert(remedy.id); });
        TelemetryEvents::remediationFailed(remedy.remediation, code, reason, remedy.durationMs,
                                           detail.errorText,
                                           failureHeadExcerpt(detail.homebrewCause, remedy.output));
        // The first source that has something to say gives the sentence: Homebrew guidance, the
        // refused password, the keep-alive's stop line, then a download's own message. With none
        // of them it stays empty, and the panel uses its fallback.
        std::optional<std::vector<std::string>> guidance;
        if (detail.homebrewCause)
            guidance = guidanceLines(*detail.homebrewCause, remedy.remediation, text,
                                     detail.isAdministrator);
        if (guidance && !guidance->empty()) {
            for (const auto& line : *guidance)
                model_.lines.push_back(blanked(line));
            sentence = blanked(guidance->front());
        } else if (detail.passwordNotAccepted) {
            model_.lines.emplace_back(passwordGuidanceLine);
            // The stop line counts only together with -1, the code with which the keep-alive
            // completes a step it stopped.
            sentence = std::string(passwordGuidanceLine);
        } else if (auto stop = remedy.stopLine->get(); code == -1 && !stop.empty()) {
            sentence = blanked(stop);
        } else if (auto own = downloadFailureSentence(remedy.remediation, remedy.output)) {
            sentence = std::move(own);
        }
    }
    model_.failureOwnSentence = std::move(sentence);
    // With several failures the newest detail wins, but a needed Xcode license stays needed, and
    // an earlier help link is kept when the new failure has none.
    if (model_.lastFailure) {
        detail.requiresXcodeLicense =
            detail.requiresXcodeLicense || model_.lastFailure->requiresXcodeLicense;
        if (!detail.helpLink)
            detail.helpLink = model_.lastFailure->helpLink;
    }
    model_.lastFailure = std::move(detail);
    // The first failing code stays the run's result: failures with 2 and then 5 end the run with
    // 2.
    if (model_.runFinalCode == 0)
        model_.runFinalCode = code;
    model_.runFailedIDs.insert(remedy.id);
    changed();
}

void StepRunLoop::goOnOrEnd(std::uint64_t generation, bool succeeded) {
    if (succeeded || model_.continuesPastFailure) {
        // The index is read before the reset. Callers hold a reference into *remedy_, which is
        // gone after this call, so they must return at once.
        const auto next = remedy_->index + 1;
        remedy_.reset();
        nextRemedy(generation, next);
        return;
    }
    endRun();
}

void StepRunLoop::endRun() {
    // Still 0 when no remedy failed. Setting it is what ends isRunning for a run that was not
    // cancelled.
    model_.exitCode = model_.runFinalCode;
    endRunTask();
}

void StepRunLoop::endRunTask() {
    // Makes a second call harmless, so that stepRunEnded is counted once for each stepRunStarted.
    if (!runTaskAlive_)
        return;
    runTaskAlive_ = false;
    remedy_.reset();
    if (stream_) {
        registry().remove(stream_->registryKey);
        stream_.reset();
    }
    // Stops the escalation ticker; a restart arms a new one.
    ++tickerGeneration_;
    // Remembered before the change callback, since what follows depends on it.
    const bool restarting = restartIndex_.has_value();
    if (!restarting) {
        model_.watch.escalation.reset();
        model_.watch.snoozedUntil.reset();
    }
    lifecycle().stepRunEnded();
    changed();
    if (restarting) {
        const auto index = *restartIndex_;
        restartIndex_.reset();
        // The stopped run was marked as cancelled on its way here; the panel has to show a running
        // step again until the new run starts.
        model_.canceled = false;
        model_.exitCode.reset();
        model_.browserOpenedFor.reset();
        changed();
        restartWhenStopped(runGeneration_, index);
    }
}

void StepRunLoop::restartWhenStopped(std::uint64_t generation, std::size_t index) {
    if (generation != runGeneration_ || runTaskAlive_)
        return;
    if (model_.canceled)
        return; // cancelled again meanwhile: no new run
    // Wait until the stopped programs are gone, so the new attempt does not meet the old one still
    // at work.
    const bool pending =
        env_.stopsPending ? env_.stopsPending() : ProcessStops::shared().count() > 0;
    if (pending) {
        env_.main->postAfter(seconds(stopPollSeconds),
                             [weak = weak_from_this(), generation, index] {
                                 if (auto self = weak.lock())
                                     self->restartWhenStopped(generation, index);
                             });
        return;
    }
    // Opens the guard in runRemediations for this one new run.
    runStarted_ = false;
    model_.retryRequested = false;
    // Starts again at the interrupted remedy and keeps the earlier results: a failure before it
    // still sets the final code, and runtimes that need a failed mise are still skipped.
    runRemediations(index, model_.runFinalCode, model_.runFailedIDs);
}

void StepRunLoop::walkAway() {
    // Does not end the run. With a stream, its end does so later; without one, a remedy waiting in
    // waitForStops goes on to read the cancelled stream.
    runCancelled_ = true;
    if (stream_) {
        registry().remove(stream_->registryKey);
        stream_->stream.cancel();
    }
}

void StepRunLoop::finish(Outcome outcome, const std::optional<FailureDetail>& detail) {
    if (onFinish_)
        onFinish_(outcome, detail);
}

void StepRunLoop::cancel() {
    // The owner hears of the cancel at once; the programs stop afterwards. The owner may drop
    // the loop in onFinish: the guard keeps it alive to the end of this call.
    const auto self = shared_from_this();
    // Set first, so the panel already shows the ended state when the owner is told.
    model_.canceled = true;
    changed();
    finish(Outcome::canceled, std::nullopt);
    if (runTaskAlive_)
        walkAway();
}

void StepRunLoop::deferSignIn() {
    // Marked before the stop, because onStreamEnd tells a deferral from a cancel by this flag. The
    // owner is not told here but when Continue is pressed.
    model_.deferred = true;
    if (runTaskAlive_)
        walkAway();
    changed();
}

void StepRunLoop::pressContinue() {
    // After a deferral Continue works at once, even if the sign-in's program has not stopped yet.
    if (model_.isRunning() && !model_.deferred)
        return;
    const auto [outcome, detail] = model_.continueOutcome();
    finish(outcome, detail);
}

// ---- escalation ---------------------------------------------------------------------------------

void StepRunLoop::armTicker() {
    // Each arming sets one single timer and makes any earlier one stale, so no two tickers run
    // side by side.
    const auto generation = ++tickerGeneration_;
    env_.main->postAfter(seconds(tickerSeconds), [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || generation != self->tickerGeneration_ || !self->runTaskAlive_ ||
            self->model_.exitCode || self->model_.canceled)
            return;
        self->escalationTickerPass();
        // Tested again because the pass calls onChange, which may have hidden the panel or ended
        // the run.
        if (generation == self->tickerGeneration_ && self->runTaskAlive_) {
            // For example, generation 4 goes to 3 here and back to 4 in armTicker.
            --self->tickerGeneration_; // armTicker counts up again: the same ticker goes on
            self->armTicker();
        }
    });
}

void StepRunLoop::escalationTickerPass() {
    const auto now = env_.clock->now();
    bool dialogOpen = false;
    if (env_.passwordDialogOpen)
        dialogOpen = env_.passwordDialogOpen();
    else if (env_.services.fs)
        dialogOpen = promptMarkerIsOpen(*env_.services.fs);
    EscalationWatch::Reading reading;
    reading.now = now;
    reading.passwordDialogOpen = dialogOpen;
    reading.waitingInBrowser = model_.runningRemediationID && model_.browserOpenedFor &&
                               *model_.runningRemediationID == *model_.browserOpenedFor;
    // Taken from the remedy's own output, so the keep-alive's heartbeats do not pass for progress.
    reading.lastOutput = childOutput_->last();
    reading.canResume = model_.canResume;
    reading.connectionSlow = model_.connectionWasSlow;
    // The least time before help is offered depends on the remedy that is running.
    reading.minimumSeconds = EscalationWatch::minimumSeconds(
        model_.runningRemediationID ? std::optional<std::string_view>(*model_.runningRemediationID)
                                    : std::nullopt);
    reading.manualCommand = model_.manualCommand();
    InstallLiveness liveness{env_.services.volumeSpace, env_.homeFolder};
    // Handed over as a function, so the disk is looked at only if the watch calls it. The tracker
    // is shared, which lets one pass compare with an earlier one.
    reading.diskMovement = [liveness, tracker = diskTracker_] {
        return liveness.diskMovement(*tracker);
    };
    auto watch = model_.watch;
    const auto tick = watch.tick(reading);
    model_.watch = std::move(watch);
    const auto id = model_.escalationTelemetryID();
    if (tick.progressSample)
        send(TelemetryEvents::installProgressSample(id, tick.progressSample->elapsedS,
                                                    tick.progressSample->sinceLastProgressS));
    if (tick.escalated) {
        const auto& e = *tick.escalated;
        JSONProperties properties{{"remediation_id", JSONValue::string(id)},
                                  {"cause", JSONValue::string(e.cause)},
                                  {"elapsed_s", JSONValue::integer(e.elapsedS)},
                                  {"stalled", JSONValue::boolean(e.stalled)}};
        // Left out when unknown, so that "not asked yet" cannot be taken for "no"; the moved bytes
        // below follow the same rule.
        if (e.canResume)
            properties["can_resume"] = JSONValue::boolean(*e.canResume);
        const auto attempts = TelemetryEvents::attempts();
        const auto found = attempts.find(id);
        properties["attempt"] = JSONValue::integer(found == attempts.end() ? 1 : found->second);
        if (e.diskMovedBytes)
            properties["disk_moved_bytes"] = JSONValue::integer(*e.diskMovedBytes);
        TelemetryEvents::send("install_escalated", std::move(properties));
    }
    changed();
}

void StepRunLoop::probeResumability(const std::string& caskToken,
                                    std::optional<std::string> remedyID) {
    // Copied into a local, since the worker may still use it after the loop is gone.
    auto ask = env_.isResumable;
    if (!ask) {
        DownloadResumability probe{env_.services.processRunner};
        ask = [probe](const std::string& token) { return probe.isResumable(token); };
    }
    onWorker(
        env_.main,
        [ask, caskToken]() -> std::optional<bool> {
            try {
                return ask(caskToken);
            } catch (...) {
                // A failed question leaves the answer unknown instead of "cannot resume".
                return std::nullopt;
            }
        },
        [weak = weak_from_this(), remedyID](std::optional<bool> answer) {
            auto self = weak.lock();
            if (!self || self->model_.runningRemediationID != remedyID)
                return; // the remedy changed meanwhile
            self->model_.canResume = answer;
            self->changed();
        });
}

void StepRunLoop::chooseEscalationOption(Option option) {
    const auto now = env_.clock->now();
    const auto& watch = model_.watch;
    // Time spent in the password dialog does not count: 300 seconds since the start with 40 in the
    // dialog give 260. The result is never below 0.
    const double active =
        std::max(0.0, std::chrono::duration<double>(now - watch.stepStart).count() -
                          watch.dialogSeconds(watch.stepStart, now));
    send(TelemetryEvents::installEscalationAction(model_.escalationTelemetryID(),
                                                  std::string(InstallEscalation::rawValue(option)),
                                                  wholeSeconds(active)));
    switch (option) {
    case Option::keepWaiting:
        model_.watch.escalation.reset();
        // Hides the card and holds the next offer back until this moment; the step itself is not
        // touched.
        model_.watch.snoozedUntil = now + seconds(snoozeSeconds);
        break;
    case Option::tryAgain:
        model_.watch.escalation.reset();
        model_.watch.snoozedUntil.reset();
        // Pressing again while a restart is pending does nothing, and a run that has already ended
        // is not restarted.
        if (runTaskAlive_ && !restartIndex_) {
            model_.retryRequested = true;
            // Set before walkAway, because endRunTask finds out from it that the stopped run is to
            // start again.
            restartIndex_ = model_.runningIndex;
            model_.lines.emplace_back(StepProgressModel::startingOverLine);
            walkAway();
        }
        break;
    case Option::skip: {
        // Keeps the loop alive to the end of the call, as the owner may drop it in onFinish.
        const auto self = shared_from_this();
        // Without this, endRunTask would start the skipped step again once its stream has ended.
        restartIndex_.reset();
        model_.canceled = true;
        changed();
        finish(Outcome::canceled, std::nullopt);
        if (runTaskAlive_)
            walkAway();
        return;
    }
    case Option::showCommand:
        // The step keeps running and the card stays. Nothing is revealed for a remedy that has no
        // manual command.
        model_.revealedCommand = model_.manualCommand();
        break;
    }
    changed();
}

void StepRunLoop::copyRevealedCommand() {
    if (model_.revealedCommand && env_.copyToClipboard)
        env_.copyToClipboard(*model_.revealedCommand);
}

} // namespace qrvn
