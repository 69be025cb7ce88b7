// Skipping a stage: the reason reported, the licence and offer bookkeeping, the step that
// follows; and the keep-going gate's events.

#include "fakes/FlowHarness.h"
#include "fakes/TelemetryRecorder.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::workflowOf;
using Step = SetupFlowModel::Step;
using Class = SetupDiagnosisClassification;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;
constexpr auto optional = DomainPlacement::optional;

std::vector<std::string> names(const std::vector<test::TelemetryRecorder::Recorded>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(event.name);
    return result;
}

JSONProperties skipped(const std::string& id, const std::string& reason) {
    return {{"remediation_id", JSONValue::string(id)}, {"reason", JSONValue::string(reason)}};
}

// Primary "clt", "xcode-license", "homebrew", "git", "shell-config", "node"; Homebrew installed.
struct PrimaryRun : FlowHarness {
    explicit PrimaryRun(ProductConfig config = {}) : FlowHarness(std::move(config)) {
        model->workflow.set(workflowOf(
            {{"clt"}, {"xcode-license"}, {"homebrew"}, {"git"}, {"shell-config"}, {"node"}}));
        model->profile.set(test::profileWithHomebrew());
        model->homebrewPresentNow = [] { return false; }; // keeps the index question out
    }
};

TEST(SetupFlowSkip, EachBlockingSituationReportsItsReasonAndMovesOn) {
    struct Case {
        const char* name;
        std::function<void(SetupFlowModel&)> arrange;
        std::string skipped;
        std::string reason;
        Step next;
    } cases[] = {
        {"an administrator refusal blocks the tools",
         [](SetupFlowModel& m) {
             m.administratorRefusals.set({AdministratorRefusal::sudoRefused});
         },
         "clt", "requires_admin", Step::stage("xcode-license")},
        {"another account's Homebrew blocks a stage that needs it",
         [](SetupFlowModel& m) {
             m.administratorRefusals.set({AdministratorRefusal::homebrewOtherAccount});
         },
         "git", "requires_admin", Step::stage("shell-config")},
        {"a skipped licence that an install found refused still blocks Git",
         [](SetupFlowModel& m) {
             m.xcodeLicenseSkipped.set(true);
             m.xcodeLicenseRequiredByInstall.set(true);
         },
         "git", "xcode_license_not_accepted", Step::stage("shell-config")},
        {"a skipped licence that the probe found refused blocks Homebrew, independent or not",
         [](SetupFlowModel& m) {
             auto profile = test::profileWithHomebrew();
             profile.xcodeLicenseRefusedByCheck = true;
             m.profile.set(profile);
             m.xcodeLicenseSkipped.set(true);
         },
         "homebrew", "xcode_license_not_accepted", Step::stage("git")},
        {"a skipped licence does not hold back the shell settings",
         [](SetupFlowModel& m) {
             m.xcodeLicenseSkipped.set(true);
             m.xcodeLicenseRequiredByInstall.set(true);
         },
         "shell-config", "user_skipped_stage", Step::stage("node")},
        {"a skipped licence nothing found refused blocks nothing",
         [](SetupFlowModel& m) { m.xcodeLicenseSkipped.set(true); }, "git", "user_skipped_stage",
         Step::stage("shell-config")},
        {"Homebrew waits for tools whose install failed and whose git is missing",
         [](SetupFlowModel& m) {
             m.failedToolsCause.set(CommandLineToolsFailure::catalogEmpty());
             m.commandLineToolsGitExists = [] { return false; };
         },
         "homebrew", "homebrew_needs_command_line_tools", Step::stage("git")},
        {"failed tools whose git is there do not hold Homebrew back",
         [](SetupFlowModel& m) {
             m.failedToolsCause.set(CommandLineToolsFailure::catalogEmpty());
             m.commandLineToolsGitExists = [] { return true; };
         },
         "homebrew", "user_skipped_stage", Step::stage("git")},
        {"a plain skip of the last primary stage ends the band", [](SetupFlowModel&) {}, "node",
         "user_skipped_stage", Step::verifying()},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        PrimaryRun flow;
        c.arrange(*flow);
        flow->step.set(Step::stage(c.skipped));
        flow->skipStage(c.skipped);
        EXPECT_EQ(flow->step.get(), c.next) << c.name;
        EXPECT_EQ(telemetry.only("remediation_skipped"), skipped(c.skipped, c.reason)) << c.name;
        EXPECT_EQ(telemetry.events().size(), 1u) << c.name;
    }
}

