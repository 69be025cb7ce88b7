// The flow model's moves from stage to stage and band to band, and the Homebrew index question
// that can interrupt them.

#include "flow/SetupFlowModel.h"

#include "telemetry/TelemetryEvents.h"

#include <algorithm>

namespace qrvn {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Callers pass the id of the next unready stage; no id means the band has none left, and the step
// falls back to that band's own end.
void SetupFlowModel::goToStageOr(const std::optional<std::string>& domainID,
                                 const Step& otherwise) {
    step.set(domainID ? Step::stage(*domainID) : otherwise);
}

SetupFlowModel::Step SetupFlowModel::primaryBandEndStep() const {
    return config.spinePolicy.postPrimaryInterstitial ? Step::interstitial() : Step::verifying();
}

// Without a workflow the gate is shown. With one it is shown only if the plan has optional stages,
// since keepGoing would otherwise have no stage to open.
SetupFlowModel::Step SetupFlowModel::keepGoingDecisionStep() const {
    if (!workflow.get() || !workflow.get()->optionalStages().empty())
        return Step::keepGoingGate();
    return Step::outcome();
}

// Looks for d in the primary, offer and optional lists in that order and goes on within the first
// band that holds it. An id found in none of them is treated like the end of the primary band.
void SetupFlowModel::advanceAfterStage(const std::string& d) {
    // Set by revisitHomebrewBeforeVerify and used up here, so the return to verification happens
    // once. It comes before the gate, so a revisit isn't diverted to the index question.
    if (d == "homebrew" && homebrewRevisitReturnsToVerify) {
        homebrewRevisitReturnsToVerify = false;
        step.set(Step::verifying());
        return;
    }
    // When the gate returns true it has already set the step, and setting another here would skip
    // the question. The run resumes from chooseBrewIndexRefresh, which calls this method again
    // with "homebrew"; didAskBrewHousekeeping lets that second pass through.
    if (brewHousekeepingGate(movesPastHomebrew(d), BrewHousekeepingResume::afterHomebrew))
        return;
    const auto& run = workflow.get();
    if (!run) {
        step.set(primaryBandEndStep());
        return;
    }
    if (contains(run->primaryStages(), d))
        goToStageOr(run->nextUnreadyDomainID(DomainPlacement::primary, d), primaryBandEndStep());
    else if (contains(run->offerStages(), d))
        goToStageOr(run->nextUnreadyDomainID(DomainPlacement::offer, d), keepGoingDecisionStep());
    else if (contains(run->optionalStages(), d))
        goToStageOr(run->nextUnreadyDomainID(DomainPlacement::optional, d), Step::outcome());
    else
        step.set(primaryBandEndStep());
}

void SetupFlowModel::goToNextStage() {
    const auto& run = workflow.get();
    goToStageOr(run ? run->nextUnreadyDomainID(DomainPlacement::primary, std::nullopt)
                    : std::nullopt,
                primaryBandEndStep());
}

void SetupFlowModel::enterOfferBand() {
    const auto& run = workflow.get();
    goToStageOr(run ? run->nextUnreadyDomainID(DomainPlacement::offer, std::nullopt) : std::nullopt,
                keepGoingDecisionStep());
}

void SetupFlowModel::keepGoing() {
    const auto& run = workflow.get();
    goToStageOr(run ? run->nextUnreadyDomainID(DomainPlacement::optional, std::nullopt)
                    : std::nullopt,
                Step::outcome());
}

void SetupFlowModel::moveOnAfterLoginShell() {
    const bool homebrewIsPrimary =
        workflow.get() && contains(workflow.get()->primaryStages(), "homebrew");
    if (brewHousekeepingGate(homebrewIsPrimary, BrewHousekeepingResume::firstStage))
        return;
    goToNextStage();
}

// ---- Homebrew index housekeeping -------------------------------------------------------------

bool SetupFlowModel::homebrewPrefixPresent(const SystemProfile& p) {
    return p.homebrewPrefix.has_value();
}

// The stale flag and age are replaced on every call, so a later verdict that isn't stale clears an
// earlier one. Only the event depends on the claim, which is made separately for each phase.
void SetupFlowModel::recordBrewIndexCheck(const HomebrewIndexFreshness::Verdict& verdict,
                                          const std::string& phase, std::optional<bool> present) {
    const auto* stale = verdict.as<HomebrewIndexFreshness::Verdict::Stale>();
    shouldAskBrewHousekeeping = stale != nullptr;
    brewIndexStaleAge = stale ? std::optional(stale->age) : std::nullopt;
    if (!collaborators_.processWide->emitGuard.claim("brew_index_check." + phase))
        return;
    if (!present && profile.get())
        present = homebrewPrefixPresent(*profile.get());
    TelemetryEvents::send(TelemetryEvents::brewIndexCheck(verdict, phase, present));
}

// True means the step is now the housekeeping question and the caller must stop; false means the
// caller chooses the next step itself.
bool SetupFlowModel::brewHousekeepingGate(bool check, BrewHousekeepingResume resume) {
    if (!check || didAskBrewHousekeeping)
        return false;
    const bool present = homebrewPresentNow
                             ? homebrewPresentNow()
                             : (profile.get() && homebrewPrefixPresent(*profile.get()));
    if (!present)
        return false; // the gate may run later, once a profile shows Homebrew
    // Marked before the verdict is known, so a fresh or missing index uses up the gate as well as
    // a stale one does.
    didAskBrewHousekeeping = true;
    if (!brewIndexVerdictNow) {
        recordBrewIndexCheck(HomebrewIndexFreshness::Verdict::noIndexYet(), "gate", std::nullopt);
        return false;
    }
    const auto verdict = brewIndexVerdictNow();
    recordBrewIndexCheck(verdict, "gate", std::nullopt);
    if (!verdict.as<HomebrewIndexFreshness::Verdict::Stale>())
        return false;
    // The answer arrives in a later call, so the place to resume has to be remembered until then.
    brewHousekeepingResume = resume;
    step.set(Step::brewHousekeeping());
    return true;
}

// Tells whether leaving d takes the run across Homebrew's place in the primary order. With stages
// a, homebrew, b: if homebrew is ready, leaving a leads to b, which gives true; if it is unready,
// the next stage is homebrew itself, which isn't greater than its own position, so the result is
// false.
bool SetupFlowModel::movesPastHomebrew(const std::string& d) const {
    if (d == "homebrew")
        return true;
    const auto& run = workflow.get();
    if (!run)
        return false;
    // The positions compared below must all come from this one list, because iterators of
    // different containers can't be compared.
    const auto primary = run->primaryStages();
    const auto homebrewAt = std::find(primary.begin(), primary.end(), "homebrew");
    if (homebrewAt == primary.end())
        return false;
    const auto at = std::find(primary.begin(), primary.end(), d);
    if (at == primary.end() || at >= homebrewAt)
        return false;
    const auto next = run->nextUnreadyDomainID(DomainPlacement::primary, d);
    // With no unready stage left the primary band ends after d, which passes Homebrew too.
    if (!next)
        return true;
    return std::find(primary.begin(), primary.end(), *next) > homebrewAt;
}

void SetupFlowModel::chooseBrewIndexRefresh(bool accepted, std::int64_t indexAgeHours) {
    brewIndexRefreshAccepted = accepted;
    collaborators_.processWide->brewIndexRefreshAcceptedFlag.set(accepted);
    if (collaborators_.processWide->emitGuard.claim("brew_index_refresh_choice"))
        TelemetryEvents::brewIndexRefreshChoice(accepted, indexAgeHours);
    if (brewHousekeepingResume == BrewHousekeepingResume::afterHomebrew)
        advanceAfterStage("homebrew");
    else
        goToNextStage();
}

} // namespace qrvn
