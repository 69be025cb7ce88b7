/*
 * Turns facts about a run into named telemetry events with a property map. Functions returning
 * Built only assemble the name and data for a later send; the void ones send at once. Sending goes
 * through target(), which picks the service of the active ScopedTarget or else the shared one, and
 * state() gives the attempt counters and the NPS flag that are switched together with it. Free
 * error texts are scrubbed before they are cut, and home folders in JDK paths are masked. An
 * optional fact is usually left out when absent, but a few keys are sent as null instead.
 */
#include "telemetry/TelemetryEvents.h"

#include "probing/JavaMajorVersion.h"
#include "services/PrivacyScrubber.h"
#include "support/GraphemePrefix.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrvn {

// ---- the state -------------------------------------------------------------------------------

bool TelemetryEventState::claimNpsShown() {
    // The flag is read and set under one lock, so of several simultaneous callers just one gets
    // true.
    std::lock_guard lock(npsShownLock_);
    const bool wasSent = npsShownSent_;
    npsShownSent_ = true;
    return !wasSent;
}

std::int64_t TelemetryEventState::nextAttempt(const std::string& remediationID) {
    std::lock_guard lock(attemptsLock_);
    // A new identifier starts at 0 in the map, so its first attempt is 1.
    return ++attempts_[remediationID];
}

std::int64_t TelemetryEventState::currentAttempt(const std::string& remediationID) const {
    std::lock_guard lock(attemptsLock_);
    // A lookup with find does not insert, so asking about an unknown identifier leaves the map as
    // it was.
    const auto found = attempts_.find(remediationID);
    return found == attempts_.end() ? 0 : found->second;
}

std::map<std::string, std::int64_t> TelemetryEventState::attempts() const {
    // The map is copied under the lock; later attempts do not show in the returned copy.
    std::lock_guard lock(attemptsLock_);
    return attempts_;
}

namespace TelemetryEvents {

namespace {

// Where events go and the state that belongs there. Both fields are read and changed under
// `mutex`.
struct Targets {
    std::mutex mutex;
    TelemetryService* service = nullptr; // none: the shared service
    // Shared ownership lets a caller that already holds the state go on using it after a
    // ScopedTarget has replaced it.
    std::shared_ptr<TelemetryEventState> state = std::make_shared<TelemetryEventState>();
};

Targets& targets() {
    static Targets instance;
    return instance;
}

JSONValue text(std::string value) {
    return JSONValue::string(std::move(value));
}
JSONValue integer(std::int64_t value) {
    return JSONValue::integer(value);
}
// Raises a value to a minimum: a duration of -3 with floor 0 is sent as 0, a display count of 0
// with floor 1 as 1.
JSONValue atLeast(std::int64_t value, std::int64_t floor) {
    return JSONValue::integer(std::max(value, floor));
}
JSONValue texts(const std::vector<std::string>& values) {
    std::vector<JSONValue> elements;
    elements.reserve(values.size());
    for (const auto& value : values)
        elements.push_back(JSONValue::string(value));
    return JSONValue::array(std::move(elements));
}

// The first `limit` user-perceived characters of the text.
std::string cut(std::string_view value, std::size_t limit) {
    // The limit counts characters but the result is a byte offset, so the cut never falls inside a
    // character. Without a result the text is kept whole.
    const auto bytes = graphemePrefixBytes(value, limit);
    return std::string(bytes ? value.substr(0, *bytes) : value);
}

// A free failure text as it may be sent: scrubbed first, then cut.
std::string scrubbed(std::string_view value, std::size_t limit) {
    // Cutting first could leave part of a private name at the end, which the scrubber might no
    // longer recognise.
    return cut(redactPrivateText(value, runningUserName()), limit);
}

// Adds each extra whose key the builder did not set itself.
void addExtras(JSONProperties& data, const JSONProperties& extras) {
    for (const auto& [key, value] : extras)
        data.emplace(key, value);
}

// Drops the fraction of an hour, so 7199 seconds give 1 and -5400 give -1. NaN and infinities give
// 0.
std::int64_t wholeHours(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    const double hours = std::trunc(seconds / 3600);
    // Converting a double outside the 64-bit range is undefined; this bound lies just under 2^63,
    // about 9.223e18.
    constexpr double largest = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(hours, -largest, largest));
}

// Bytes as whole gigabytes (10^9 bytes), halves rounded away from zero.
std::int64_t gigabytes(std::int64_t bytes) {
    return static_cast<std::int64_t>(std::round(static_cast<double>(bytes) / 1e9));
}

std::string maskedHome(std::string_view path, std::string_view userName) {
    return maskUserHomeFolders(path, userName, {});
}

} // namespace

