#pragma once
// SetupFlowModel: the state machine of one run of the set-up guide. Its `step` names the
// screen shown now; every transition of a run assigns it. The workflow screens create one model
// per run, show the screen of its step and call its operations when the user acts.
//
// The model lives on the user-interface thread: its operations are called there, its timers
// are posted to that thread through the MainDispatcher, and work that would block runs
// elsewhere and posts its continuation back holding only a weak reference to the model (which
// is why it is made by `create`, as a shared object). Published properties tell the observers
// after each change which property changed. Everything the model reaches (services, the
// process-wide values, the run-screen record, the clock, the dispatcher) is handed to it at
// creation; its usage events go through `TelemetryEvents`, whose scoped target tests replace.

#include "configuration/ProjectTemplate.h"
#include "flow/DeveloperDecision.h"
#include "flow/FlowObservers.h"
#include "flow/OutcomeAuditSection.h"
#include "flow/ProcessWideState.h"
#include "flow/SetupRunScreen.h"
#include "model/AdministratorRefusal.h"
#include "model/CommandLineToolsFailure.h"
#include "model/LoginShell.h"
#include "model/ProductConfig.h"
#include "model/SetupActionProgressViewTypes.h"
#include "model/SetupRemediation.h"
#include "model/SetupSession.h"
#include "model/SetupVerificationResult.h"
#include "model/SetupWorkflow.h"
#include "model/SpineRenderPolicy.h"
#include "probing/DiskReadinessConfig.h"
#include "probing/HomebrewIndexFreshness.h"
#include "probing/NetworkReadinessConfig.h"
#include "probing/SetupProbeBundle.h"
#include "probing/SystemProfile.h"
#include "probing/XcodeLicense.h"
#include "services/AppServices.h"
#include "services/FileSystemOperating.h"
#include "services/KeyValueStoring.h"
#include "support/Clock.h"
#include "support/MainDispatcher.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qrvn {

// Whether Homebrew is installed: the profile has a Homebrew prefix; else, with a file system,
// "/opt/homebrew/bin/brew" or "/usr/local/bin/brew" is an executable file.
bool homebrewIsInstalled(const std::optional<SystemProfile>& profile,
                         const FileSystemOperating* fs = nullptr);

// After verification the offer band follows a passed result, and a failed one whose details
// map "desktop_present" to exactly "true".
bool verificationOpensOfferBand(const SetupVerificationResult& result);

class SetupFlowModel : public std::enable_shared_from_this<SetupFlowModel> {
public:
    // A warning shown before the stages: a slow or unreachable network, a short disk, or a
    // macOS too old for the run.
    struct ReadinessWarning {
        struct Network {
            NetworkReadinessResult result;
            bool operator==(const Network&) const = default;
        };
        struct Disk {
            DiskReadinessResult result;
            bool operator==(const Disk&) const = default;
        };
        struct OutdatedMacOS {
            int major = 0;
            bool operator==(const OutdatedMacOS&) const = default;
        };

        std::variant<Network, Disk, OutdatedMacOS> value;

