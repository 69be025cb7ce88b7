/*
 * Turns the flow model, the services and the process-wide state into a configured remediation
 * runner, and decides where a finished panel's result goes. makeRunner fills a fresh runner field
 * by field and calls the brew lookup, the administrator check and the hand-off builder on the way.
 * Nothing is cached here, so a runner reflects the model as it was when the runner was built.
 */
#include "flow/ProgressHost.h"

#include "downloads/LiveDefaultAppSetting.h"
#include "flow/RunnerProcessWideState.h"
#include "model/ProductConfig.h"
#include "probing/XcodeLicense.h"
#include "telemetry/TelemetryService.h"

#include <memory>

namespace qrvn::ProgressHost {

std::optional<std::filesystem::path> brewPath(const FileSystemOperating& fs) {
    // The order is the precedence: on a Mac with both the Apple silicon prefix /opt/homebrew and
    // the Intel prefix /usr/local, the first wins.
    for (const char* path : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"})
        if (fs.isExecutableFile(path))
            return std::filesystem::path(path);
    return std::nullopt;
}

bool isAdministrator(const SetupFlowModel& model) {
    const auto& profile = model.profile.get();
    return profile ? profile->isAdministrator : true;
}

PellumHandoff handoff(const SetupFlowModel& model) {
    const auto& session = model.currentSession;
    auto& telemetry = TelemetryService::shared();
    PellumHandoff::RunFacts facts;
    facts.appID = ProductConfig::current().appID;
    facts.appVersion = telemetryAppVersion();
    // An empty answer is no answer ("not-asked").
    const auto answer = [](const std::optional<std::string>& bucket) {
        return bucket && !bucket->empty() ? bucket : std::nullopt;
    };
    facts.experienceBucket = answer(session.experienceBucket);
    facts.experienceSkipped = session.experienceSkipped;
    facts.workplaceBucket = answer(session.workplaceBucket);
    facts.runContext = telemetry.configuration().runContext;
    facts.runID = telemetry.runID();
    facts.sessionID = telemetry.sessionID();
    return PellumHandoff::make(facts);
}

SetupRemediationRunner makeRunner(const SetupFlowModel& model, const AppServices& services,
                                  ProcessWideState& processWide) {
    SetupRemediationRunner runner;
    // brewPath takes a reference, so a null file system must skip the lookup; the runner then
    // keeps its own default path.
    if (services.fs)
        runner.brewPath = brewPath(*services.fs);
    runner.process = services.processRunner;
    runner.fs = services.fs;
    runner.http = services.http;
    runner.licenseEvidence = XcodeLicense::EvidenceRecord::shared();
    runner.licenseCheckTimeout = 10.0;
    runner.isAdministrator = isAdministrator(model);
    runner.account = services.accountRecord;
    runner.shellRecordRereadInterval = 1.0;
    runner.defaultApps = std::make_shared<LiveDefaultAppSetting>(services.fs);
    runner.downloadWorkFolder = std::nullopt;
    runner.pellumOfferEnabled = true;
    runner.pellumHandoff = handoff(model);
    attachProcessWideState(runner, processWide);
    return runner;
}

FinishRoute finishRoute(const SetupFlowModel::PendingInstall& install) {
    const auto& remedies = install.remediations;
    // The size test also guards front(), which is undefined on an empty list. The shell switch
    // together with a second remedy has size 2 and takes the install route.
    if (remedies.size() == 1 && remedies.front() == SetupRemediation::switchLoginShellToZsh())
        return FinishRoute::loginShell;
    return FinishRoute::install;
}

} // namespace qrvn::ProgressHost