// ---- sending ---------------------------------------------------------------------------------

TelemetryService& target() {
    // The lock is released before the shared service is asked for, so that call never runs under
    // this mutex. The returned reference is not guarded: a service given to a ScopedTarget must
    // outlive its use here.
    auto& t = targets();
    {
        std::lock_guard lock(t.mutex);
        if (t.service)
            return *t.service;
    }
    return TelemetryService::shared();
}

std::shared_ptr<TelemetryEventState> state() {
    auto& t = targets();
    std::lock_guard lock(t.mutex);
    return t.state;
}

// Redirects events to `service` with a fresh state, so attempts count from 1 again and the NPS
// event can be sent once more. The change is process-wide, not per thread.
ScopedTarget::ScopedTarget(TelemetryService& service) {
    auto& t = targets();
    std::lock_guard lock(t.mutex);
    previousService_ = t.service;
    previousState_ = t.state;
    t.service = &service;
    t.state = std::make_shared<TelemetryEventState>();
}

// Puts back what the constructor saved. Nested scopes must therefore end in reverse order, or an
// outer target would be restored too early.
ScopedTarget::~ScopedTarget() {
    auto& t = targets();
    std::lock_guard lock(t.mutex);
    t.service = previousService_;
    t.state = previousState_;
}

void send(std::string eventName, JSONProperties eventData) {
    target().track(std::move(eventName), std::move(eventData));
}

void send(Built event) {
    send(std::move(event.first), std::move(event.second));
}

// ---- launch, lifecycle, screens, choices, links, outcome, satisfaction -------------------------

Built appLaunched(const SystemProfile& profile) {
    // The fallbacks are set first, so the event carries "unknown" or "other" for a case not listed
    // here rather than lacking the key.
    std::string arch = "unknown";
    if (profile.architecture == Architecture::appleSilicon)
        arch = "arm64";
    else if (profile.architecture == Architecture::intel)
        arch = "x86_64";
    std::string shell = "other";
    if (profile.shell.as<Shell::Zsh>())
        shell = "zsh";
    else if (profile.shell.as<Shell::Bash>())
        shell = "bash";
    else if (profile.shell.as<Shell::Fish>())
        shell = "fish";
    // Tool locations are reduced to whether they were found; the paths themselves are not put in
    // the event.
    return {
        "app_launched",
        {
            {"macos_major", integer(profile.macosVersion.majorVersion)},
            {"macos_minor", integer(profile.macosVersion.minorVersion)},
            {"arch", text(arch)},
            {"shell", text(shell)},
            {"has_homebrew", JSONValue::boolean(profile.homebrewPrefix.has_value())},
            {"has_sdkman", JSONValue::boolean(profile.sdkmanRoot.has_value())},
            {"has_mise", JSONValue::boolean(profile.miseExecutable.has_value())},
            {"has_jenv", JSONValue::boolean(profile.jenvRoot.has_value())},
            {"has_asdf", JSONValue::boolean(profile.asdfRoot.has_value())},
            {"has_varnock", JSONValue::boolean(profile.hasVarnock())},
            {"has_xcode_clt", JSONValue::boolean(profile.xcodeCommandLineToolsPath.has_value())},
            {"clt_state", text(std::string(rawValue(profile.commandLineToolsHealth())))},
            {"is_admin", JSONValue::boolean(profile.isAdministrator)},
        }};
}

void appReopened(std::int64_t gapSeconds, const std::string& lastScreen) {
    send("app_reopened", {{"gap_s", atLeast(gapSeconds, 0)}, {"last_screen", text(lastScreen)}});
}

void appQuit(const std::string& lastScreen, std::int64_t uptimeSeconds) {
    // The service is looked up once so that both calls reach the same one, even if the target
    // changes in between. The quit event must be tracked before finishBeforeExit is called.
    auto& service = target();
    service.track("app_quit",
                  {{"last_screen", text(lastScreen)}, {"uptime_s", atLeast(uptimeSeconds, 0)}});
    service.finishBeforeExit();
}

