// The start of a run: the live checks, the first Homebrew index check, the questions, the
// probe and the run built from the edition's plan, up to the diagnosis summary or the
// competing-owner check.

#include "flow/SetupFlowModel.h"

#include "model/LoginShell.h"

#include <chrono>

namespace qrvn {

namespace {

constexpr const char* kCommandLineToolsGit = "/Library/Developer/CommandLineTools/usr/bin/git";

} // namespace

void SetupFlowModel::start(const AppServices& services,
                           std::optional<SystemProfile> fallbackProfile) {
    noteServices = services;
    const auto fs = services.fs;
    brewIndexVerdictNow = [fs] {
        return HomebrewIndexFreshness{fs}.verdict(std::chrono::system_clock::now());
    };
    commandLineToolsGitExists = [fs] { return fs->fileExists(kCommandLineToolsGit); };
    bashFilesNow = [fs]() -> std::optional<LoginShell::BashFiles> {
        return LoginShell::readBashFiles(*fs);
    };

    recordBrewIndexCheck(brewIndexVerdictNow(), "load", !existingBrewExecutables(*fs).empty());

    if (const auto index = nextQuestionIndex()) {
        step.set(Step::experienceQuestion(*index));
        return;
    }

    const Step probingFrom = step.get();
    probeMachine(services, fallbackProfile,
                 [this, services, fallbackProfile, probingFrom](ProbeResult result) {
                     // The user may have moved on while the Mac was probed.
                     if (!result || step.get() != probingFrom)
                         return;
                     buildRun(std::move(result->first), std::move(result->second), services,
                              fallbackProfile);
                 });
}

void SetupFlowModel::buildRun(SystemProfile newProfile, SetupProbeBundle bundle,
                              const AppServices& services,
                              const std::optional<SystemProfile>& fallbackProfile) {
    profile.set(newProfile);
    probes.set(bundle);
    if (!developerGuessAtLaunch)
        developerGuessAtLaunch =
            (fallbackProfile ? *fallbackProfile : newProfile).hasDeveloperTooling();
    loadCompletedDomains(services);
    createdProjectPaths.set(storedCreatedProjectPaths(services));
    currentSession = sessionFromAnswers(services);
    auto steps = buildRunSteps(newProfile, bundle, currentSession);
    workflow.set(SetupWorkflow{steps});
    reportDiagnosis(steps, currentSession);
    if (config.spinePolicy.skipsDiagnosisSummary)
        checkCompetingOwner(services);
    else
        step.set(Step::diagnosisSummary());
}

} // namespace qrvn
