// The questions asked before the Mac is probed, the session built from their answers, the
// developer decision, the diagnosis report and the competing owner of the set-up.

#include "flow/SetupFlowModel.h"

#include "model/CompetingOwnerCopy.h"
#include "model/FoundationDiagnoses.h"
#include "model/SharedDomainSets.h"
#include "telemetry/TelemetryEvents.h"

namespace qrvn {

namespace {

// These words go out as the "homebrew_state" property in reportDiagnosis and differ from the
// enumerator names, so renaming an enumerator must not change them. The return after the switch
// covers a value outside the enumeration.
std::string_view homebrewStateWord(HomebrewState state) {
    switch (state) {
    case HomebrewState::ready:
        return "healthy";
    case HomebrewState::twoCopies:
        return "dual_prefix";
    case HomebrewState::notOnPath:
        return "not_visible";
    case HomebrewState::intelPrefix:
        return "wrong_arch";
    case HomebrewState::absent:
        return "absent";
    case HomebrewState::shellenvMissing:
        return "no_shellenv";
    }
    return "absent";
}

JSONValue textList(const std::vector<std::string>& texts) {
    std::vector<JSONValue> values;
    values.reserve(texts.size());
    for (const auto& text : texts)
        values.push_back(JSONValue::string(text));
    return JSONValue::array(std::move(values));
}

} // namespace

// Gives the index of the first question still to ask, or nothing when all are done. A question
// asked in this run is passed over even if it asks every run; otherwise a stored answer settles
// it. Without a store no answer can be found, so the question is asked.
std::optional<int> SetupFlowModel::nextQuestionIndex() const {
    const auto& questions = config.preDiagnosisQuestions;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const auto& question = questions[i];
        if (askedQuestionKeys.contains(question.key))
            continue;
        if (question.asksEveryRun || !noteServices || !noteServices->store ||
            !noteServices->store->string(answerBucketKey(question.key)))
            return int(i);
    }
    return std::nullopt;
}

// Keeps the answer in memory for this run and in the store for later ones, then calls start again.
// Everything is recorded before that call, so whatever start reads already includes this answer.
void SetupFlowModel::recordQuestionAnswer(const std::string& key, const std::string& value,
                                          bool skipped, const AppServices& services,
                                          std::optional<SystemProfile> fallbackProfile) {
    if (!askedQuestionKeys.insert(key).second)
        return; // a second tap on the same screen
    questionAnswers[key] = value;
    questionSkips[key] = skipped;
    services.store->set(KeyValue(value), answerBucketKey(key));
    services.store->set(KeyValue(skipped), answerSkippedKey(key));
    // The event name belongs to the configured question. A key that matches none sends no event,
    // yet its answer is stored and the flow still goes on.
    for (const auto& question : config.preDiagnosisQuestions) {
        if (question.key != key)
            continue;
        TelemetryEvents::send(question.eventName, {{"bucket", JSONValue::string(value)}});
        break;
    }
    start(services, std::move(fallbackProfile));
}

// The set makes this safe to call on each redraw: only the first showing of a key sends the event.
void SetupFlowModel::noteQuestionShown(const std::string& key) {
    if (shownQuestionKeys.insert(key).second)
        TelemetryEvents::send("question_shown", {{"question", JSONValue::string(key)}});
}

SetupSession SetupFlowModel::sessionFromAnswers(const AppServices& services) const {
    // This run's answer comes before the stored one, so a question not asked today still
    // contributes what was answered earlier.
    const auto answer = [&](const std::string& key) -> std::optional<std::string> {
        if (const auto given = questionAnswers.find(key); given != questionAnswers.end())
            return given->second;
        return services.store->string(answerBucketKey(key));
    };
    SetupSession session;
    session.experienceBucket = answer("experience");
    const auto skip = questionSkips.find("experience");
    // Either source can say "skipped". The two cannot disagree after an answer in this run,
    // because recordQuestionAnswer overwrites the stored flag too, with false when the user did
    // answer.
    const bool skipped = (skip != questionSkips.end() && skip->second) ||
                         services.store->boolean(answerSkippedKey("experience"));
    if (skipped) {
        // A skipped question leaves the developer guess open instead of set to "no", although the
        // experience bucket itself is still filled in above.
        session.buildsSoftware = std::nullopt;
        session.experienceSkipped = true;
    } else {
        session.buildsSoftware = SetupSession::developerGuess(session.experienceBucket);
        session.experienceSkipped = false;
    }
    session.developerGuessAtLaunch = developerGuessAtLaunch;
    session.workplaceBucket = answer("workplace");
    session.priceBucket = answer("price");
    return session;
}

} // namespace qrvn