// Carries the same fields as app_quit but only tracks the event; finishBeforeExit is not called
// here.
void windowClosed(const std::string& lastScreen, std::int64_t uptimeSeconds) {
    send("window_closed",
         {{"last_screen", text(lastScreen)}, {"uptime_s", atLeast(uptimeSeconds, 0)}});
}

Built stepShown(const std::string& domain, const std::optional<std::string>& remediationID,
                std::int64_t displayCount) {
    // The remediation_id key is always present, as null when the step has none, and the display
    // count is at least 1.
    return {"step_shown",
            {
                {"domain", text(domain)},
                {"remediation_id", remediationID ? text(*remediationID) : JSONValue::null()},
                {"display_in_run", atLeast(displayCount, 1)},
            }};
}

Built categoryShown(const std::string& category, const std::string& eligibilityReason,
                    std::int64_t optionsTotal, std::int64_t optionsInstallable,
                    std::int64_t displayCount, const std::vector<std::string>& preselectedIDs,
                    const std::optional<std::vector<std::string>>& alreadyInstalledIDs,
                    const std::vector<std::string>& installableIDs) {
    JSONProperties data{
        {"category", text(category)},
        {"eligibility_reason", text(eligibilityReason)},
        {"options_total", atLeast(optionsTotal, 0)},
        {"options_installable", atLeast(optionsInstallable, 0)},
        {"display_in_run", atLeast(displayCount, 1)},
        {"options_preselected", texts(preselectedIDs)},
    };
    // Both lists depend on alreadyInstalledIDs: without it installableIDs is ignored, while an
    // empty list still sends both keys. Their absence thus differs from "none installed".
    if (alreadyInstalledIDs) {
        data.emplace("options_already_installed", texts(*alreadyInstalledIDs));
        data.emplace("options_installable_ids", texts(installableIDs));
    }
    return {"category_shown", std::move(data)};
}

Built categoryChoice(const std::string& category, CategoryChoiceAction action,
                     const std::vector<std::string>& selectedIDs) {
    // The selection is sent for either action, so a skip also reports what was selected.
    return {"category_choice",
            {
                {"category", text(category)},
                {"action", text(std::string(rawValue(action)))},
                {"options_selected", texts(selectedIDs)},
            }};
}

Built keepGoingShown(std::int64_t displayCount, const std::optional<std::string>& homebrewState) {
    JSONProperties data{{"display_in_run", atLeast(displayCount, 1)}};
    // The key is left out, not sent as null, when the state was not given.
    if (homebrewState)
        data.emplace("homebrew_state", text(*homebrewState));
    return {"keep_going_shown", std::move(data)};
}

Built keepGoingAction(KeepGoingChoice choice, std::int64_t displayCount,
                      const std::optional<std::string>& homebrewState) {
    // Every choice other than finishHere is reported as "keep_going", so a new choice needs its
    // own case here.
    JSONProperties data{
        {"action", text(choice == KeepGoingChoice::finishHere ? "finish_here" : "keep_going")},
        {"display_in_run", atLeast(displayCount, 1)},
    };
    if (homebrewState)
        data.emplace("homebrew_state", text(*homebrewState));
    return {"keep_going_action", std::move(data)};
}

void outcomeReported(const std::string& engineOutcome, const std::string& selfReport) {
    send("outcome_reported",
         {{"engine_outcome", text(engineOutcome)}, {"self_report", text(selfReport)}});
}

// Same two fields as outcome_reported, kept apart by the event name alone.
void claudeOutcomeReported(const std::string& engineOutcome, const std::string& selfReport) {
    send("claude_outcome_reported",
         {{"engine_outcome", text(engineOutcome)}, {"self_report", text(selfReport)}});
}

Built npsSubmitted(std::int64_t score, const std::optional<std::string>& comment) {
    // The reason stays null for a missing comment and for one made only of white space.
    JSONValue reason = JSONValue::null();
    if (comment) {
        const std::string trimmedComment = trimmed(*comment);
        if (!trimmedComment.empty())
            reason = text(cut(trimmedComment, 500));
    }
    return {"nps_submitted", {{"score", integer(score)}, {"reason", std::move(reason)}}};
}

