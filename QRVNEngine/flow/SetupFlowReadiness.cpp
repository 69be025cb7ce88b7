// The readiness checks before any stage changes the Mac: a macOS too old, download servers
// unreachable or slow, too little free disk space. Each finding becomes a warning screen, in
// that order; after the last one comes the login-shell check.

#include "flow/SetupFlowModel.h"

#include "probing/NetworkReadinessProbe.h"
#include "telemetry/TelemetryEvents.h"

#include <cmath>

namespace qrvn {

namespace {

// Rounded to one decimal place, halves away from zero.
double oneDecimal(double value) {
    // For example 12.34 becomes 123.4, then 123, then 12.3; 0.25 becomes 2.5, then 3, then 0.3.
    return std::round(value * 10) / 10;
}

JSONProperties networkCheckProperties(const NetworkReadinessResult& result) {
    JSONProperties properties{
        {"verdict", JSONValue::string(std::string(rawValue(result.verdict)))},
        {"endpoints_reachable", JSONValue::integer(result.endpointsReachable)},
        {"endpoints_total", JSONValue::integer(result.endpointsTotal)},
    };
    // JSON has no infinity or NaN, so a speed that is not finite is left out like one that was not
    // measured.
    if (result.downMbps && std::isfinite(*result.downMbps))
        properties["down_mbps"] = JSONValue::real(oneDecimal(*result.downMbps));
    if (result.estimatedInstallSeconds)
        properties["estimated_install_seconds"] =
            JSONValue::integer(*result.estimatedInstallSeconds);
    return properties;
}

} // namespace

// Empty means "unknown", not "full": it is what the disk check receives when there is no volume
// service.
std::optional<std::int64_t> SetupFlowModel::availableVolumeBytes(const AppServices& services,
                                                                 const std::string& path) {
    if (!services.volumeSpace)
        return std::nullopt;
    return services.volumeSpace->availableCapacity(path);
}

// Collects the warnings in the order they are shown: macOS here, network after the measurement,
// disk in finish. Each part may be missing from the policy, and an old macOS alone is enough to go
// through the loading step.
void SetupFlowModel::runReadinessChecks(const AppServices& services) {
    std::vector<ReadinessWarning> warnings;
    if (profile.get() && profile.get()->isMacOSTooOld())
        warnings.push_back(
            ReadinessWarning::outdatedMacOS(profile.get()->macosVersion.majorVersion));
    const auto& policy = config.spinePolicy;
    // Fixture mode skips all the checks, the macOS warning included. Otherwise the shortcut
    // applies when nothing was found and there is nothing to measure.
    if (services.isFixtureMode ||
        (warnings.empty() && !policy.networkReadiness && !policy.diskReadiness)) {
        checkLoginShell();
        return;
    }
    // The loading step is also the marker that the network result looks for when it comes back.
    step.set(Step::loading());

    // The disk check, then the warnings; run once the network was measured (or not at all).
    auto finish = [services](SetupFlowModel& model, std::vector<ReadinessWarning> found) {
        if (const auto& disk = model.config.spinePolicy.diskReadiness) {
            const auto home = services.fs->homeDirectory().string();
            std::optional<std::vector<std::string>> primary;
            // No workflow is passed on as "unknown", which differs from a workflow whose list of
            // primary stages is empty. The answer tells the disk check whether the command line
            // tools still have to fit.
            if (model.workflow.get())
                primary = model.workflow.get()->primaryStages();
            const bool toolsPending =
                runNeedsCommandLineTools(primary, model.profile.get(), *services.fs);
            const auto result = disk->evaluate(availableVolumeBytes(services, home), toolsPending);
            TelemetryEvents::send(TelemetryEvents::diskSpaceCheck(result));
            if (result.needsWarning())
                found.push_back(ReadinessWarning::disk(result));
        }
        model.showNextReadinessWarning(std::move(found));
    };

    if (!policy.networkReadiness) {
        finish(*this, std::move(warnings));
        return;
    }
    // The background work gets copies of the services, the hook and the settings, so it does not
    // touch the model off the main thread. The model is reached again only through toMain.
    auto measure = collaborators_.measureNetwork;
    runInBackground([services, measure, settings = *policy.networkReadiness,
                     toMain = mainThreadPoster(), warnings = std::move(warnings),
                     finish = std::move(finish)]() mutable {
        auto result = measure ? measure(settings, services)
                              : NetworkReadinessProbe{services.http}.run(settings);
        toMain([result = std::move(result), warnings = std::move(warnings),
                finish = std::move(finish)](SetupFlowModel& model) mutable {
            // A late result is dropped whole: no event, no warning and no disk check, since finish
            // would pull the user away from the newer screen.
            if (!model.step->as<Step::Loading>())
                return; // the user moved on while the network was measured
            TelemetryEvents::send("network_check", networkCheckProperties(result));
            model.connectionWasSlow = result.verdict == NetworkVerdict::slow;
            if (result.needsWarning())
                warnings.push_back(ReadinessWarning::network(result));
            finish(model, std::move(warnings));
        });
    });
}

// Shows the first warning and keeps the rest. With macOS and disk found, macOS is shown and disk
// waits; continuing shows disk with nothing waiting; continuing again finds an empty list and goes
// to the login shell.
void SetupFlowModel::showNextReadinessWarning(std::vector<ReadinessWarning> warnings) {
    if (warnings.empty()) {
        checkLoginShell();
        return;
    }
    auto first = std::move(warnings.front());
    warnings.erase(warnings.begin());
    pendingReadiness = std::move(warnings);
    step.set(Step::readinessWarning(std::move(first)));
}

void SetupFlowModel::sendReadinessWarningAction(const ReadinessWarning& warning,
                                                const std::string& action) {
    if (const auto* network = warning.as<ReadinessWarning::Network>())
        TelemetryEvents::send(
            TelemetryEvents::networkWarningAction(action, network->result.verdict));
    else if (const auto* disk = warning.as<ReadinessWarning::Disk>())
        TelemetryEvents::send(TelemetryEvents::diskWarningAction(action, disk->result.verdict));
    else if (const auto* macOS = warning.as<ReadinessWarning::OutdatedMacOS>())
        TelemetryEvents::macOSAdvisoryAction(action, macOS->major);
}

void SetupFlowModel::continuePastReadinessWarning() {
    const auto* shown = step->as<Step::ReadinessWarningCase>();
    if (!shown)
        return;
    // The event is sent before the next step is set, because shown points into the current step
    // and would dangle afterwards.
    sendReadinessWarningAction(shown->warning, "continue");
    showNextReadinessWarning(pendingReadiness);
}

void SetupFlowModel::stopAtReadinessWarning() {
    const auto* shown = step->as<Step::ReadinessWarningCase>();
    if (!shown)
        return;
    sendReadinessWarningAction(shown->warning, "stop");
    // The step is not changed here; only the waiting warnings are forgotten.
    pendingReadiness.clear();
}

} // namespace qrvn
