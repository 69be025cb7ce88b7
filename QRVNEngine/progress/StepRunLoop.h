#pragma once
// The step run loop: runs one pending install's remedies in order and writes what happens into a
// `StepProgressModel`. A state machine on the user-interface thread: a worker thread reads each
// remedy's (keep-alive wrapped) event stream and posts every event through the `MainDispatcher`;
// the post-install check and the resumability probe run on workers and post their answers back;
// the wait for stopping programs and the escalation ticker are re-armed `postAfter`s. Everything
// posted holds a weak reference: work that arrives after the loop is gone does nothing. Every
// public operation is called on the user-interface thread.
//
// The escalation side lives here too: the watch is reset when a remedy starts, a pass every 5 s
// evaluates it, and the card's options act on the run.
//
// Typed keys never leave a remedy: every text from outside (output and heartbeat lines,
// completion fields, the post-install check's sentence, the failure detail) has the run's typed
// MCP keys blanked (model/TypedKeyBlanking.h) before it is shown, kept or reported; a key cut
// between two pieces of a long output line is blanked whole.

#include "flow/ProcessWideState.h"
#include "flow/RunLifecycle.h"
#include "model/PostInstallCheck.h"
#include "model/TypedKeyBlanking.h"
#include "model/ProductConfig.h"
#include "progress/InstallLiveness.h"
#include "progress/RunStreamKeepAlive.h"
#include "progress/StepProgressModel.h"
#include "runner/SetupRemediationRunner.h"
#include "services/AppServices.h"
#include "support/Clock.h"
#include "support/MainDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

class StepRunLoop;

// Every run loop whose remedies may still be running, so that quitting or a termination signal
// can stop them all: `stopAll` walks away from every registered stream (which stops the remedy's
// programs and puts them in `ProcessStops`) and makes every stream registered afterwards stop at
// once. Safe from any thread.
class RunningStepRegistry {
public:
    static RunningStepRegistry& shared();

    using Stop = std::function<void()>;
    // Returns the entry's key; the stop runs at once (and 0 is returned) after `stopAll`.
    std::uint64_t add(Stop stop);
    void remove(std::uint64_t key);
    std::size_t count() const;
    // Runs every registered stop (outside the lock) and refuses new work from now on.
    void stopAll();
    bool isStopping() const;

private:
    mutable std::mutex lock_;
    std::uint64_t next_ = 1;
    bool stopping_ = false;
    std::vector<std::pair<std::uint64_t, Stop>> stops_;
};

// Whether a browser hand-off may be opened: an https address whose host is `githubHost`
// (case-insensitive), with no user part, port or control characters. Anything else is shown,
// never opened.
bool isOpenableSignInAddress(const std::string& address, const std::string& githubHost);

struct StepRunEnvironment {
    SetupRemediationRunner runner;
    AppServices services;
    std::shared_ptr<MainDispatcher> main;
    std::shared_ptr<Clock> clock = Clock::system();
    // The application's count of runs in flight (RunLifecycle::shared() when empty).
    RunLifecycle* lifecycle = nullptr;
    // passwordNotEnteredRemediationIDs (ProcessWideState::shared() when empty).
    ProcessWideState* processState = nullptr;
    // The edition whose privileged reasons are used (ProductConfig::current() when empty).
    std::optional<ProductConfig> config;
    // Where the device code goes ("Copy" to the clipboard) and where a vetted address opens.
    std::function<void(const std::string&)> copyToClipboard;
    std::function<void(const std::string&)> openInBrowser;
    // The only host a browser hand-off may open (https only).
    std::string githubHost = "github.com";
    // The user's home folder: the volume whose free space shows disk movement.
    std::string homeFolder;
    // Registry of running work reached by quit and termination signals (shared() when empty).
    RunningStepRegistry* registry = nullptr;

    // Seams, each with the live behaviour when empty.
    // The remedy's event stream (runner.run).
    std::function<SetupRemediationRunner::Stream(const SetupRemediation&, const std::string&)>
        startRemedy;
    // Programs whose stop has begun are still registered (ProcessStops::shared()).
    std::function<bool()> stopsPending;
    // The password dialog's marker is open (promptMarkerIsOpen over services.fs).
    std::function<bool()> passwordDialogOpen;
    // Deletes a stale password-dialog marker; failures ignored.
    std::function<void()> deletePromptMarker;
    // Runs on a worker: nothing when the install is there, else the sentence. Skipped in
    // fixture mode.
    std::function<std::optional<std::string>(const PostInstallCheck&)> postInstallCheck;
    // Runs on a worker: whether the cask's interrupted download could resume.
    std::function<std::optional<bool>(const std::string&)> isResumable;
};