TEST(SetupFlowSkip, SkippingTheRefusedLicenceReportsItsEvidenceAndNeverStaysOnIt) {
    test::TelemetryRecorder telemetry;
    PrimaryRun flow;
    XcodeLicense::Evidence evidence;
    evidence.xcodeVersion = "16.2";
    evidence.licenseType = "GM";
    evidence.preferencesState = XcodeLicense::PreferencesState::absent;
    flow.licenseEvidence->setLatest(evidence);
    flow->administratorRefusals.set({AdministratorRefusal::sudoRefused});
    flow->step.set(Step::stage("xcode-license"));

    flow->skipStage("xcode-license");
    EXPECT_EQ(flow->step.get(), Step::stage("homebrew")) << "no retry waits: the run moves on";
    EXPECT_TRUE(flow->xcodeLicenseSkipped.get());
    const auto events = telemetry.events();
    EXPECT_EQ(names(events),
              (std::vector<std::string>{"remediation_skipped", "xcode_license_action"}));
    EXPECT_EQ(events.at(0).data, skipped("xcode-license", "requires_admin"));
    EXPECT_EQ(events.at(1).data, (JSONProperties{{"action", JSONValue::string("skipped")},
                                                 {"xcode_version", JSONValue::string("16.2")},
                                                 {"license_type", JSONValue::string("GM")},
                                                 {"prefs_state", JSONValue::string("absent")}}));
}

TEST(SetupFlowSkip, SkippingTheLicenceReturnsToTheInstallItInterrupted) {
    for (bool refused : {false, true}) {
        test::TelemetryRecorder telemetry;
        PrimaryRun flow;
        if (refused)
            flow->administratorRefusals.set({AdministratorRefusal::sudoRefused});
        flow->licenseRetry = SetupFlowModel::LicenseRetry{
            "homebrew", {"homebrew", "Install Homebrew", {}, false, {}}};
        flow->step.set(Step::stage("xcode-license"));

        flow->skipStage("xcode-license");
        EXPECT_EQ(flow->step.get(), Step::stage("homebrew")) << refused;
        EXPECT_EQ(flow->licenseRetry, std::nullopt) << refused;
        EXPECT_TRUE(flow->xcodeLicenseSkipped.get());
        const auto events = telemetry.events();
        EXPECT_EQ(names(events), (std::vector<std::string>{
                                     refused ? "remediation_skipped" : "xcode_license_action",
                                     refused ? "xcode_license_action" : "remediation_skipped"}));
        EXPECT_EQ(telemetry.only("remediation_skipped"),
                  skipped("xcode-license", refused ? "requires_admin" : "user_skipped_stage"));
        EXPECT_EQ(telemetry.only("xcode_license_action"),
                  (JSONProperties{{"action", JSONValue::string("skipped")}}))
            << "no evidence was read";
    }
}

TEST(SetupFlowSkip, AnOfferIsDismissedOnceThenSkippedLikeAnyStage) {
    ProductConfig config;
    config.spinePolicy.offers["warp"] = {"warp-terminal", "offer_stage", "no_terminal"};
    test::TelemetryRecorder telemetry;
    FlowHarness flow(config);
    flow->workflow.set(
        workflowOf({{"clt"}, {"warp", offer}, {"zed", offer}, {"skills", optional}}));
    flow->step.set(Step::stage("warp"));

    flow->skipStage("warp");
    EXPECT_EQ(flow->step.get(), Step::stage("zed"));
    EXPECT_TRUE(flow->actedOfferDomains.contains("warp"));
    flow->step.set(Step::stage("warp"));
    flow->skipStage("warp");
    flow->skipStage("zed"); // not an offer of the edition

    const auto events = telemetry.events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"offer_action", "remediation_skipped",
                                                       "remediation_skipped"}));
    EXPECT_EQ(events.at(0).data,
              (JSONProperties{{"offer_id", JSONValue::string("warp-terminal")},
                              {"offer_surface", JSONValue::string("offer_stage")},
                              {"action", JSONValue::string("dismissed")},
                              {"result", JSONValue::null()},
                              {"next_step", JSONValue::null()}}));
    EXPECT_EQ(events.at(1).data, skipped("warp", "user_skipped_stage"));
    EXPECT_EQ(events.at(2).data, skipped("zed", "user_skipped_stage"));
    EXPECT_EQ(flow->step.get(), Step::keepGoingGate());
}