void npsShown() {
    // The claim is made before sending, so a second call under the same target sends nothing.
    if (state()->claimNpsShown())
        send("nps_shown", {});
}

Built guideLinkOpened(const std::string& screen, const std::string& linkRole,
                      const std::string& path) {
    return {"fdk_link_opened",
            {{"screen", text(screen)}, {"link_role", text(linkRole)}, {"path", text(path)}}};
}

void videoLinkOpened(const std::string& screen, const std::string& videoURL) {
    send("video_link_opened", {{"screen", text(screen)}, {"video", text(videoURL)}});
}

void linkedInLinkClicked(bool passed) {
    send("linkedin_link_clicked", {{"outcome", text(passed ? "passed" : "not_ready")}});
}

void macOSUpgradeRequiredShown(std::int64_t macOSMajor) {
    // The required version is fixed here at 15; only the major version found comes from the
    // caller.
    send("macos_upgrade_required_shown",
         {{"macos_major", integer(macOSMajor)}, {"required_major", integer(15)}});
}

void adminWarningShown(const std::string& domain, const std::string& surface) {
    send("admin_warning_shown", {{"domain", text(domain)}, {"surface", text(surface)}});
}

void competingOwnerAction(const std::string& owner, const std::string& action) {
    send("competing_owner_action", {{"owner", text(owner)}, {"action", text(action)}});
}

// ---- the Java diagnosis ----------------------------------------------------------------------

std::pair<std::string, std::string> javaDiagnosisCode(const Diagnosis& diagnosis) {
    if (diagnosis.as<Diagnosis::D1_NoJDKCase>())
        return {"D1_NoJDK", "no JDK installed"};
    if (diagnosis.as<Diagnosis::D2_HomeUnsetCase>())
        return {"D2_HomeUnset", "JDK installed, JAVA_HOME unset"};
    if (diagnosis.as<Diagnosis::D3_LegacyOnlyCase>())
        return {"D3_LegacyOnly", "only legacy JDK installed"};
    if (diagnosis.as<Diagnosis::D4_ModernHomeSetCase>())
        return {"D4_ModernHomeSet", "modern JDK installed, JAVA_HOME set"};
    // The one case whose reason is free text, so it is limited to 120 characters; the other
    // reasons are fixed phrases.
    if (const auto* unknown = diagnosis.as<Diagnosis::UnknownCase>())
        return {"unknown", cut(unknown->reason, 120)};
    // Reached by every diagnosis not matched above, so a case added later would be reported as
    // free of errors until it is listed.
    return {"no_errors_found", "JDK installed, JAVA_HOME set"};
}

JSONValue jdkEntry(const JDKInfo& jdk, std::string_view userName) {
    // The parser is given a line shaped like the output of "java -version", so a bare 17.0.2 is
    // wrapped as version "17.0.2" first.
    const auto major = javaMajorVersion("version \"" + jdk.version + "\"");
    // A version that cannot be read and an empty vendor become null, so the three keys are present
    // in each entry.
    return JSONValue::object({
        {"path", text(maskedHome(jdk.path.string(), userName))},
        {"major_version", major ? integer(*major) : JSONValue::null()},
        {"vendor", jdk.vendor.empty() ? JSONValue::null() : text(jdk.vendor)},
    });
}

Built javaDiagnosisReached(const Diagnosis& diagnosis, const SystemProfile& profile,
                           std::string_view userName) {
    const auto& java = profile.javaState;
    const auto [code, reason] = javaDiagnosisCode(diagnosis);
    // Taken from the first JDK in the list. It is 0 both when there is no JDK and when its version
    // cannot be read, whereas that JDK's own entry shows null.
    std::int64_t major = 0;
    if (!java.installedJDKs.empty())
        major =
            javaMajorVersion("version \"" + java.installedJDKs.front().version + "\"").value_or(0);
    std::vector<JSONValue> jdks;
    for (const auto& jdk : java.installedJDKs)
        jdks.push_back(jdkEntry(jdk, userName));
    JSONValue javaHome = JSONValue::null();
    // An unset JAVA_HOME and an empty one are both sent as null.
    if (java.javaHomeInActiveShell && !java.javaHomeInActiveShell->empty())
        javaHome = text(maskedHome(*java.javaHomeInActiveShell, userName));
    return {"diagnosis_reached",
            {
                {"diagnosis", text(code)},
                {"reason", text(reason)},
                {"java_major_version", integer(major)},
                {"discovered_jdks", JSONValue::array(std::move(jdks))},
                {"current_java_home", std::move(javaHome)},
            }};
}

