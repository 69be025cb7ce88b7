/*
 * Keeps the click guard and the run-screen record in line with the run, and answers which stages
 * are blocked. Assigning `step` or `pendingInstall` triggers a hook here; a changed step is turned
 * into a screen identifier, recorded, and guarded against clicks until a timer fires. The stage
 * predicates only read the refusals, failures and profile gathered elsewhere, so their answers
 * shift as those values are replaced. Arriving at the outcome also triggers the single attempt to
 * refresh the agents' note.
 */
#include "flow/SetupFlowModel.h"

#include "configuration/AgentEnvDoc.h"
#include "model/SharedDomainSets.h"
#include "telemetry/TelemetryEvents.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qrvn {

namespace {

constexpr const char* kCommandLineToolsGit = "/Library/Developer/CommandLineTools/usr/bin/git";

} // namespace

// Without a file system only the profile counts. A Homebrew installed since the last probe is
// therefore found through `fs` but missed by callers that pass none, until the profile is renewed.
bool homebrewIsInstalled(const std::optional<SystemProfile>& profile,
                         const FileSystemOperating* fs) {
    if (profile && profile->homebrewPrefix)
        return true;
    if (!fs)
        return false;
    return fs->isExecutableFile("/opt/homebrew/bin/brew") ||
           fs->isExecutableFile("/usr/local/bin/brew");
}

// The constructor is private, which std::make_shared could not reach. Shared ownership is required
// because setClicksGuarded takes a weak reference to the model.
std::shared_ptr<SetupFlowModel> SetupFlowModel::create(ProductConfig config,
                                                       Collaborators collaborators) {
    return std::shared_ptr<SetupFlowModel>(
        new SetupFlowModel(std::move(config), std::move(collaborators)));
}

// Members are initialised in the order the class declares them, so runScreen must be bound from
// the parameter: collaborators_ comes later and is not yet constructed. The run screen must not be
// null.
SetupFlowModel::SetupFlowModel(ProductConfig config, Collaborators collaborators)
    : config(std::move(config)), runScreen(*collaborators.runScreen),
      collaborators_(std::move(collaborators)) {
    runScreen.state.stepID = "setup_workflow";
    runScreen.state.reachedDone = false;
}

// ---- steps, hooks and the click guard
// ------------------------------------------------------------

std::string SetupFlowModel::screenID(const Step& s) const {
    if (const auto* question = s.as<Step::ExperienceQuestion>()) {
        const auto& questions = config.preDiagnosisQuestions;
        // An index outside the list gives the general name: with three questions, 0 to 2 give
        // their keys and 3 gives "question".
        if (question->index >= 0 && std::size_t(question->index) < questions.size())
            return questions[std::size_t(question->index)].key;
        return "question";
    }
    if (const auto* warning = s.as<Step::ReadinessWarningCase>()) {
        if (warning->warning.as<ReadinessWarning::Network>())
            return "readiness_network";
        if (warning->warning.as<ReadinessWarning::Disk>())
            return "readiness_disk";
        return "readiness_macos";
    }
    if (s.as<Step::PostDiagnosisDecline>())
        return "post_diagnosis_decline";
    if (const auto* stage = s.as<Step::Stage>())
        return stage->domainID;
    if (s.as<Step::Loading>())
        return "setup_workflow";
    if (s.as<Step::BrewHousekeeping>())
        return "brew_housekeeping";
    if (s.as<Step::DiagnosisSummary>())
        return "diagnosis_summary";
    if (s.as<Step::LoginShellNotice>())
        return "login_shell_notice";
    if (s.as<Step::Interstitial>())
        return "interstitial";
    if (s.as<Step::Verifying>())
        return "verifying";
    if (s.as<Step::KeepGoingGate>())
        return "keep_going_gate";
    // stepDidChange relies on this text to mark the run as having reached its end.
    return "done"; // outcome, satisfaction
}

bool SetupFlowModel::isGuarded(const Step& s) {
    return s.as<Step::ExperienceQuestion>() || s.as<Step::ReadinessWarningCase>() ||
           s.as<Step::Stage>() || s.as<Step::LoginShellNotice>();
}

void SetupFlowModel::stepDidChange(const Step& old) {
    const Step now = step.get();
    // Payloads count in the comparison: going from stage "clt" to stage "homebrew" restarts the
    // guard, while assigning "clt" again does not.
    if (now == old)
        return;
    setClicksGuarded(isGuarded(now));
    const auto id = screenID(now);
    runScreen.state.stepID = id;
    // The mark is only ever set here, so stepping back from the end does not clear it.
    if (id == "done")
        runScreen.state.reachedDone = true;
    if (now.as<Step::Outcome>())
        refreshAgentNote();
}

void SetupFlowModel::pendingInstallDidChange(const std::optional<PendingInstall>& old) {
    // Only the closing of a panel matters. Opening one, or replacing one with another, leaves the
    // guard as it is.
    if (old && !pendingInstall.get())
        setClicksGuarded(isGuarded(step.get()));
}