        static ReadinessWarning network(NetworkReadinessResult result) {
            return {Network{std::move(result)}};
        }
        static ReadinessWarning disk(DiskReadinessResult result) {
            return {Disk{std::move(result)}};
        }
        static ReadinessWarning outdatedMacOS(int major) { return {OutdatedMacOS{major}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        // The same case with equal payloads.
        bool operator==(const ReadinessWarning&) const = default;
    };

    // The screen of the run. Two steps are equal when they are the same case with equal
    // payloads, by which the model tells a real change of step from a repeated assignment.
    struct Step {
        struct ExperienceQuestion {
            int index = 0; // position in the edition's pre-diagnosis questions
            bool operator==(const ExperienceQuestion&) const = default;
        };
        // The case type; Step::readinessWarning(w) builds one.
        struct ReadinessWarningCase {
            ReadinessWarning warning;
            bool operator==(const ReadinessWarningCase&) const = default;
        };
        struct PostDiagnosisDecline {
            std::string owner; // the manager that already owns this set-up
            bool operator==(const PostDiagnosisDecline&) const = default;
        };
        struct Stage {
            std::string domainID;
            bool operator==(const Stage&) const = default;
        };
        struct Loading {
            bool operator==(const Loading&) const = default;
        };
        struct BrewHousekeeping {
            bool operator==(const BrewHousekeeping&) const = default;
        };
        struct DiagnosisSummary {
            bool operator==(const DiagnosisSummary&) const = default;
        };
        struct LoginShellNotice {
            bool operator==(const LoginShellNotice&) const = default;
        };
        struct Interstitial {
            bool operator==(const Interstitial&) const = default;
        };
        struct Verifying {
            bool operator==(const Verifying&) const = default;
        };
        struct KeepGoingGate {
            bool operator==(const KeepGoingGate&) const = default;
        };
        struct Outcome {
            bool operator==(const Outcome&) const = default;
        };
        struct Satisfaction {
            bool operator==(const Satisfaction&) const = default;
        };

        std::variant<ExperienceQuestion, ReadinessWarningCase, PostDiagnosisDecline, Stage, Loading,
                     BrewHousekeeping, DiagnosisSummary, LoginShellNotice, Interstitial, Verifying,
                     KeepGoingGate, Outcome, Satisfaction>
            value;

        static Step experienceQuestion(int index) { return {ExperienceQuestion{index}}; }
        static Step readinessWarning(ReadinessWarning warning) {
            return {ReadinessWarningCase{std::move(warning)}};
        }
        static Step postDiagnosisDecline(std::string owner) {
            return {PostDiagnosisDecline{std::move(owner)}};
        }
        static Step stage(std::string domainID) { return {Stage{std::move(domainID)}}; }
        static Step loading() { return {Loading{}}; }
        static Step brewHousekeeping() { return {BrewHousekeeping{}}; }
        static Step diagnosisSummary() { return {DiagnosisSummary{}}; }
        static Step loginShellNotice() { return {LoginShellNotice{}}; }
        static Step interstitial() { return {Interstitial{}}; }
        static Step verifying() { return {Verifying{}}; }
        static Step keepGoingGate() { return {KeepGoingGate{}}; }
        static Step outcome() { return {Outcome{}}; }
        static Step satisfaction() { return {Satisfaction{}}; }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Step&) const = default;
    };

    // Whether the Command Line Tools' git is still missing: true for damaged tools, and for
    // absent tools when "/Library/Developer/CommandLineTools/usr/bin/git" does not exist
    // either; false for healthy tools and without a profile.
    static bool commandLineToolsGitMissing(const std::optional<SystemProfile>& profile,
                                           const FileSystemOperating& fs);

    // Whether this run still has to install the Command Line Tools: its primary stages
    // (none without a workflow) include "clt" and their git is missing.
    static bool
    runNeedsCommandLineTools(const std::optional<std::vector<std::string>>& primaryDomainIDs,
                             const std::optional<SystemProfile>& profile,
                             const FileSystemOperating& fs);

    // The install panel that the step progress view runs now.
    struct PendingInstall {
        std::string id; // its identity
        std::string title;
        std::vector<SetupRemediation> remediations;
        bool continuesPastFailure = false;
        std::vector<std::string> notices;
        bool operator==(const PendingInstall&) const = default;
    };

    // The result line of a package that the user typed.
    struct UserPackageLine {
        std::string id; // a UUID text; the line's identity
        std::string name;
        bool succeeded = false;
        bool operator==(const UserPackageLine&) const = default;
    };

    // Where the run continues after the Homebrew index question.
    enum class BrewHousekeepingResume { firstStage, afterHomebrew };

    // The stage and install that the Xcode licence question interrupted.
    struct LicenseRetry {
        std::string domainID;
        PendingInstall install;
        bool operator==(const LicenseRetry&) const = default;
    };

    // What the model reaches, handed to it at creation. Only the dispatcher has no default.
    struct Collaborators {
        std::shared_ptr<MainDispatcher> dispatcher; // the user-interface thread
        std::shared_ptr<Clock> clock = Clock::system();
        ProcessWideState* processWide = &ProcessWideState::shared();
        SetupRunScreen* runScreen = &SetupRunScreen::shared();
        // The latest Xcode licence evidence, reported when the licence is skipped, accepted or
        // refused.
        std::shared_ptr<XcodeLicense::EvidenceRecord> licenseEvidence =
            XcodeLicense::EvidenceRecord::shared();