Built javaDiagnosisReached(const Diagnosis& diagnosis, const SystemProfile& profile) {
    // Masks with the name of the user running the process; the longer overload takes the name as
    // an argument.
    return javaDiagnosisReached(diagnosis, profile, runningUserName());
}

std::string javaVersionExcerpt(std::string_view output) {
    // Empty lines are dropped here, so the first line has content and only output without any
    // gives an empty excerpt.
    const auto lines = splitLines(output);
    if (lines.empty())
        return {};
    // Java may print notices before its version, such as "Picked up JAVA_TOOL_OPTIONS", so the
    // line with a quoted version is preferred and the first line is only the fallback.
    const auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return contains(line, "version \"");
    });
    return scrubbed(found != lines.end() ? *found : lines.front(), 200);
}

// ---- readiness, login shell, licence -----------------------------------------------------------

Built networkWarningAction(const std::string& action, NetworkVerdict verdict) {
    return {"network_warning_action",
            {{"action", text(action)}, {"verdict", text(std::string(rawValue(verdict)))}}};
}

Built diskWarningAction(const std::string& action, DiskVerdict verdict) {
    return {"disk_warning_action",
            {{"action", text(action)}, {"verdict", text(std::string(rawValue(verdict)))}}};
}

Built diskSpaceCheck(const DiskReadinessResult& result) {
    JSONProperties data{
        {"verdict", text(std::string(rawValue(result.verdict)))},
        {"worst_case_gb", integer(gigabytes(result.worstCaseBytes))},
        {"headroom_gb", integer(gigabytes(result.headroomBytes))},
        {"limit", text(std::string(rawValue(result.limit)))},
    };
    // Amounts that were not determined are left out, so that a missing figure cannot be read as 0
    // GB. Sizes are rounded: 1.5e9 bytes give 2, 1.4e9 give 1.
    if (result.availableBytes)
        data.emplace("available_gb", integer(gigabytes(*result.availableBytes)));
    if (result.requiredBytes)
        data.emplace("required_gb", integer(gigabytes(*result.requiredBytes)));
    return {"disk_space_check", std::move(data)};
}

Built brewIndexCheck(const HomebrewIndexFreshness::Verdict& verdict, const std::string& phase,
                     std::optional<bool> homebrewPresent) {
    using V = HomebrewIndexFreshness::Verdict;
    JSONProperties data{{"phase", text(phase)}};
    if (homebrewPresent)
        data.emplace("homebrew_present", JSONValue::boolean(*homebrewPresent));
    // Exactly one verdict is added. Only "stale" and "fresh" carry an age, only
    // "layout_unrecognized" an entry count, and any other case ends as "no_index_yet".
    if (const auto* stale = verdict.as<V::Stale>()) {
        data.emplace("verdict", text("stale"));
        // The age is in seconds and is cut to whole hours: 90000 gives 25.
        data.emplace("index_age_hours", integer(wholeHours(stale->age)));
    } else if (const auto* fresh = verdict.as<V::Fresh>()) {
        data.emplace("verdict", text("fresh"));
        data.emplace("index_age_hours", integer(wholeHours(fresh->age)));
    } else if (const auto* unrecognized = verdict.as<V::LayoutUnrecognized>()) {
        data.emplace("verdict", text("layout_unrecognized"));
        data.emplace("entries", integer(unrecognized->entries));
    } else {
        data.emplace("verdict", text("no_index_yet"));
    }
    return {"brew_index_check", std::move(data)};
}

// The age arrives in hours already and is sent unchanged, unlike the seconds that brewIndexCheck
// converts.
void brewIndexRefreshChoice(bool accepted, std::int64_t indexAgeHours) {
    send("brew_index_refresh_choice",
         {{"accepted", JSONValue::boolean(accepted)}, {"index_age_hours", integer(indexAgeHours)}});
}

void macOSAdvisoryAction(const std::string& action, std::int64_t macOSMajor) {
    send("macos_advisory_action", {{"action", text(action)}, {"macos_major", integer(macOSMajor)}});
}