class StepRunLoop : public std::enable_shared_from_this<StepRunLoop> {
public:
    using Outcome = SetupActionProgressView::Outcome;
    using FailureDetail = SetupActionProgressView::FailureDetail;
    using OnFinish = std::function<void(Outcome, const std::optional<FailureDetail>&)>;

    static constexpr double tickerSeconds = 5;
    static constexpr double stopPollSeconds = 0.1;
    static constexpr double snoozeSeconds = 420;

    static std::shared_ptr<StepRunLoop> make(StepProgressModel model,
                                             StepRunEnvironment environment, OnFinish onFinish);
    ~StepRunLoop();
    StepRunLoop(const StepRunLoop&) = delete;
    StepRunLoop& operator=(const StepRunLoop&) = delete;

    const StepProgressModel& model() const { return model_; }
    // Called after every change of the model (the widget redraws).
    std::function<void()> onChange;

    // The panel appears: seeds the notices once and starts the run (0, 0, {}).
    void appear();
    // The panel disappears: stops the ticker; the run goes on.
    void disappear();
    // Starts a run at `startIndex` carrying the final code and failed set; does nothing when a
    // run was already started (until a restart clears it).
    void runRemediations(std::size_t startIndex, std::int32_t finalCode,
                         std::set<std::string> failedIDs);

    // ---- the panel's buttons ----
    void cancel();        // Cancel: walks away from the run and reports `canceled` at once
    void deferSignIn();   // "I'll do this later"
    void pressContinue(); // Continue after the end (also Return)
    void chooseEscalationOption(InstallEscalation::Option option);
    // The card's "Copy": the revealed command to the clipboard.
    void copyRevealedCommand();

    // One evaluation of the escalation watch (the ticker runs it every 5 s).
    void escalationTickerPass();

    // A run task is alive (started and not yet ended).
    bool isRunTaskAlive() const { return runTaskAlive_; }

private:
    struct Remedy; // the values of the running remedy
    struct StreamBox;

    StepRunLoop(StepProgressModel model, StepRunEnvironment environment, OnFinish onFinish);

    StepProgressModel model_;
    StepRunEnvironment env_;
    OnFinish onFinish_;
    std::shared_ptr<RunStreamKeepAlive::UpstreamActivity> childOutput_;
    std::shared_ptr<InstallLiveness::Tracker> diskTracker_;
    TypedKeys typedKeys_;                // the run's typed keys
    TypedKeyLineBlanker outputBlanker_; // the running remedy's output lines

    bool runStarted_ = false;   // the run task is set (stays set after the end)
    bool runTaskAlive_ = false; // the run task has not ended
    bool runCancelled_ = false; // the run task was cancelled
    std::uint64_t runGeneration_ = 0;
    std::uint64_t tickerGeneration_ = 0;
    std::size_t startIndex_ = 0;
    std::optional<std::size_t> restartIndex_; // a restart waits for the run task to end
    std::unique_ptr<Remedy> remedy_;
    std::shared_ptr<StreamBox> stream_;

    void changed();
    std::string blanked(std::string_view text) const;
    void send(std::pair<std::string, JSONProperties> event) const;
    void nextRemedy(std::uint64_t generation, std::size_t index);
    void waitForStops(std::uint64_t generation);
    void startRemedy(std::uint64_t generation);
    void onEvent(std::uint64_t generation, const SetupRemediationRunner::Event& event);
    void onStreamEnd(std::uint64_t generation);
    void afterSuccess(std::uint64_t generation, std::optional<std::string> missing);
    void afterFailure(std::int32_t code, std::optional<std::string> postcheckSentence);
    void goOnOrEnd(std::uint64_t generation, bool succeeded);
    void endRun();
    void endRunTask();
    void beginStepWatch();
    void armTicker();
    void probeResumability(const std::string& caskToken, std::optional<std::string> remedyID);
    void restartWhenStopped(std::uint64_t generation, std::size_t index);
    void walkAway();
    // Sends remediation_canceled for the remedy.
    void reportCanceled(const Remedy& remedy);
    void finish(Outcome outcome, const std::optional<FailureDetail>& detail);
    RunLifecycle& lifecycle() const;
    ProcessWideState& processState() const;
    RunningStepRegistry& registry() const;
};

} // namespace qrvn