namespace qrvn {

// Empty until the first profile has arrived. The decision is computed anew on each call, so it
// follows later changes of the session or the profile.
std::optional<std::pair<bool, DeveloperDecision::Source>>
SetupFlowModel::developerDecision() const {
    if (!profile.get())
        return std::nullopt;
    const auto decision = DeveloperDecision::decide(currentSession, *profile.get());
    return std::pair{decision.treatedAsDeveloper, decision.decidedBy};
}

// Sends the diagnosis event once: the flag is set before any work, so later calls, such as after a
// rebuilt workflow, return at once. It counts primary steps only and leaves out the domains
// excluded from summaries.
void SetupFlowModel::reportDiagnosis(const std::vector<WorkflowStep>& steps,
                                     const SetupSession& session) {
    if (didEmitDiagnosis)
        return;
    didEmitDiagnosis = true;

    std::vector<std::string> fixable;
    std::vector<std::string> blocked;
    for (const auto& each : steps) {
        const auto& domainID = each.stage->domainID();
        if (each.placement != DomainPlacement::primary ||
            summaryAlwaysExcludedDomains().contains(domainID))
            continue;
        const auto classification = each.stage->diagnosis().classification;
        if (classification == SetupDiagnosisClassification::fixable)
            fixable.push_back(domainID);
        else if (classification == SetupDiagnosisClassification::blocked)
            blocked.push_back(domainID);
    }
    // One blocked domain outweighs any number of fixable ones: two fixable and one blocked give
    // "blocked". "ready" means that both lists are empty, which also holds when there are no
    // primary steps.
    const char* readiness = !blocked.empty() ? "blocked" : !fixable.empty() ? "fixable" : "ready";
    const auto& machine = profile.get();
    const auto terminals = machine ? machine->terminals.presentIDs() : std::vector<std::string>{};

    JSONProperties properties;
    // A key put twice keeps its last value. The policy's extras are put last, so they can replace
    // a property set above.
    const auto put = [&](const std::string& key, JSONValue value) {
        properties.insert_or_assign(key, std::move(value));
    };
    put("reason", JSONValue::string(readiness));
    put("fixable_count", JSONValue::integer(std::int64_t(fixable.size())));
    put("blocked_count", JSONValue::integer(std::int64_t(blocked.size())));
    put("fixable_domains", textList(fixable));
    put("blocked_domains", textList(blocked));
    put("terminal_count", JSONValue::integer(std::int64_t(terminals.size())));
    put("terminals", textList(terminals));
    // Without a profile these properties are left out, not sent as empty values; the terminal
    // properties above are still sent, with a count of 0. The Homebrew properties need the probes
    // as well.
    if (machine) {
        for (auto& [key, value] :
             DeveloperDecision::properties(DeveloperDecision::decide(session, *machine)))
            put(key, std::move(value));
        put("clt_state",
            JSONValue::string(std::string(rawValue(machine->commandLineToolsHealth()))));
        if (const auto& bundle = probes.get()) {
            put("homebrew_state", JSONValue::string(std::string(
                                      homebrewStateWord(homebrewState(*machine, *bundle)))));
            if (bundle->homebrew)
                put("homebrew_paths_d", JSONValue::boolean(bundle->homebrew->pathsDNamesPrefix));
        }
    }
    if (config.spinePolicy.diagnosisPayloadExtras)
        for (auto& [key, value] : config.spinePolicy.diagnosisPayloadExtras(machine))
            put(key, std::move(value));
    TelemetryEvents::send("diagnosis_reached", std::move(properties));
    if (machine && config.spinePolicy.onDiagnosisReached)
        config.spinePolicy.onDiagnosisReached(session, *machine);
}

// Shows the notice only when the hook names an owner for which there is copy; an owner without
// copy would leave the screen with no text, so it is treated like no owner. Without probes or a
// hook the readiness checks follow directly.
void SetupFlowModel::checkCompetingOwner(const AppServices& services) {
    const auto& hook = config.spinePolicy.postDiagnosisDecline;
    const auto owner = probes.get() && hook ? hook(*probes.get()) : std::nullopt;
    if (!owner || !CompetingOwnerCopy::copy(*owner)) {
        runReadinessChecks(services);
        return;
    }
    TelemetryEvents::send("competing_owner_surfaced", {{"owner", JSONValue::string(*owner)}});
    step.set(Step::postDiagnosisDecline(*owner));
}

// The event needs the notice on screen for its owner, but the checks run in either case. The event
// goes first because running the checks replaces the step that the notice points into.
void SetupFlowModel::continuePastCompetingOwner(const AppServices& services) {
    if (const auto* notice = step->as<Step::PostDiagnosisDecline>())
        TelemetryEvents::competingOwnerAction(notice->owner, "continue");
    runReadinessChecks(services);
}

// Leaves the step as it is and relies on the application to quit. Without a quit collaborator only
// the event is sent.
void SetupFlowModel::cancelAtCompetingOwner() {
    if (const auto* notice = step->as<Step::PostDiagnosisDecline>())
        TelemetryEvents::competingOwnerAction(notice->owner, "cancel");
    if (collaborators_.quitApplication)
        collaborators_.quitApplication();
}

} // namespace qrvn