void fishShellSurfaced(bool isAdministrator) {
    send("login_shell_surfaced",
         {{"shell", text("fish")}, {"is_admin", JSONValue::boolean(isAdministrator)}});
}

Built loginShellAction(LoginShellChoice choice, std::optional<LoginShellResult> result,
                       const std::optional<std::string>& reason) {
    // The shell follows from the choice alone: a change that failed is still sent as "bash", with
    // the failure in `result`.
    JSONProperties data{
        {"shell", text(choice == LoginShellChoice::continueAnyway ? "fish" : "bash")},
        {"action", text(std::string(rawValue(choice)))},
    };
    if (result) {
        data.emplace("result", text(std::string(rawValue(*result))));
        // A reason passed with any other result, or with none, is dropped.
        if (*result == LoginShellResult::failed && reason)
            data.emplace("reason", text(*reason));
    }
    return {"login_shell_action", std::move(data)};
}

Built xcodeLicenseAction(XcodeLicenseAction action,
                         const std::optional<XcodeLicense::Evidence>& evidence) {
    JSONProperties data{{"action", text(std::string(rawValue(action)))}};
    if (evidence) {
        // Pairs each key with a pointer to its optional, so the values are not copied and one loop
        // can leave out the missing ones. The pointers refer into `evidence`, which outlives the
        // loop.
        const std::pair<const char*, const std::optional<std::string>*> fields[] = {
            {"xcode_version", &evidence->xcodeVersion},   {"xcode_build", &evidence->xcodeBuild},
            {"license_id", &evidence->licenseID},         {"license_type", &evidence->licenseType},
            {"license_agreed", &evidence->licenseAgreed},
        };
        for (const auto& [key, value] : fields)
            if (*value)
                data.emplace(key, text(**value));
        // Sent whenever there is evidence, even if all the optional fields are missing.
        data.emplace("prefs_state", text(std::string(rawValue(evidence->preferencesState))));
        if (evidence->checkExit)
            data.emplace("license_check_exit", integer(*evidence->checkExit));
    }
    return {"xcode_license_action", std::move(data)};
}

// ---- remedies, install progress, MCP, verification ---------------------------------------------

std::int64_t nextAttempt(const std::string& remediationID) {
    // Counts a new attempt on the current target's state. Call it when an attempt starts, since
    // the completed and failed events read this counter without raising it.
    return state()->nextAttempt(remediationID);
}

std::map<std::string, std::int64_t> attempts() {
    return state()->attempts();
}

namespace {

JSONValue currentAttemptValue(const std::string& remediationID) {
    // Reads the counter without advancing it. An identifier that was never counted gives 0 and is
    // sent as attempt 1.
    return atLeast(state()->currentAttempt(remediationID), 1);
}

} // namespace

Built remediationApplied(const std::string& remediationID, const std::string& method,
                         std::optional<std::int64_t> attempt) {
    JSONProperties data{{"remediation_id", text(remediationID)}, {"method", text(method)}};
    // The attempt comes from the caller here, not from the counter, and is left out when not
    // given.
    if (attempt)
        data.emplace("attempt", atLeast(*attempt, 1));
    return {"remediation_applied", std::move(data)};
}

void remediationCompleted(const std::string& remediationID, std::int64_t exitCode,
                          std::optional<std::int64_t> durationMs, const JSONProperties& extras) {
    JSONProperties data{
        {"remediation_id", text(remediationID)},
        {"exit_code", integer(exitCode)},
        {"attempt", currentAttemptValue(remediationID)},
    };
    if (durationMs)
        data.emplace("duration_ms", atLeast(*durationMs, 0));
    // Extras go in last and only fill free keys: an extra named "exit_code" is ignored, but
    // "duration_ms" is taken if no duration was given.
    addExtras(data, extras);
    send("remediation_completed", std::move(data));
}

// Shares its event name with remediationCompleted but neither reads the attempt counter nor sends
// an attempt.
void envDocRefreshed(std::int64_t exitCode) {
    send("remediation_completed",
         {{"remediation_id", text("env-doc-refresh")}, {"exit_code", integer(exitCode)}});
}