        // Starting a run: where blocking work runs and what it runs.
        // Runs work off the user-interface thread; empty: a detached thread of its own. The work
        // touches no model state; it posts its result through the dispatcher.
        std::function<void(std::function<void()>)> runInBackground{};
        // The machine profile; empty: the live system profiler over the services. Runs in the
        // background.
        std::function<std::optional<SystemProfile>(const AppServices&)> profileMachine{};
        // The network readiness measurement; empty: the live probe over the services' HTTP
        // fetcher. Runs in the background.
        std::function<NetworkReadinessResult(const NetworkReadinessConfig&, const AppServices&)>
            measureNetwork{};
        // Quits the application; the shell implements it (the engine never ends the process).
        std::function<void()> quitApplication{};

        // The end of a run: the application's standard user defaults, read for
        // "<prefix>.nps_submitted" (empty: the live store); the time limit of each check of the
        // outcome audit.
        std::shared_ptr<const KeyValueStoring> standardDefaults{};
        OutcomeAuditSection::CheckLimit auditCheckLimit{};
    };

    // A model in `loading`, with every property at its initial value. It sets the run-screen
    // record to "setup_workflow", not reached done; it sends nothing and runs no change hook.
    static std::shared_ptr<SetupFlowModel> create(ProductConfig config,
                                                  Collaborators collaborators);

    SetupFlowModel(const SetupFlowModel&) = delete;
    SetupFlowModel& operator=(const SetupFlowModel&) = delete;

    // ---- properties (the 23 published ones notify `observers` after each change) -------------

    FlowObservers observers;

    const ProductConfig config;
    SetupRunScreen& runScreen;
    Published<std::optional<SystemProfile>> profile{observers, FlowProperty::profile};
    Published<std::optional<SetupProbeBundle>> probes{observers, FlowProperty::probes};
    Published<std::optional<SetupWorkflow>> workflow{observers, FlowProperty::workflow};
    bool agentNoteRefreshed = false;
    std::optional<AppServices> noteServices; // the services handed to the run's start
    // Assigning a different step runs stepDidChange with the old one.
    Published<Step> step{observers, FlowProperty::step, Step::loading(),
                         [this](const Step& old) { stepDidChange(old); }};
    Published<std::optional<SetupVerificationResult>> verifyResult{observers,
                                                                   FlowProperty::verifyResult};
    Published<std::vector<OutcomeAuditSection>> outcomeAudit{observers, FlowProperty::outcomeAudit};
    Published<std::vector<SpineRenderPolicy::OutcomeLine>> outcomeLines{observers,
                                                                        FlowProperty::outcomeLines};
    // Assigning a different value runs pendingInstallDidChange with the old one.
    Published<std::optional<PendingInstall>> pendingInstall{
        observers, FlowProperty::pendingInstall, std::nullopt,
        [this](const std::optional<PendingInstall>& old) { pendingInstallDidChange(old); }};

    // Click guard.
    Published<bool> clicksGuarded{observers, FlowProperty::clicksGuarded, false};
    double clickGuardSeconds = 1.0;
    std::int64_t clickGuardGeneration = 0;

    // Failures of stages and what blocks them.
    Published<std::map<std::string, std::string>> failedStageErrors{
        observers, FlowProperty::failedStageErrors};
    Published<std::set<std::string>> failedStageRequiresMacOSUpdate{
        observers, FlowProperty::failedStageRequiresMacOSUpdate};
    Published<std::map<std::string, std::string>> failedStageLinks{observers,
                                                                   FlowProperty::failedStageLinks};
    Published<std::map<std::string, std::vector<SetupRemediation>>> failedStageRemediations{
        observers, FlowProperty::failedStageRemediations};
    Published<std::optional<CommandLineToolsFailure>> failedToolsCause{
        observers, FlowProperty::failedToolsCause};
    Published<std::set<AdministratorRefusal>> administratorRefusals{
        observers, FlowProperty::administratorRefusals};
    // Whether "/Library/Developer/CommandLineTools/usr/bin/git" exists; installed by the start.
    std::function<bool()> commandLineToolsGitExists;
    Published<std::vector<UserPackageLine>> userPackageResults{observers,
                                                               FlowProperty::userPackageResults};
    Published<bool> damagedToolsStillPresent{observers, FlowProperty::damagedToolsStillPresent,
                                             false};
    Published<bool> damagedToolsSurvivedReinstall{
        observers, FlowProperty::damagedToolsSurvivedReinstall, false};