TEST(SetupFlowSkip, SkippingHomebrewThatLacksOnlyItsSetUpLineIsRemembered) {
    HomebrewEvidence lacksSetUpLine;
    lacksSetUpLine.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    lacksSetUpLine.resolvesOnPath = true;
    lacksSetUpLine.versionExitCode = 0;
    lacksSetUpLine.prefixVariable = HomebrewEvidence::PrefixVariable::unset();
    HomebrewEvidence working = lacksSetUpLine;
    working.homebrewLeadsPath = true;

    struct Case {
        const char* name;
        std::optional<HomebrewEvidence> evidence; // none: no probes
        bool remembered;
    } cases[] = {
        {"only the set-up line is missing", lacksSetUpLine, true},
        {"Homebrew works as it is", working, false},
        {"no probes to tell", std::nullopt, false},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        PrimaryRun flow;
        if (c.evidence) {
            SetupProbeBundle bundle;
            bundle.homebrew = c.evidence;
            flow->probes.set(bundle);
        }
        flow->step.set(Step::stage("homebrew"));
        flow->skipStage("homebrew");
        EXPECT_EQ(flow->skippedFinishHomebrewSetup, c.remembered) << c.name;
        EXPECT_EQ(flow->step.get(), Step::stage("git")) << c.name;
        EXPECT_EQ(telemetry.only("remediation_skipped"), skipped("homebrew", "user_skipped_stage"))
            << c.name;
    }
}

TEST(SetupFlowKeepGoing, TheGateCountsEachShowingAndReportsTheFormsHomebrewState) {
    ProductConfig config;
    int formsAsked = 0;
    config.spinePolicy.keepGoingForm = [&](const std::optional<SystemProfile>& profile,
                                           const std::optional<SetupProbeBundle>&) {
        ++formsAsked;
        SpineRenderPolicy::KeepGoingForm form;
        form.homebrewState = profile && profile->homebrewPrefix ? "installed" : "missing";
        return std::optional(form);
    };
    test::TelemetryRecorder telemetry;
    FlowHarness flow(config);
    flow->step.set(Step::keepGoingGate());

    flow->keepGoingShown();
    EXPECT_EQ(flow->keepGoingDisplayInRun, 1);
    EXPECT_EQ(flow->shownKeepGoingForm->homebrewState, "missing");
    flow->profile.set(test::profileWithHomebrew());
    flow->keepGoingShown();
    EXPECT_EQ(flow->keepGoingDisplayInRun, 2);
    flow->finishHere();
    EXPECT_EQ(flow->step.get(), Step::outcome());
    EXPECT_EQ(formsAsked, 2);

    const auto events = telemetry.events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"keep_going_shown", "keep_going_shown",
                                                       "keep_going_action"}));
    EXPECT_EQ(events.at(0).data,
              (JSONProperties{{"display_in_run", JSONValue::integer(1)},
                              {"homebrew_state", JSONValue::string("missing")}}));
    EXPECT_EQ(events.at(1).data,
              (JSONProperties{{"display_in_run", JSONValue::integer(2)},
                              {"homebrew_state", JSONValue::string("installed")}}));
    EXPECT_EQ(events.at(2).data,
              (JSONProperties{{"action", JSONValue::string("finish_here")},
                              {"display_in_run", JSONValue::integer(2)},
                              {"homebrew_state", JSONValue::string("installed")}}));
}

TEST(SetupFlowKeepGoing, WithoutTheEditionsFormTheEventsCarryNoHomebrewState) {
    test::TelemetryRecorder telemetry;
    FlowHarness flow;
    flow->workflow.set(workflowOf({{"clt"}, {"skills", optional}}));
    EXPECT_EQ(flow->keepGoingForm(), std::nullopt);
    flow->keepGoingShown();
    flow->finishHere();
    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(0).data, (JSONProperties{{"display_in_run", JSONValue::integer(1)}}));
    EXPECT_EQ(events.at(1).data, (JSONProperties{{"action", JSONValue::string("finish_here")},
                                                 {"display_in_run", JSONValue::integer(1)}}));
}

TEST(SetupFlowKeepGoing, DisplayCountsAreKeptPerTelemetryRunForTheWholeProcess) {
    FlowHarness flow;
    {
        test::TelemetryRecorder telemetry;
        flow->keepGoingShown();
        flow->keepGoingShown();
        // A second model in the same process and run goes on counting.
        auto second = SetupFlowModel::create({}, {.dispatcher = flow.dispatcher,
                                                  .processWide = &flow.processWide,
                                                  .runScreen = &flow.runScreen});
        second->keepGoingShown();
        EXPECT_EQ(second->keepGoingDisplayInRun, 3);
    }
    test::TelemetryRecorder anotherRun; // a service of its own: a new run identifier
    flow->keepGoingShown();
    EXPECT_EQ(flow->keepGoingDisplayInRun, 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