void remediationFailed(const std::string& remediationID, std::int64_t exitCode,
                       const std::string& reason, std::optional<std::int64_t> durationMs,
                       const std::optional<std::string>& errorText,
                       const std::optional<std::string>& errorHead) {
    JSONProperties data{
        {"remediation_id", text(remediationID)},
        {"exit_code", integer(exitCode)},
        {"reason", text(cut(reason, 160))},
        {"attempt", currentAttemptValue(remediationID)},
    };
    if (durationMs)
        data.emplace("duration_ms", atLeast(*durationMs, 0));
    // Empty text counts as missing, so the key appears only when there is something to read.
    if (errorText && !errorText->empty())
        data.emplace("error_text", text(scrubbed(*errorText, kFreeTextLimit)));
    if (errorHead && !errorHead->empty())
        data.emplace("error_head", text(scrubbed(*errorHead, kFreeTextLimit)));
    send("remediation_failed", std::move(data));
}

Built remediationSkipped(const std::string& remediationID, const std::string& reason,
                         std::optional<std::int64_t> durationMs) {
    JSONProperties data{{"remediation_id", text(remediationID)}, {"reason", text(reason)}};
    if (durationMs)
        data.emplace("duration_ms", atLeast(*durationMs, 0));
    return {"remediation_skipped", std::move(data)};
}

void sendRemediationSkipped(const std::string& remediationID, const std::string& reason) {
    // Sends the event without a duration; a caller that has one builds it with remediationSkipped
    // and sends that.
    send(remediationSkipped(remediationID, reason));
}

Built remediationCanceled(const std::string& remediationID, std::optional<std::int64_t> attempt,
                          std::optional<std::int64_t> durationMs, bool retry) {
    JSONProperties data{{"remediation_id", text(remediationID)}};
    // The key appears only when true, so its absence means the cancellation was not marked as a
    // retry.
    if (retry)
        data.emplace("retry", JSONValue::boolean(true));
    if (attempt)
        data.emplace("attempt", atLeast(*attempt, 1));
    if (durationMs)
        data.emplace("duration_ms", atLeast(*durationMs, 0));
    return {"remediation_canceled", std::move(data)};
}

Built installProgressSample(const std::string& remediationID, std::int64_t elapsedSeconds,
                            std::int64_t secondsSinceLastProgress) {
    // Both times are sent as given; unlike the durations of the remediation events they are not
    // raised to 0.
    return {"install_progress_sample",
            {
                {"remediation_id", text(remediationID)},
                {"elapsed_s", integer(elapsedSeconds)},
                {"since_last_progress_s", integer(secondsSinceLastProgress)},
            }};
}

Built installEscalationAction(const std::string& remediationID, const std::string& action,
                              std::int64_t elapsedSeconds) {
    return {"install_escalation_action",
            {
                {"remediation_id", text(remediationID)},
                {"action", text(action)},
                {"elapsed_s", integer(elapsedSeconds)},
            }};
}

void mcpServerConfigured(const std::string& server, bool keySupplied) {
    // Only whether a key was supplied is reported; the function takes no key, so none can reach
    // the event.
    send("mcp_server_configured",
         {{"server", text(server)}, {"key_supplied", JSONValue::boolean(keySupplied)}});
}

Built verifyPassed(const std::string& versionOutput, const std::string& engineOutcome,
                   const JSONProperties& extras) {
    JSONProperties data{
        {"cli_version_excerpt", text(scrubbed(versionOutput, 200))},
        {"engine_outcome", text(engineOutcome)},
    };
    // Added after the builder's own fields, so extras cannot replace the version excerpt or the
    // outcome.
    addExtras(data, extras);
    return {"verify_passed", std::move(data)};
}

Built verifyFailed(const std::string& engineOutcome, std::int64_t exitCode,
                   const std::vector<std::string>& failedChecks,
                   const std::optional<std::string>& errorText, const JSONProperties& extras) {
    JSONProperties data{{"engine_outcome", text(engineOutcome)}, {"exit_code", integer(exitCode)}};
    // An empty list is left out rather than sent as an empty array.
    if (!failedChecks.empty())
        data.emplace("failed_checks", texts(failedChecks));
    if (errorText && !errorText->empty())
        data.emplace("error_text", text(scrubbed(*errorText, kFreeTextLimit)));
    // Runs after the optional fields, so an extra "failed_checks" or "error_text" is used only
    // where the builder had none.
    addExtras(data, extras);
    return {"verify_failed", std::move(data)};
}

} // namespace TelemetryEvents

} // namespace qrvn