    // The Xcode licence.
    Published<bool> xcodeLicenseSkipped{observers, FlowProperty::xcodeLicenseSkipped, false};
    Published<bool> xcodeLicenseRequiredByInstall{
        observers, FlowProperty::xcodeLicenseRequiredByInstall, false};
    Published<bool> xcodeLicenseRefusedAfterAccept{
        observers, FlowProperty::xcodeLicenseRefusedAfterAccept, false};
    std::optional<LicenseRetry> licenseRetry;

    // Once-only events and choices of this run.
    std::set<std::string> emittedBlockedDomains;
    bool didEmitDiagnosis = false;
    bool didEmitVerify = false;
    bool brewIndexRefreshAccepted = false;
    bool didAskBrewHousekeeping = false;
    std::set<std::string> actedOfferDomains;
    bool satisfactionResolved = false;
    std::vector<ReadinessWarning> pendingReadiness;

    // Questions and answers.
    std::map<std::string, std::string> questionAnswers; // question key to answer bucket
    std::map<std::string, bool> questionSkips;
    std::set<std::string> askedQuestionKeys;
    std::optional<bool> developerGuessAtLaunch;
    // Replaces the machine profiler when re-probing; the system installs none.
    std::function<std::optional<SystemProfile>()> reprobeProfileNow;

    // Progress kept between runs.
    std::set<std::string> completedDomains; // earlier runs (as stored) and this one
    std::set<std::string> completedThisRun;
    Published<std::vector<std::string>> createdProjectPaths{observers,
                                                            FlowProperty::createdProjectPaths};
    std::set<std::string> shownQuestionKeys;
    SetupSession currentSession = SetupSession::empty();

    // The login shell.
    std::function<std::optional<LoginShell::BashFiles>()> bashFilesNow; // installed by the start
    Published<std::optional<LoginShell::BashFiles>> loginShellFiles{observers,
                                                                    FlowProperty::loginShellFiles};

    // Homebrew housekeeping.
    BrewHousekeepingResume brewHousekeepingResume = BrewHousekeepingResume::afterHomebrew;
    // Replaces the housekeeping gate's Homebrew presence test; the system installs none.
    std::function<bool()> homebrewPresentNow;

    // The keep-going gate.
    std::int64_t keepGoingDisplayInRun = 0;
    std::optional<SpineRenderPolicy::KeepGoingForm> shownKeepGoingForm;

    bool connectionWasSlow = false;
    std::set<std::string> installedSkillSlugsThisRun;

    // The Homebrew index.
    bool shouldAskBrewHousekeeping = false;
    std::optional<double> brewIndexStaleAge; // seconds
    // The live index check; installed by the start.
    std::function<HomebrewIndexFreshness::Verdict()> brewIndexVerdictNow;

    // Revisiting Homebrew before verification.
    bool revisitedHomebrewSetup = false;
    bool homebrewRevisitReturnsToVerify = false;
    bool skippedFinishHomebrewSetup = false;

    // ---- steps, hooks and the click guard -----------------------------------------------------

    // The screen identifier of a step for this model's configuration.
    std::string screenID(const Step& step) const;
    // Questions, readiness warnings, stages and the login-shell notice ignore clicks for a while.
    static bool isGuarded(const Step& step);

    // Runs after a change of step: the click guard, the run-screen record, and on reaching
    // `outcome` the agents' note refresh.
    void stepDidChange(const Step& old);
    // Runs after pendingInstall changed: when an install panel closed, the current step's guard.
    void pendingInstallDidChange(const std::optional<PendingInstall>& old);
    // Sets clicksGuarded; when guarding, clears it clickGuardSeconds later (a negative length
    // counts as 0) unless a newer call came in between.
    void setClicksGuarded(bool guarded);

    // ---- stage predicates -----------------------------------------------------------------------

    // An administrator refusal blocks "clt", "xcode-license", and "homebrew" while Homebrew is
    // not installed.
    bool stageBlockedByAdminRefusal(const std::string& domainID) const;
    // Homebrew is installed but another account's: every stage that needs it is blocked.
    bool stageBlockedByOtherAccountHomebrew(const std::string& domainID) const;
    // The notice of a refusal while Homebrew is not installed.
    std::optional<std::string> adminRefusalNotice(const FileSystemOperating* fs) const;
    // The licence was skipped and an install, the licence stage or the probe found it refused.
    bool skippedXcodeLicenseStillBlocks() const;
    // "homebrew" waits while the Command Line Tools failed and their git is missing.
    bool homebrewBlockedByCommandLineTools(const std::string& domainID) const;