void SetupFlowModel::setClicksGuarded(bool guarded) {
    // Counting every call, even one that lifts the guard, makes earlier timers stale. With a
    // one-second guard set at 0 s and again at 0.6 s, the timer due at 1.0 s finds a newer number
    // and does nothing; the one at 1.6 s clears the guard.
    const auto generation = ++clickGuardGeneration;
    clicksGuarded.set(guarded);
    if (!guarded || !collaborators_.dispatcher)
        return;
    // NaN and infinity become 0 before rounding, since llround has no defined result for them. The
    // default 1.0 gives 1,000,000,000 nanoseconds.
    const double seconds =
        std::isfinite(clickGuardSeconds) ? std::max(clickGuardSeconds, 0.0) : 0.0;
    const auto delay = std::chrono::nanoseconds(std::int64_t(std::llround(seconds * 1e9)));
    // A weak reference lets the model be destroyed while its timer is still pending.
    std::weak_ptr<SetupFlowModel> weak = weak_from_this();
    collaborators_.dispatcher->postAfter(delay, [weak, generation] {
        const auto model = weak.lock();
        if (model && model->clickGuardGeneration == generation)
            model->clicksGuarded.set(false);
    });
}

// ---- stage predicates --------------------------------------------------------------------------

bool SetupFlowModel::stageBlockedByAdminRefusal(const std::string& d) const {
    if (administratorRefusals->empty())
        return false;
    if (d == "clt" || d == "xcode-license")
        return true;
    // No file system is passed, so "homebrew" is released only once a profile shows the prefix.
    return d == "homebrew" && !homebrewIsInstalled(profile.get());
}

bool SetupFlowModel::stageBlockedByOtherAccountHomebrew(const std::string& d) const {
    // Blocking is the default: a stage listed in neither independent set is held back, apart from
    // "homebrew" itself.
    return administratorRefusals->contains(AdministratorRefusal::homebrewOtherAccount) &&
           d != "homebrew" && !config.spinePolicy.homebrewIndependentDomains.contains(d) &&
           !sharedHomebrewIndependentDomains().contains(d) && homebrewIsInstalled(profile.get());
}

std::optional<std::string> SetupFlowModel::adminRefusalNotice(const FileSystemOperating* fs) const {
    // Unlike the predicates above, this also looks on disk, so the notice can vanish before the
    // next probe.
    if (administratorRefusals->empty() || homebrewIsInstalled(profile.get(), fs))
        return std::nullopt;
    return "This needs Homebrew, and installing Homebrew needs an administrator account. You can "
           "skip this step for now.";
}

bool SetupFlowModel::skippedXcodeLicenseStillBlocks() const {
    const bool refusedByCheck = profile.get() && profile.get()->xcodeLicenseRefusedByCheck;
    // Skipping alone does not block; one of the three signs of a refused licence must accompany
    // it.
    return xcodeLicenseSkipped.get() && (xcodeLicenseRequiredByInstall.get() ||
                                         xcodeLicenseRefusedAfterAccept.get() || refusedByCheck);
}

bool SetupFlowModel::homebrewBlockedByCommandLineTools(const std::string& d) const {
    if (d != "homebrew" || !failedToolsCause.get())
        return false;
    // With no check installed, git counts as missing and "homebrew" stays blocked.
    return !commandLineToolsGitExists || !commandLineToolsGitExists();
}

// ---- the agents' note
// ------------------------------------------------------------------------------

void SetupFlowModel::refreshAgentNote() {
    if (agentNoteRefreshed)
        return;
    // Set before the services are tested, so a call without them also uses up the one attempt.
    agentNoteRefreshed = true;
    if (!noteServices)
        return;
    const AgentEnvDoc doc{noteServices->fs, noteServices->accountRecord, isAIEditionInForce()};
    const auto result = doc.writeGuidance(true);
    // A failed write is only reported as an event, and a success without messages sends nothing.
    if (!result.succeeded)
        TelemetryEvents::remediationFailed("env-doc-refresh", 1, "write_failed");
    else if (!result.messages.empty())
        TelemetryEvents::envDocRefreshed(0);
}

bool SetupFlowModel::commandLineToolsGitMissing(const std::optional<SystemProfile>& profile,
                                                const FileSystemOperating& fs) {
    if (!profile)
        return false;
    switch (profile->commandLineToolsHealth()) {
    // Only the absent state consults the disk; the other two are settled by the profile.
    case CommandLineToolsHealth::absent:
        return !fs.fileExists(kCommandLineToolsGit);
    case CommandLineToolsHealth::healthy:
        return false;
    case CommandLineToolsHealth::damaged:
        return true;
    }
    return false;
}

bool SetupFlowModel::runNeedsCommandLineTools(
    const std::optional<std::vector<std::string>>& primaryDomainIDs,
    const std::optional<SystemProfile>& profile, const FileSystemOperating& fs) {
    // The disk is consulted only when "clt" is a primary stage: a list of just "homebrew" gives
    // false even if git is missing.
    return primaryDomainIDs &&
           std::find(primaryDomainIDs->begin(), primaryDomainIDs->end(), "clt") !=
               primaryDomainIDs->end() &&
           commandLineToolsGitMissing(profile, fs);
}

} // namespace qrvn
