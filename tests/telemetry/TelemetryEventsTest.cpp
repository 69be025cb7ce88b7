#include "telemetry/TelemetryEvents.h"

#include "fakes/TelemetryRecorder.h"
#include "model/RemediationTelemetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

namespace TE = TelemetryEvents;
using test::TelemetryRecorder;

JSONValue str(const char* text) {
    return JSONValue::string(text);
}
JSONValue num(std::int64_t number) {
    return JSONValue::integer(number);
}
JSONValue truth(bool value) {
    return JSONValue::boolean(value);
}
JSONValue strings(std::vector<std::string> texts) {
    std::vector<JSONValue> values;
    for (auto& text : texts)
        values.push_back(JSONValue::string(std::move(text)));
    return JSONValue::array(std::move(values));
}

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

TEST(TelemetryEvents, BuildersClampCutAndLeaveOutAsTheCatalogueSays) {
    struct Case {
        const char* label;
        TE::Built built;
        TE::Built expected;
    } cases[] = {
        {"display count 0",
         TE::stepShown("homebrew", std::nullopt, 0),
         {"step_shown",
          {{"domain", str("homebrew")},
           {"remediation_id", JSONValue::null()},
           {"display_in_run", num(1)}}}},
        {"display count -3",
         TE::stepShown("clt", "clt", -3),
         {"step_shown",
          {{"domain", str("clt")}, {"remediation_id", str("clt")}, {"display_in_run", num(1)}}}},
        {"category without installed list",
         TE::categoryShown("browsers", "always", -1, 2, 2, {"a"}, std::nullopt, {"a", "b"}),
         {"category_shown",
          {{"category", str("browsers")},
           {"eligibility_reason", str("always")},
           {"options_total", num(0)},
           {"options_installable", num(2)},
           {"display_in_run", num(2)},
           {"options_preselected", strings({"a"})}}}},
        {"category with an empty installed list",
         TE::categoryShown("browsers", "always", 3, 2, 1, {}, std::vector<std::string>{}, {"b"}),
         {"category_shown",
          {{"category", str("browsers")},
           {"eligibility_reason", str("always")},
           {"options_total", num(3)},
           {"options_installable", num(2)},
           {"display_in_run", num(1)},
           {"options_preselected", strings({})},
           {"options_already_installed", strings({})},
           {"options_installable_ids", strings({"b"})}}}},
        {"category choice",
         TE::categoryChoice("browsers", TE::CategoryChoiceAction::skip, {"z", "a"}),
         {"category_choice",
          {{"category", str("browsers")},
           {"action", str("skip")},
           {"options_selected", strings({"z", "a"})}}}},
        {"keep going",
         TE::keepGoingAction(TE::KeepGoingChoice::finishHere, 0, "ready"),
         {"keep_going_action",
          {{"action", str("finish_here")},
           {"display_in_run", num(1)},
           {"homebrew_state", str("ready")}}}},
        {"keep going shown",
         TE::keepGoingShown(4, std::nullopt),
         {"keep_going_shown", {{"display_in_run", num(4)}}}},
        {"blank comment",
         TE::npsSubmitted(9, " \n\t \r\n"),
         {"nps_submitted", {{"score", num(9)}, {"reason", JSONValue::null()}}}},
        {"no comment",
         TE::npsSubmitted(3, std::nullopt),
         {"nps_submitted", {{"score", num(3)}, {"reason", JSONValue::null()}}}},
        {"long comment",
         TE::npsSubmitted(10, "  " + repeated("é", 600) + "\n"),
         {"nps_submitted",
          {{"score", num(10)}, {"reason", JSONValue::string(repeated("é", 500))}}}},
        {"disk 1,499,999,999 bytes",
         TE::diskSpaceCheck({DiskVerdict::low, 1'499'999'999, 2'500'000'000, 500'000'000,
                             DiskLimit::commandLineTools, 12'000'000'000}),
         {"disk_space_check",
          {{"verdict", str("low")},
           {"available_gb", num(1)},
           {"worst_case_gb", num(3)},
           {"headroom_gb", num(1)},
           {"limit", str("command_line_tools")},
           {"required_gb", num(12)}}}},
        {"disk 1,500,000,000 bytes, nothing measured",
         TE::diskSpaceCheck({DiskVerdict::unmeasured, std::nullopt, 1'500'000'000, 0,
                             DiskLimit::footprint, std::nullopt}),
         {"disk_space_check",
          {{"verdict", str("unmeasured")},
           {"worst_case_gb", num(2)},
           {"headroom_gb", num(0)},
           {"limit", str("footprint")}}}},
        {"index fresh at 7,199 s",
         TE::brewIndexCheck(HomebrewIndexFreshness::Verdict::fresh(7199), "launch", true),
         {"brew_index_check",
          {{"verdict", str("fresh")},
           {"phase", str("launch")},
           {"homebrew_present", truth(true)},
           {"index_age_hours", num(1)}}}},
        {"no index yet",
         TE::brewIndexCheck(HomebrewIndexFreshness::Verdict::noIndexYet(), "x"),
         {"brew_index_check", {{"verdict", str("no_index_yet")}, {"phase", str("x")}}}},
        {"index layout unrecognised",
         TE::brewIndexCheck(HomebrewIndexFreshness::Verdict::layoutUnrecognized(4), "x"),
         {"brew_index_check",
          {{"verdict", str("layout_unrecognized")}, {"phase", str("x")}, {"entries", num(4)}}}},
        {"login shell continue",
         TE::loginShellAction(TE::LoginShellChoice::continueAnyway),
         {"login_shell_action", {{"shell", str("fish")}, {"action", str("continue")}}}},
        {"login shell failed",
         TE::loginShellAction(TE::LoginShellChoice::switchToZsh, TE::LoginShellResult::failed,
                              "password_not_entered"),
         {"login_shell_action",
          {{"shell", str("bash")},
           {"action", str("switch_to_zsh")},
           {"result", str("failed")},
           {"reason", str("password_not_entered")}}}},
        {"login shell canceled",
         TE::loginShellAction(TE::LoginShellChoice::switchToZsh, TE::LoginShellResult::canceled,
                              "password_not_entered"),
         {"login_shell_action",
          {{"shell", str("bash")}, {"action", str("switch_to_zsh")}, {"result", str("canceled")}}}},
        {"licence without evidence",
         TE::xcodeLicenseAction(TE::XcodeLicenseAction::skipped),
         {"xcode_license_action", {{"action", str("skipped")}}}},
        {"licence with evidence",
         TE::xcodeLicenseAction(TE::XcodeLicenseAction::failed,
                                XcodeLicense::Evidence{"16.2", std::nullopt, "", "GM", "16C5032a",
                                                       XcodeLicense::PreferencesState::read, 69}),
         {"xcode_license_action",
          {{"action", str("failed")},
           {"xcode_version", str("16.2")},
           {"license_id", str("")},
           {"license_type", str("GM")},
           {"license_agreed", str("16C5032a")},
           {"prefs_state", str("read")},
           {"license_check_exit", num(69)}}}},
        {"skipped with a negative duration",
         TE::remediationSkipped("brew:git", "blocked", -20),
         {"remediation_skipped",
          {{"remediation_id", str("brew:git")},
           {"reason", str("blocked")},
           {"duration_ms", num(0)}}}},
        {"canceled without retry",
         TE::remediationCanceled("homebrew", 0, 1500, false),
         {"remediation_canceled",
          {{"remediation_id", str("homebrew")}, {"attempt", num(1)}, {"duration_ms", num(1500)}}}},
        {"canceled for a retry",
         TE::remediationCanceled("homebrew", std::nullopt, std::nullopt, true),
         {"remediation_canceled", {{"remediation_id", str("homebrew")}, {"retry", truth(true)}}}},
        {"verify passed keeps its own outcome",
         TE::verifyPassed(repeated("x", 250), "passed",
                          {{"engine_outcome", str("extra")}, {"java_major", num(21)}}),
         {"verify_passed",
          {{"cli_version_excerpt", JSONValue::string(repeated("x", 200))},
           {"engine_outcome", str("passed")},
           {"java_major", num(21)}}}},
        {"verify failed without checks",
         TE::verifyFailed("failed", 2, {}, ""),
         {"verify_failed", {{"engine_outcome", str("failed")}, {"exit_code", num(2)}}}},
        {"applied",
         TE::remediationApplied("brew:git", "brew", -1),
         {"remediation_applied",
          {{"remediation_id", str("brew:git")}, {"method", str("brew")}, {"attempt", num(1)}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.built.first, c.expected.first) << c.label;
        EXPECT_EQ(JSONValue::object(c.built.second), JSONValue::object(c.expected.second))
            << c.label;
    }
}

TEST(TelemetryEvents, AppLaunchedDescribesTheProfile) {
    SystemProfile profile;
    profile.architecture = Architecture::appleSilicon;
    profile.macosVersion = {15, 3, 1};
    profile.shell = Shell::other("tcsh");
    profile.homebrewPrefix = "/opt/homebrew/bin/brew";
    profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    profile.commandLineToolsDamaged = true;
    profile.isAdministrator = true;
    const auto [name, data] = TE::appLaunched(profile);
    EXPECT_EQ(name, "app_launched");
    EXPECT_EQ(JSONValue::object(data), JSONValue::object({{"macos_major", num(15)},
                                                          {"macos_minor", num(3)},
                                                          {"arch", str("arm64")},
                                                          {"shell", str("other")},
                                                          {"has_homebrew", truth(true)},
                                                          {"has_sdkman", truth(false)},
                                                          {"has_mise", truth(false)},
                                                          {"has_jenv", truth(false)},
                                                          {"has_asdf", truth(false)},
                                                          {"has_varnock", truth(false)},
                                                          {"has_xcode_clt", truth(true)},
                                                          {"clt_state", str("damaged")},
                                                          {"is_admin", truth(true)}}));
}

TEST(TelemetryEvents, TheJavaDiagnosisListsTheJDKsWithHomeFoldersMasked) {
    SystemProfile profile;
    profile.javaState.installedJDKs = {
        {"1.8.0_402", "", "arm64", "/Users/ann/Library/Java/JavaVirtualMachines/8/Contents/Home"},
        {"weird", "Azul", "arm64", "/Library/Java/JavaVirtualMachines/zulu/Contents/Home"},
    };
    profile.javaState.javaHomeInActiveShell = "";
    const auto [name, data] =
        TE::javaDiagnosisReached(Diagnosis::unknown(repeated("r", 121)), profile, "ann");
    EXPECT_EQ(name, "diagnosis_reached");
    EXPECT_EQ(data.at("diagnosis"), str("unknown"));
    EXPECT_EQ(data.at("reason"), JSONValue::string(repeated("r", 120)));
    EXPECT_EQ(data.at("java_major_version"), num(8));
    EXPECT_EQ(data.at("current_java_home"), JSONValue::null());
    EXPECT_EQ(data.at("discovered_jdks"),
              JSONValue::array(
                  {JSONValue::object(
                       {{"path", str("/Users/~/Library/Java/JavaVirtualMachines/8/Contents/Home")},
                        {"major_version", num(8)},
                        {"vendor", JSONValue::null()}}),
                   JSONValue::object(
                       {{"path", str("/Library/Java/JavaVirtualMachines/zulu/Contents/Home")},
                        {"major_version", JSONValue::null()},
                        {"vendor", str("Azul")}})}));

    EXPECT_EQ(TE::javaDiagnosisCode(Diagnosis::unknown(repeated("r", 120))).second,
              repeated("r", 120));
    EXPECT_EQ(
        TE::javaDiagnosisCode(Diagnosis::noErrorsFound()),
        (std::pair<std::string, std::string>("no_errors_found", "JDK installed, JAVA_HOME set")));
    const auto none = TE::javaDiagnosisReached(Diagnosis::D1_NoJDK(), SystemProfile{}, "ann");
    EXPECT_EQ(none.second.at("java_major_version"), num(0));
    EXPECT_EQ(none.second.at("discovered_jdks"), JSONValue::array({}));
    EXPECT_EQ(none.second.at("reason"), str("no JDK installed"));
}

TEST(TelemetryEvents, FreeFailureTextsAreScrubbedBeforeTheyAreCut) {
    TelemetryRecorder telemetry;
    TE::remediationFailed("brew:git", 1, repeated("r", 200), -5,
                          "fetch https://user:hunter2@example.com/x failed", "");
    const auto failed = telemetry.only("remediation_failed");
    EXPECT_EQ(failed.at("reason"), JSONValue::string(repeated("r", 160)));
    EXPECT_EQ(failed.at("duration_ms"), num(0));
    EXPECT_EQ(failed.at("attempt"), num(1));
    EXPECT_EQ(failed.at("error_text"), str("fetch https://example.com/x failed"));
    EXPECT_EQ(failed.count("error_head"), 0u);

    // The secret stands past the cut: scrubbed first, it never shows in part.
    const auto passed = TE::verifyPassed(repeated("v", 190) + " token=abcdefghijkl", "passed");
    EXPECT_EQ(passed.second.at("cli_version_excerpt"),
              JSONValue::string(repeated("v", 190) + " token=<re"));
    EXPECT_EQ(TE::javaVersionExcerpt("Picked up X\nopenjdk version \"21.0.2\" 2024-01-16\nmore"),
              "openjdk version \"21.0.2\" 2024-01-16");
    EXPECT_EQ(TE::javaVersionExcerpt(""), "");
}

TEST(TelemetryEvents, SendingBuildersReachTheService) {
    TelemetryRecorder telemetry;
    TE::appReopened(-4, "stage(homebrew)");
    TE::windowClosed("outcome", -5);
    TE::outcomeReported("passed", "works");
    TE::linkedInLinkClicked(false);
    TE::macOSUpgradeRequiredShown(14);
    TE::fishShellSurfaced(true);
    TE::mcpServerConfigured("exa", false);
    TE::envDocRefreshed(0);
    TE::sendRemediationSkipped("skills", "prerequisite_failed");
    TE::send(TE::categoryChoice("editors", TE::CategoryChoiceAction::install, {"zed"}));
    TE::send("previous_run_unclean", {{"pid", num(42)}});
    EXPECT_EQ(JSONValue::object(telemetry.only("app_reopened")),
              JSONValue::object({{"gap_s", num(0)}, {"last_screen", str("stage(homebrew)")}}));
    EXPECT_EQ(JSONValue::object(telemetry.only("window_closed")),
              JSONValue::object({{"last_screen", str("outcome")}, {"uptime_s", num(0)}}));
    EXPECT_EQ(telemetry.only("linkedin_link_clicked").at("outcome"), str("not_ready"));
    EXPECT_EQ(telemetry.only("macos_upgrade_required_shown").at("required_major"), num(15));
    EXPECT_EQ(JSONValue::object(telemetry.only("login_shell_surfaced")),
              JSONValue::object({{"shell", str("fish")}, {"is_admin", truth(true)}}));
    EXPECT_EQ(
        JSONValue::object(telemetry.only("remediation_completed")),
        JSONValue::object({{"remediation_id", str("env-doc-refresh")}, {"exit_code", num(0)}}));
    EXPECT_EQ(JSONValue::object(telemetry.only("remediation_skipped")),
              JSONValue::object(
                  {{"remediation_id", str("skills")}, {"reason", str("prerequisite_failed")}}));
    EXPECT_EQ(telemetry.only("previous_run_unclean").at("pid"), num(42));
    EXPECT_EQ(telemetry.events().size(), 11u);
}

TEST(TelemetryEvents, AppQuitIsKeptBeforeTheProcessEnds) {
    TelemetryRecorder telemetry;
    telemetry.poster().hold(); // the records service does not answer
    TE::appQuit("outcome", 30);
    // Saved by the time appQuit returns.
    const auto queued = decodedEvents([&] {
        std::ifstream in(telemetry.pendingFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].eventName, "app_quit");
    EXPECT_EQ(JSONValue::object(queued[0].eventData),
              JSONValue::object({{"last_screen", str("outcome")}, {"uptime_s", num(30)}}));
}

TEST(TelemetryEvents, NpsShownIsSentOncePerState) {
    {
        TelemetryRecorder telemetry;
        TE::npsShown();
        TE::npsShown();
        EXPECT_EQ(telemetry.only("nps_shown"), JSONProperties{});
    }
    TelemetryRecorder fresh;
    TE::npsShown();
    EXPECT_EQ(fresh.events().size(), 1u);
}

TEST(TelemetryEvents, AttemptsCountEachRemedyOnItsOwn) {
    TelemetryRecorder telemetry;
    EXPECT_EQ(TE::nextAttempt("a"), 1);
    EXPECT_EQ(TE::nextAttempt("a"), 2);
    EXPECT_EQ(TE::nextAttempt("b"), 1);
    TE::remediationCompleted("a", 0, 1200, {{"attempt", num(99)}, {"bytes", num(5)}});
    TE::remediationCompleted("never-started", 0);
    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(JSONValue::object(events[0].data), JSONValue::object({{"remediation_id", str("a")},
                                                                    {"exit_code", num(0)},
                                                                    {"duration_ms", num(1200)},
                                                                    {"attempt", num(2)},
                                                                    {"bytes", num(5)}}));
    EXPECT_EQ(events[1].data.at("attempt"), num(1));
    EXPECT_EQ(TE::attempts(), (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 1}}));
}

TEST(TelemetryEvents, RemedyEventsTakeTheRemedysIdentifierAndCategory) {
    TelemetryRecorder telemetry;
    const auto remedy = SetupRemediation::installUv(false);
    EXPECT_EQ(TE::nextAttempt(remedy.id()), 1);
    const auto applied = TE::remediationApplied(remedy, 1);
    EXPECT_EQ(JSONValue::object(applied.second),
              JSONValue::object({{"remediation_id", JSONValue::string(remedy.id())},
                                 {"method", JSONValue::string(remedy.category())},
                                 {"attempt", num(1)}}));
    TE::remediationFailed(remedy, 7, "exit_nonzero");
    const auto failed = telemetry.only("remediation_failed");
    EXPECT_EQ(failed.at("remediation_id"), JSONValue::string(remedy.id()));
    EXPECT_EQ(failed.at("exit_code"), num(7));
    EXPECT_EQ(failed.at("attempt"), num(1));
    EXPECT_EQ(failed.count("error_text"), 0u);
}

TEST(TelemetryEvents, ConcurrentStartsOfOneRemedyNeverShareANumber) {
    TelemetryRecorder telemetry;
    constexpr int threads = 8;
    constexpr int calls = 1000;
    std::vector<std::vector<std::int64_t>> numbers(threads);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < calls; ++i)
                    numbers[t].push_back(TE::nextAttempt("shared"));
            });
    }
    std::set<std::int64_t> seen;
    for (const auto& list : numbers)
        seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * calls));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), threads * calls);
}

TEST(TelemetryEvents, ANonFiniteNumberInOneEventDoesNotStopTheNext) {
    TelemetryRecorder telemetry;
    TE::remediationCompleted("brew:git", 0, std::nullopt,
                             {{"rate", JSONValue::real(std::nan(""))}});
    TE::mcpServerConfigured("notion", true);
    ASSERT_TRUE(telemetry.service().waitUntilIdle());
    const auto posted = test::recordedEvents(telemetry.poster().posts());
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].data.at("rate"), JSONValue::null());
    EXPECT_EQ(posted[1].name, "mcp_server_configured");
}

TEST(TelemetryEvents, CategoryChoiceActionIsMadeByExactText) {
    EXPECT_EQ(fromRawValue<TE::CategoryChoiceAction>("install"), TE::CategoryChoiceAction::install);
    EXPECT_EQ(fromRawValue<TE::CategoryChoiceAction>("Install"), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