    // ---- transitions
    // ------------------------------------------------------------------------------

    // Moves on after the stage `domainID` (finished, skipped or continued past).
    void advanceAfterStage(const std::string& domainID);
    // Starts the primary band: its first unready stage, else the band's end.
    void goToNextStage();
    // After verification: the first unready offer stage, else the keep-going decision.
    void enterOfferBand();
    // The keep-going gate when the workflow has optional stages (or there is no workflow), else
    // the outcome. Assigns nothing.
    Step keepGoingDecisionStep() const;
    // The step after the primary band: the edition's interstitial when it has one, else
    // verification. Assigns nothing.
    Step primaryBandEndStep() const;
    // Keeping going at the gate: the first unready optional stage, else the outcome. (The
    // screen reports the choice.)
    void keepGoing();
    // Leaving the login-shell step: the Homebrew question when due (while "homebrew" is a
    // primary stage), else the primary band.
    void moveOnAfterLoginShell();
    // Quietly refreshes the agents' note that an earlier run wrote; once per model.
    void refreshAgentNote();

    // ---- Homebrew index housekeeping
    // -------------------------------------------------------------

    // Records an index check of phase "load" or "gate"; "brew_index_check" goes out once per
    // process and phase.
    void recordBrewIndexCheck(const HomebrewIndexFreshness::Verdict& verdict,
                              const std::string& phase, std::optional<bool> present);
    // At most once per model, with Homebrew present: checks the index and shows the question
    // when it is stale. True when it showed `brewHousekeeping` (the caller stops then).
    bool brewHousekeepingGate(bool check, BrewHousekeepingResume resume);
    // Whether finishing `domainID` takes the run past Homebrew's place in the primary band.
    bool movesPastHomebrew(const std::string& domainID) const;
    static bool homebrewPrefixPresent(const SystemProfile& profile);
    // The user's answer to the index question; the run continues where the gate stopped it.
    void chooseBrewIndexRefresh(bool accepted, std::int64_t indexAgeHours);

    // ---- progress kept between runs
    // ----------------------------------------------------------------

    // Domains whose completion in an earlier run still shows them as done.
    static const std::set<std::string>& carriedOverDomains();

    // "<prefix>.<key>_bucket" and "<prefix>.<key>_skipped".
    std::string answerBucketKey(const std::string& questionKey) const;
    std::string answerSkippedKey(const std::string& questionKey) const;
    // The key of the completed domains and of the created projects.
    std::string completedDomainsKey() const;
    std::string createdProjectPathsKey() const;

    // completedDomains becomes the stored set; blank lines are passed over.
    void loadCompletedDomains(const AppServices& services);
    // Records the domain as completed in this run and, when new, between runs.
    void markDomainCompleted(const std::string& domainID, const AppServices& services);
    // Remembers the folders of the starter projects that the remedies created.
    void recordCreatedProjects(const std::vector<SetupRemediation>& remediations,
                               const AppServices& services);
    // The completed-stage pass and the licence pass over a new workflow's steps.
    std::vector<WorkflowStep> applyCompletedDomains(std::vector<WorkflowStep> steps) const;
    std::vector<WorkflowStep> applyXcodeLicenseRequirement(std::vector<WorkflowStep> steps) const;
    // One step of each pass.
    WorkflowStep markCompletedStageReady(const WorkflowStep& step) const;
    WorkflowStep reofferXcodeLicense(const WorkflowStep& step) const;

    // ---- stage kinds, presentation events and choices, skipping, the keep-going gate -----------

    // The remedies the stage offers now; none before the first probe.
    std::vector<SetupRemediation> stageRemediations(const std::string& domainID) const;
    // The configured special kind, a catalogue picker's rows taken live from the policy's
    // `catalogueRows` (asked again on every call) once the Mac was probed.
    std::optional<SpineRenderPolicy::SpecialStageKind>
    resolveSpecialStageKind(const std::string& domainID,
                            const std::vector<SetupRemediation>& remediations) const;
    // The stage's special kind now: resolved over its remedies once the Mac was probed, else
    // as configured.
    std::optional<SpineRenderPolicy::SpecialStageKind>
    specialStageKind(const std::string& domainID) const;
    // Whether the stage reports the user's choice as a category choice; never before a probe.
    bool takesCategoryChoice(const std::string& domainID) const;
    // Whether a skill counts as installed: in every agent's skills folder, or installed in
    // this run. `installer` may be null.
    bool isSkillInstalled(const std::string& slug, const SkillFolderInstaller* installer) const;
    // Stages that never wait for Homebrew: the edition's and the shared set.
    bool isHomebrewIndependent(const std::string& domainID) const;

