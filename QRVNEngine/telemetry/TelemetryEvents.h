#pragma once
// The typed builders of the usage events. Each builder turns the values of one moment of a run
// into an event name and a property map with fixed snake_case keys; counts and durations are
// clamped at their lower bounds and free texts cut to fixed lengths (in user-perceived
// characters). A builder of the "sends" kind hands its event to the service itself and returns
// at once; one of the "returns" kind gives the (name, properties) pair and its caller sends it
// with `send`. Every builder may be called from any thread and never blocks.
//
// Free failure texts ("error_text", "error_head", version excerpts) are scrubbed with
// `redactPrivateText` (services/PrivacyScrubber.h) before they are cut; the service masks the
// home folder in every text once more.
//
// The builders that take a `SetupRemediation` are in model/RemediationTelemetry.h.
//
// Test seam: a `ScopedTarget` points every builder at a service of the test's own and gives
// them fresh once-only flags and a fresh attempt table for its lifetime.

#include "probing/Diagnosis.h"
#include "probing/DiskReadinessConfig.h"
#include "probing/HomebrewIndexFreshness.h"
#include "probing/NetworkReadinessConfig.h"
#include "probing/SystemProfile.h"
#include "probing/XcodeLicense.h"
#include "support/RawValue.h"
#include "telemetry/CategoryChoiceAction.h"
#include "telemetry/JSONValue.h"
#include "telemetry/TelemetryService.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

// The once-only flag of "nps_shown" and the attempt table of the remedies: process-wide in the
// application (`TelemetryEvents::state()`), fresh for each `ScopedTarget` in tests.
class TelemetryEventState {
public:
    // True the first time only.
    bool claimNpsShown();
    // The next attempt number of the remedy: 1 at its first start, then 2, … (one critical
    // section per increment).
    std::int64_t nextAttempt(const std::string& remediationID);
    // The remedy's current attempt number; 0 when it never started.
    std::int64_t currentAttempt(const std::string& remediationID) const;
    // The whole table, read under its lock.
    std::map<std::string, std::int64_t> attempts() const;

private:
    mutable std::mutex npsShownLock_;
    bool npsShownSent_ = false;
    mutable std::mutex attemptsLock_;
    std::map<std::string, std::int64_t> attempts_;
};