    // A stage screen came up: the administrator warning once, the blocked-stage hook once per
    // stage, a ready stage passed at once, and the stage's shown event with its display count
    // (none while it waits for a prerequisite). `fs` may be null.
    void stageShown(const std::string& domainID, const std::shared_ptr<FileSystemOperating>& fs);
    // "admin_warning_shown" once per process for the pair of stage and surface.
    void emitAdminWarningOnce(const std::string& domainID, const std::string& surface);
    // The user installed or skipped on a category stage: "category_choice", then the policy's
    // hook. Nothing for a stage that is no category stage, missing, ready or waiting.
    void applyCategoryChoice(const std::string& domainID,
                             TelemetryEvents::CategoryChoiceAction action,
                             const std::vector<std::string>& selectedIDs,
                             const std::shared_ptr<FileSystemOperating>& fs);
    // The user accepted the stage's offer: "offer_action" once per stage.
    void recordOfferAction(const std::string& domainID);
    // The user submitted a typed package: "offer_action" of the "user-package" offer, each time.
    void recordUserPackageOffer();
    // Whether the stage waits for the Xcode licence, the Command Line Tools or Homebrew.
    bool stageBlockedByPrerequisite(const std::string& domainID, const SetupDiagnosis& diagnosis,
                                    const std::shared_ptr<FileSystemOperating>& fs) const;

    // The edition's keep-going screen for the current profile and probes; none without its hook.
    std::optional<SpineRenderPolicy::KeepGoingForm> keepGoingForm() const;

    // ---- the run's entry points
    // ------------------------------------------------------------------ Starting a run, the
    // competing owner, readiness warnings, the login-shell notice, skipping a stage and the
    // keep-going gate; each is defined beside the rest of its part of the run.
    void start(const AppServices& services, std::optional<SystemProfile> fallbackProfile);
    void checkCompetingOwner(const AppServices& services);
    void continuePastCompetingOwner(const AppServices& services);
    void runReadinessChecks(const AppServices& services);
    void showNextReadinessWarning(std::vector<ReadinessWarning> warnings);
    void checkLoginShell();
    void continueFromLoginShellNotice();
    void skipStage(const std::string& domainID);
    void keepGoingShown();
    void finishHere();

    // ---- the end of a run: finished installs, re-probes, verification, outcome
    // -------------------

    // Stages whose failed install keeps its help (error text, macOS flag, link, remedies).
    static const std::set<std::string>& failureRampDomains();
    // The wait before an install that the Xcode licence interrupted runs again.
    static constexpr std::chrono::milliseconds kLicenseRetryDelay{400};

    // An install panel has finished (the screens cleared pendingInstall first). Records
    // refusals, skills and typed packages, marks the stage completed, keeps failure help, sends
    // the user to the licence stage when the install needs it, and moves on through a re-probe.
    // Its continuations run on the dispatcher and do nothing once the user has moved on.
    void installFinished(SetupActionProgressView::Outcome outcome,
                         const std::optional<SetupActionProgressView::FailureDetail>& detail,
                         const std::vector<SetupRemediation>& remediations,
                         const std::optional<PendingInstall>& install, const AppServices& services,
                         const std::optional<SystemProfile>& fallbackProfile);

    // Probes the Mac again and rebuilds the workflow (a probe without a profile changes
    // nothing); never changes the step. `then` runs on the dispatcher afterwards.
    void reprobeAndRebuild(const AppServices& services,
                           std::optional<SystemProfile> fallbackProfile,
                           std::function<void()> then = {});
    // The same, then moves on after the stage, unless the step changed meanwhile.
    void reprobeAndAdvance(const AppServices& services,
                           std::optional<SystemProfile> fallbackProfile,
                           const std::string& domainID);
    // After a reinstall that left the tools damaged (and its re-probe): flags and guards the
    // "clt" stage, or moves on when the edition advances past that partial failure.
    void checkDamagedToolsAfterReinstall(const AppServices& services,
                                         std::optional<SystemProfile> fallbackProfile,
                                         const std::string& domainID);
    // The damaged-tools screen's "Check again" and skip.
    void recheckDamagedCommandLineTools(const AppServices& services,
                                        std::optional<SystemProfile> fallbackProfile);
    void skipDamagedCommandLineTools();

    // The verifying screen's task: the one-time Homebrew revisit, else the edition's verifier
    // (off this thread), its event, and the offer band or the outcome.
    void startVerification(const AppServices& services);
    // The verifier that decides when the edition has none: the Claude Code edition's, which
    // this floor cannot reach, so the composition root installs it at launch. Until then such a
    // run fails with the engine outcome "no_verifier". Safe from any thread.
    static void installFallbackVerifier(std::shared_ptr<const SetupVerifier> verifier);
    // Sends the user back to the Homebrew stage, once per model, when a fresh probe shows
    // Homebrew with only its shell set-up line missing. `done` gets whether it did; it is not
    // called when the user moved on during the probe.
    void revisitHomebrewBeforeVerify(const AppServices& services, std::function<void(bool)> done);
    // "verify_passed" or "verify_failed", once per model.
    void reportVerification(const SetupVerificationResult& result);
    // The outcome screen's task: the edition's outcome lines, else after a passed verification
    // the outcome audit (off this thread).
    void refreshOutcomeAudit(const AppServices& services);
    // The user's answer ("resolved" or "not_resolved"). True when a score was submitted in an
    // earlier run (the run ends without the question); false after opening the question.
    bool reportOutcome(const std::string& selfReport);
    void markSatisfactionResolved();
    // The satisfaction screen closed; "nps_dismissed" unless the card was resolved.
    void dismissSatisfaction();

    // ---- the end of a run: the outcome audit ---------------------------------------------------

    // What the Mac now has, in the sections "The basics", "Terminal and editors", "AI
    // assistants" and "Languages" (empty ones left out). Runs its login-shell checks one at a
    // time, each within `limit`; blocks until they end. Never fails: a check that cannot run
    // has not passed.
    static std::vector<OutcomeAuditSection> collectOutcomeAudit(
        const std::optional<SystemProfile>& profile, const std::shared_ptr<ProcessRunning>& process,
        const std::shared_ptr<FileSystemOperating>& fs, ProcessWideState& processWide,
        const OutcomeAuditSection::CheckLimit& limit = {});

    // ---- probing the Mac and building the run's stages ------------------------------------------

    // The profile and the edition's probe results; none when no profile is available.
    using ProbeResult = std::optional<std::pair<SystemProfile, SetupProbeBundle>>;

    // Probes the Mac off the user-interface thread: the profile (the replacement profiler when
    // installed; in fixture mode the current profile, else `fallbackProfile`; else the machine
    // profiler), the edition's prober (the default probes without one) and the facts of the
    // starter projects created earlier. `done` runs on the user-interface thread, and only
    // while the model lives; it re-checks `step` itself.
    void probeMachine(const AppServices& services, std::optional<SystemProfile> fallbackProfile,
                      std::function<void(ProbeResult)> done);
    // The session of the stored and given answers.
    SetupSession sessionFromAnswers(const AppServices& services) const;
    // The steps of a new run: the edition's plan (the Claude-family plan with the editor offer
    // when the edition has no provider or it gives none), the AI screens hidden without an
    // assistant, then the completed-stage and licence passes.
    std::vector<WorkflowStep> buildRunSteps(const SystemProfile& profile,
                                            const SetupProbeBundle& bundle,
                                            const SetupSession& session) const;
    // The remembered created-project paths, in stored order, empty lines dropped.
    std::vector<std::string> storedCreatedProjectPaths(const AppServices& services) const;
    // The templates whose remembered folder still exists (its last component names the
    // template).
    std::set<ProjectTemplate> existingCreatedTemplates(const AppServices& services) const;
    // With the policy's skipsAIScreensWithoutAssistant, probes present and no assistant found:
    // every unready stage of the AI screens becomes a bare `ready` stage in the same place.
    // Otherwise the steps unchanged.
    static std::vector<WorkflowStep>
    hideAIScreensWithoutAssistant(const std::vector<WorkflowStep>& steps,
                                  const std::optional<SetupProbeBundle>& probes,
                                  const SpineRenderPolicy& policy);
    // The stages hidden when no AI assistant was found.
    static const std::set<std::string>& aiScreenDomains();