namespace TelemetryEvents {

// An event made by a builder of the "returns" kind.
using Built = std::pair<std::string, JSONProperties>;

enum class KeepGoingChoice { keepGoing, finishHere };
enum class LoginShellChoice { switchToZsh, keepBash, standardAccount, continueAnyway };
enum class LoginShellResult { switched, failed, canceled };
enum class XcodeLicenseAction { accepted, skipped, failed };

// ---- sending ---------------------------------------------------------------------------------

// Hands the event to the service (TelemetryService::shared() unless a ScopedTarget is in
// force); returns at once.
void send(std::string eventName, JSONProperties eventData);
void send(Built event);

// The service the builders send to, and the once-only flags and attempt table they use.
TelemetryService& target();
std::shared_ptr<TelemetryEventState> state();

// For tests: while it lives, the builders send to `service` and use a fresh state. Scopes
// nest; each restores what was in force before it.
class ScopedTarget {
public:
    explicit ScopedTarget(TelemetryService& service);
    ~ScopedTarget();
    ScopedTarget(const ScopedTarget&) = delete;
    ScopedTarget& operator=(const ScopedTarget&) = delete;

private:
    TelemetryService* previousService_;
    std::shared_ptr<TelemetryEventState> previousState_;
};

// ---- launch, lifecycle, screens, choices, links, outcome, satisfaction -------------------------

Built appLaunched(const SystemProfile& profile);
void appReopened(std::int64_t gapSeconds, const std::string& lastScreen);
// Sends "app_quit", then has the service save its queue before the process ends (at most
// TelemetryService::kFinalSaveBound).
void appQuit(const std::string& lastScreen, std::int64_t uptimeSeconds);
void windowClosed(const std::string& lastScreen, std::int64_t uptimeSeconds);
Built stepShown(const std::string& domain, const std::optional<std::string>& remediationID,
                std::int64_t displayCount);
Built categoryShown(const std::string& category, const std::string& eligibilityReason,
                    std::int64_t optionsTotal, std::int64_t optionsInstallable,
                    std::int64_t displayCount, const std::vector<std::string>& preselectedIDs,
                    const std::optional<std::vector<std::string>>& alreadyInstalledIDs,
                    const std::vector<std::string>& installableIDs);
Built categoryChoice(const std::string& category, CategoryChoiceAction action,
                     const std::vector<std::string>& selectedIDs);
Built keepGoingShown(std::int64_t displayCount, const std::optional<std::string>& homebrewState);
Built keepGoingAction(KeepGoingChoice choice, std::int64_t displayCount,
                      const std::optional<std::string>& homebrewState);
void outcomeReported(const std::string& engineOutcome, const std::string& selfReport);
void claudeOutcomeReported(const std::string& engineOutcome, const std::string& selfReport);
Built npsSubmitted(std::int64_t score, const std::optional<std::string>& comment);
// Sends "nps_shown" the first time it is asked for (per state); later calls send nothing.
void npsShown();
Built guideLinkOpened(const std::string& screen, const std::string& linkRole,
                      const std::string& path);
void videoLinkOpened(const std::string& screen, const std::string& videoURL);
void linkedInLinkClicked(bool passed);
void macOSUpgradeRequiredShown(std::int64_t macOSMajor);
void adminWarningShown(const std::string& domain, const std::string& surface);
void competingOwnerAction(const std::string& owner, const std::string& action);

// ---- the Java diagnosis ----------------------------------------------------------------------

// "diagnosis" and "reason" of a Java diagnosis (an unknown reason cut to 120 characters).
std::pair<std::string, std::string> javaDiagnosisCode(const Diagnosis& diagnosis);
// One element of "discovered_jdks"; paths with the home folder of `userName` masked.
JSONValue jdkEntry(const JDKInfo& jdk, std::string_view userName);
// "diagnosis_reached" of the Java editions, for the account `userName`.
Built javaDiagnosisReached(const Diagnosis& diagnosis, const SystemProfile& profile,
                           std::string_view userName);
// As above, for the account that runs the application.
Built javaDiagnosisReached(const Diagnosis& diagnosis, const SystemProfile& profile);
// The line of the Java runtime's version text that reads `version "` (else its first line),
// scrubbed, then cut to 200 characters; empty for a text without lines.
std::string javaVersionExcerpt(std::string_view text);

// ---- readiness, login shell, licence -----------------------------------------------------------

Built networkWarningAction(const std::string& action, NetworkVerdict verdict);
Built diskWarningAction(const std::string& action, DiskVerdict verdict);
Built diskSpaceCheck(const DiskReadinessResult& result);
Built brewIndexCheck(const HomebrewIndexFreshness::Verdict& verdict, const std::string& phase,
                     std::optional<bool> homebrewPresent = std::nullopt);
void brewIndexRefreshChoice(bool accepted, std::int64_t indexAgeHours);
void macOSAdvisoryAction(const std::string& action, std::int64_t macOSMajor);
void fishShellSurfaced(bool isAdministrator);
Built loginShellAction(LoginShellChoice choice,
                       std::optional<LoginShellResult> result = std::nullopt,
                       const std::optional<std::string>& reason = std::nullopt);
Built xcodeLicenseAction(XcodeLicenseAction action,
                         const std::optional<XcodeLicense::Evidence>& evidence = std::nullopt);

// ---- remedies, install progress, MCP, verification ---------------------------------------------

// The next attempt number of the remedy (state()->nextAttempt).
std::int64_t nextAttempt(const std::string& remediationID);
// The attempt table, read under its lock (the step progress view reads it).
std::map<std::string, std::int64_t> attempts();

// `method` is the remedy's telemetry category word.
Built remediationApplied(const std::string& remediationID, const std::string& method,
                         std::optional<std::int64_t> attempt = std::nullopt);
void remediationCompleted(const std::string& remediationID, std::int64_t exitCode,
                          std::optional<std::int64_t> durationMs = std::nullopt,
                          const JSONProperties& extras = {});
void envDocRefreshed(std::int64_t exitCode);
void remediationFailed(const std::string& remediationID, std::int64_t exitCode,
                       const std::string& reason,
                       std::optional<std::int64_t> durationMs = std::nullopt,
                       const std::optional<std::string>& errorText = std::nullopt,
                       const std::optional<std::string>& errorHead = std::nullopt);
Built remediationSkipped(const std::string& remediationID, const std::string& reason,
                         std::optional<std::int64_t> durationMs = std::nullopt);
void sendRemediationSkipped(const std::string& remediationID, const std::string& reason);
Built remediationCanceled(const std::string& remediationID,
                          std::optional<std::int64_t> attempt = std::nullopt,
                          std::optional<std::int64_t> durationMs = std::nullopt,
                          bool retry = false);
Built installProgressSample(const std::string& remediationID, std::int64_t elapsedSeconds,
                            std::int64_t secondsSinceLastProgress);
Built installEscalationAction(const std::string& remediationID, const std::string& action,
                              std::int64_t elapsedSeconds);
void mcpServerConfigured(const std::string& server, bool keySupplied);
Built verifyPassed(const std::string& versionOutput, const std::string& engineOutcome,
                   const JSONProperties& extras = {});
Built verifyFailed(const std::string& engineOutcome, std::int64_t exitCode,
                   const std::vector<std::string>& failedChecks,
                   const std::optional<std::string>& errorText = std::nullopt,
                   const JSONProperties& extras = {});

// Free failure texts are scrubbed and then kept to at most this many characters.
constexpr std::size_t kFreeTextLimit = 4000;

} // namespace TelemetryEvents

template <> struct RawValues<TelemetryEvents::LoginShellChoice> {
    static constexpr std::array<std::pair<TelemetryEvents::LoginShellChoice, std::string_view>, 4>
        table{{
            {TelemetryEvents::LoginShellChoice::switchToZsh, "switch_to_zsh"},
            {TelemetryEvents::LoginShellChoice::keepBash, "keep_bash"},
            {TelemetryEvents::LoginShellChoice::standardAccount, "standard_account"},
            {TelemetryEvents::LoginShellChoice::continueAnyway, "continue"},
        }};
};

template <> struct RawValues<TelemetryEvents::LoginShellResult> {
    static constexpr std::array<std::pair<TelemetryEvents::LoginShellResult, std::string_view>, 3>
        table{{
            {TelemetryEvents::LoginShellResult::switched, "switched"},
            {TelemetryEvents::LoginShellResult::failed, "failed"},
            {TelemetryEvents::LoginShellResult::canceled, "canceled"},
        }};
};

template <> struct RawValues<TelemetryEvents::XcodeLicenseAction> {
    static constexpr std::array<std::pair<TelemetryEvents::XcodeLicenseAction, std::string_view>, 3>
        table{{
            {TelemetryEvents::XcodeLicenseAction::accepted, "accepted"},
            {TelemetryEvents::XcodeLicenseAction::skipped, "skipped"},
            {TelemetryEvents::XcodeLicenseAction::failed, "failed"},
        }};
};

} // namespace qrvn