    // ---- questions, diagnosis report and competing owner ----------------------------------------

    // The position of the next pre-diagnosis question to ask: one not asked in this run that
    // asks every run or has no stored answer.
    std::optional<int> nextQuestionIndex() const;
    // Records an answer (or a skip, with the question's skip value) once per question and run:
    // stores it, sends the question's event and starts the run again.
    void recordQuestionAnswer(const std::string& key, const std::string& value, bool skipped,
                              const AppServices& services,
                              std::optional<SystemProfile> fallbackProfile);
    // Sends "question_shown" the first time a question is shown in this model.
    void noteQuestionShown(const std::string& key);
    // (treatedAsDeveloper, decidedBy) for the current session and profile; none without one.
    std::optional<std::pair<bool, DeveloperDecision::Source>> developerDecision() const;
    // Sends "diagnosis_reached" for the run's steps, once per model.
    void reportDiagnosis(const std::vector<WorkflowStep>& steps, const SetupSession& session);
    // The competing-owner notice's "cancel": reports it while the notice shows, then asks the
    // application to quit.
    void cancelAtCompetingOwner();

    // ---- readiness warnings ---------------------------------------------------------------------

    // Sends the action event of a warning ("continue" or "stop").
    static void sendReadinessWarningAction(const ReadinessWarning& warning,
                                           const std::string& action);
    // Free bytes of the volume holding `path`; none when it cannot be read.
    static std::optional<std::int64_t> availableVolumeBytes(const AppServices& services,
                                                            const std::string& path);
    // The warning screen's actions; each acts only while a readiness warning is shown. "stop"
    // drops the warnings not yet shown (the screen then leaves the workflow).
    void continuePastReadinessWarning();
    void stopAtReadinessWarning();

    // ---- the login-shell notice -----------------------------------------------------------------

    // false for bash, true for fish, none for zsh, another shell or no profile.
    std::optional<bool> loginShellNoticeKind() const;
    // false for fish; otherwise whether the account is an administrator (true without a profile).
    bool canSwitchToZsh() const;
    // The sentence about bash settings that the switch does not carry over.
    std::optional<std::string> bashSettingsNotice() const;
    // Opens the install panel that switches the login shell to zsh.
    void startZshSwitch();
    // The notice's "keep bash".
    void keepBashAtLoginShellNotice();
    // The switch's panel finished.
    void loginShellRunFinished(SetupActionProgressView::Outcome outcome,
                               const std::optional<SetupActionProgressView::FailureDetail>& detail);

private:
    SetupFlowModel(ProductConfig config, Collaborators collaborators);

    // Steps 1-11 of building the run from a probe's result.
    void buildRun(SystemProfile newProfile, SetupProbeBundle bundle, const AppServices& services,
                  const std::optional<SystemProfile>& fallbackProfile);
    // Records the login-shell choice for the process.
    void recordLoginShellChoice(LoginShellChoice choice);

    // Runs work off the user-interface thread (runInBackground, else a thread of its own).
    void runInBackground(std::function<void()> work) const;
    // Posts work to the user-interface thread from any thread; it runs only while the model
    // lives.
    using MainThreadPoster = std::function<void(std::function<void(SetupFlowModel&)>)>;
    MainThreadPoster mainThreadPoster();

    Collaborators collaborators_;

    // The end of a run.
    void takeProbe(const AppServices& services, SystemProfile newProfile,
                   SetupProbeBundle newProbes);
    void installSucceeded(const std::string& domainID,
                          const std::vector<SetupRemediation>& remediations,
                          const AppServices& services,
                          const std::optional<SystemProfile>& fallbackProfile);
    void installFailed(const std::string& domainID,
                       const SetupActionProgressView::FailureDetail& detail, bool hasDetail,
                       const std::vector<SetupRemediation>& remediations,
                       const std::optional<PendingInstall>& install, const AppServices& services,
                       const std::optional<SystemProfile>& fallbackProfile);
    void retryAfterLicense(LicenseRetry retry, const AppServices& services,
                           const std::optional<SystemProfile>& fallbackProfile);
    void runVerifier(const AppServices& services);
    const KeyValueStoring& standardDefaults() const;

    // Assigns step(id) for a stage found, else `otherwise`.
    void goToStageOr(const std::optional<std::string>& domainID, const Step& otherwise);
};

} // namespace qrvn
