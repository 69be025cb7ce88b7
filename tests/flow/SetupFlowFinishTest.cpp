// Finished installs and the re-probes after them: failure help, the Xcode licence redirect and
// its retry on the dispatcher's clock, typed packages, and damaged Command Line Tools.

#include "fakes/FakeProcessRunner.h"
#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "model/SetupVerifier.h"
#include "model/SpineProvider.h"
#include "probing/SetupProber.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::StageSpec;
using test::workflowOf;
using Step = SetupFlowModel::Step;
using Outcome = SetupActionProgressView::Outcome;
using Detail = SetupActionProgressView::FailureDetail;
using Class = SetupDiagnosisClassification;
constexpr auto primary = DomainPlacement::primary;

// What the Mac shows at the next probe: the stage plan's stages, and the profile and bundle.
struct MacState {
    // Read afresh at each workflow build, so a test that replaces the stages before a finish
    // decides what the rebuilt workflow holds.
    std::vector<StageSpec> stages;
    // An empty profile stands for a probe that came back without one. The default is a filled
    // optional, so a test that says nothing gets a probe that succeeds.
    std::optional<SystemProfile> profile = SystemProfile{};
    SetupProbeBundle bundle;
    // Raised by the `reprobeProfileNow` hook in FinishRun, not by `StateProber::probe`. It counts
    // runs of that hook, including those that return no profile.
    int probes = 0;
};

// Builds the workflow from the shared `MacState` and ignores the profile, bundle and session it is
// handed. The stages therefore come back with the classification their spec gives them. When a
// test sees another one after a rebuild, such as a completed stage shown as ready, the model put
// it there and not this plan.
class PlanProvider final : public SpineProvider {
public:
    explicit PlanProvider(std::shared_ptr<MacState> mac) : mac_(std::move(mac)) {}
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return workflowOf(mac_->stages);
    }
    // An empty list keeps the plan out of the panels: what a test finds in `pendingInstall` is
    // either what it passed in or what the model made itself.
    std::vector<SetupRemediation> remediations(const std::string&, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        return {};
    }

private:
    std::shared_ptr<MacState> mac_;
};

// Hands the model a copy of whatever bundle `MacState` holds at that moment. It touches neither
// the shell nor the file system, so evidence changes only when a test changes it.
class StateProber final : public SetupProber {
public:
    explicit StateProber(std::shared_ptr<MacState> mac) : mac_(std::move(mac)) {}
    SetupProbeBundle probe(const ShellRunner&,
                           const std::shared_ptr<FileSystemOperating>&) const override {
        return mac_->bundle;
    }

private:
    std::shared_ptr<MacState> mac_;
};

// Both parts get the same `MacState`, so the plan and the evidence of one probe cannot drift
// apart, and an edit made through `run.mac` reaches both.
ProductConfig configOver(const std::shared_ptr<MacState>& mac) {
    ProductConfig config;
    config.spineProvider = std::make_shared<PlanProvider>(mac);
    config.prober = std::make_shared<StateProber>(mac);
    return config;
}

// Damaged tools still have a path, and only the flag sets them apart from healthy ones. Healthy
// gives path and false, damaged gives path and true, absent gives no path and false.
SystemProfile profileWithTools(CommandLineToolsHealth health) {
    SystemProfile profile;
    if (health != CommandLineToolsHealth::absent)
        profile.xcodeCommandLineToolsPath = "/Library/Developer/CommandLineTools";
    profile.commandLineToolsDamaged = health == CommandLineToolsHealth::damaged;
    return profile;
}

// A run over the stages given, on `stage(first)`, whose re-probes read `mac`.
struct FinishRun : FlowHarness {
    // Shared with the plan, the prober and the re-probe hook. Edit it after construction to change
    // what the next probe finds; the model's own profile, probes and workflow stay as they are
    // until then.
    std::shared_ptr<MacState> mac;
    AppServices services;

    // Delegates so that the `MacState` exists before the FlowHarness base is built, since the base
    // needs a config that already points at it. An empty `change` leaves that config as it is.
    explicit FinishRun(std::vector<StageSpec> stages, std::string onStage,
                       std::function<void(ProductConfig&)> change = {})
        : FinishRun(std::make_shared<MacState>(MacState{.stages = std::move(stages), .bundle = {}}),
                    std::move(onStage), std::move(change)) {}
    // The order matters here. The base is initialised before the members, so `configured` reads
    // `state` while it is still full, and only then is it moved into `mac`. The body must use
    // `mac`, because `state` is null by that time.
    FinishRun(std::shared_ptr<MacState> state, std::string onStage,
              std::function<void(ProductConfig&)> change)
        : FlowHarness(configured(state, change)), mac(std::move(state)) {
        services.fs = std::make_shared<test::InMemoryFileSystem>();
        services.store = std::make_shared<test::RecordingKeyValueStore>();
        services.processRunner = std::make_shared<test::FakeProcessRunner>();
        // The hook captures its own copy of the shared pointer, not `this`. It counts first and
        // then returns the current profile, so a test can change that profile between two probes.
        model->reprobeProfileNow = [mac = mac] {
            ++mac->probes;
            return mac->profile;
        };
        // Puts the model where a first probe would have left it, without running one, so `probes`
        // starts at 0. The step is set last, when the workflow that holds its stage is in place.
        model->profile.set(SystemProfile{});
        model->probes.set(SetupProbeBundle{});
        model->workflow.set(workflowOf(mac->stages));
        model->step.set(Step::stage(std::move(onStage)));
    }
    // Static because it runs while the base is being initialised, before `mac` and `services`
    // exist. `change` is applied after the defaults and can override them; it is tested first
    // because calling an empty `std::function` throws.
    static ProductConfig configured(const std::shared_ptr<MacState>& mac,
                                    const std::function<void(ProductConfig&)>& change) {
        auto config = configOver(mac);
        if (change)
            change(config);
        return config;
    }

    // Reports the end of an install and then settles, so the expectations that follow see the
    // state after any re-probe. Settling does not move the clock on: the delayed licence retry
    // still waits for `dispatcher->advance`. A test that has to act while the probe is under way
    // must call `installFinished` itself and settle later.
    void finish(Outcome outcome, std::optional<Detail> detail = std::nullopt,
                std::vector<SetupRemediation> remedies = {},
                std::optional<SetupFlowModel::PendingInstall> install = std::nullopt) {
        model->installFinished(outcome, detail, remedies, install, services, std::nullopt);
        settle();
    }
};

// Homebrew as a probe finds it.
enum class Brew { absent, lineMissing, ready };
// `lineMissing` is a Homebrew that works but isn't set up: brew is on disk, resolves on the path
// and exits with 0, yet it doesn't lead the path and its prefix variable is unset. `ready` differs
// in just those last two facts. `absent` is the default evidence with nothing filled in.
HomebrewEvidence homebrewEvidence(Brew brew) {
    HomebrewEvidence evidence;
    if (brew == Brew::absent)
        return evidence;
    evidence.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    evidence.resolvesOnPath = true;
    evidence.versionExitCode = 0;
    evidence.homebrewLeadsPath = brew == Brew::ready;
    evidence.prefixVariable = brew == Brew::ready
                                  ? HomebrewEvidence::PrefixVariable::set("/opt/homebrew")
                                  : HomebrewEvidence::PrefixVariable::unset();
    return evidence;
}

// The rest of the bundle keeps its defaults, so two bundles made here differ in their Homebrew
// evidence alone and can be compared whole.
SetupProbeBundle bundleWith(HomebrewEvidence evidence) {
    SetupProbeBundle bundle;
    bundle.homebrew = std::move(evidence);
    return bundle;
}

// Lets a test tell whether verification got as far as a verifier. The test keeps its own shared
// pointer beside the one in the config, and reads `calls` from it once the run has settled.
class CountingVerifier final : public SetupVerifier {
public:
    SetupVerificationResult verify(const std::optional<SystemProfile>&, const ShellRunner&,
                                   const std::shared_ptr<FileSystemOperating>&) const override {
        ++calls;
        return SetupVerificationResult("ok", false);
    }
    // Mutable because `verify` is const in the interface and still has to count.
    mutable int calls = 0;
};

// The licence tests pass this panel in with the failure and later compare it whole with the one
// that reopens, so a retry that lost the title or the remedy would show.
SetupFlowModel::PendingInstall panel(std::string id, SetupRemediation remedy) {
    return {.id = std::move(id),
            .title = remedy.displayLabel(),
            .remediations = {remedy},
            .continuesPastFailure = false,
            .notices = {}};
}

// Starts from a default `Detail`, so each test names just the facts it is about and the rest stay
// unset.
Detail detailWith(const std::function<void(Detail&)>& set) {
    Detail detail;
    set(detail);
    return detail;
}

TEST(SetupFlowFinishedInstall, TheLicenceRedirectsAndTheInterruptedInstallRunsAgain) {
    test::TelemetryRecorder telemetry;
    // The licence stage starts as ready. The redirect therefore has to do more than move the step:
    // it must also turn that stage back to fixable, or the user would land on a stage with nothing
    // to do.
    FinishRun run({{"xcode-license", primary, Class::ready}, {"git"}, {"homebrew"}}, "git");
    const auto git = panel("git", SetupRemediation::installCommandLineTools());

    run.finish(Outcome::failure, detailWith([](Detail& d) {
                   d.errorText = "You have not agreed to the Xcode license";
                   d.requiresXcodeLicense = true;
               }),
               git.remediations, git);
    // The whole panel is kept beside the stage it came from, because the retry has to reopen
    // exactly that install after the licence is accepted.
    EXPECT_EQ(run->licenseRetry, (SetupFlowModel::LicenseRetry{"git", git}));
    EXPECT_EQ(run->step.get(), Step::stage("xcode-license"));
    EXPECT_TRUE(run->xcodeLicenseRequiredByInstall.get());
    // A licence failure counts as an interruption and not as a failure of git, so no error is
    // stored for the stage the user will return to.
    EXPECT_TRUE(run->failedStageErrors->empty());
    EXPECT_EQ(run->workflow.get()->steps.at(0).stage->diagnosis().classification, Class::fixable)
        << "the licence is offered again";
    EXPECT_EQ(run.mac->probes, 0) << "the redirect rebuilds without a probe";

    // No panel is passed this time. The one that opens at the end can therefore only come from the
    // `licenseRetry` stored by the first failure.
    run.finish(Outcome::success, std::nullopt, {SetupRemediation::acceptXcodeLicense()});
    EXPECT_EQ(run.mac->probes, 1);
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    EXPECT_FALSE(run->xcodeLicenseRequiredByInstall.get());
    EXPECT_FALSE(run->xcodeLicenseRefusedAfterAccept.get());
    EXPECT_FALSE(run->xcodeLicenseSkipped.get());
    // The retry is used up as soon as the user is back on git, before its panel opens. From here
    // the pending install hangs on the dispatcher's clock alone.
    EXPECT_FALSE(run->licenseRetry);
    EXPECT_FALSE(run->pendingInstall.get());
    // The two steps bracket the wait: at 0.399 s the panel is still closed, and the next 0.001 s
    // brings the total to 0.4 s and opens it.
    run.dispatcher->advance(0.399);
    EXPECT_FALSE(run->pendingInstall.get());
    run.dispatcher->advance(0.001);
    EXPECT_EQ(run->pendingInstall.get(), git);

    const auto action = telemetry.only("xcode_license_action");
    EXPECT_EQ(action.at("action"), JSONValue::string("accepted"));
}

TEST(SetupFlowFinishedInstall, ALicenceRetryDoesNotPullBackAUserWhoLeft) {
    const auto git = panel("git", SetupRemediation::installCommandLineTools());
    struct Case {
        const char* name;
        // Chooses the moment of leaving: true while the probe after the licence is still running,
        // false once the user is back on git and the wait for the panel has begun.
        bool leaveDuringProbe;
        Step expected;
    } cases[] = {
        {"left the retried stage before the wait ended", false, Step::stage("homebrew")},
        {"left the licence stage while the Mac was probed", true, Step::stage("homebrew")},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        FinishRun run({{"xcode-license", primary, Class::ready}, {"git"}, {"homebrew"}}, "git");
        run.finish(Outcome::failure, detailWith([](Detail& d) { d.requiresXcodeLicense = true; }),
                   git.remediations, git);
        if (c.leaveDuringProbe) {
            // Calls the model directly because `finish` would settle at once. The step has to
            // change after the install is reported and before the probe's result is taken in.
            run->installFinished(Outcome::success, std::nullopt,
                                 {SetupRemediation::acceptXcodeLicense()}, std::nullopt,
                                 run.services, std::nullopt);
            run->step.set(Step::stage("homebrew"));
            run.settle();
        } else {
            run.finish(Outcome::success, std::nullopt, {SetupRemediation::acceptXcodeLicense()});
            // Without this check the case could pass for the wrong reason: a retry that never got
            // back to git would open no panel either.
            ASSERT_EQ(run->step.get(), Step::stage("git")) << c.name;
            run->step.set(Step::stage("homebrew"));
        }
        // Well past the 0.4 s wait, so a retry that was still alive would have opened its panel by
        // now.
        run.dispatcher->advance(1.0);
        EXPECT_EQ(run->step.get(), c.expected) << c.name;
        EXPECT_FALSE(run->pendingInstall.get()) << c.name;
    }
}

TEST(SetupFlowFinishedInstall, ALicenceFailureWithoutALicenceStageStaysOnTheStage) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"git"}, {"homebrew"}}, "git");
    // The failure asks for the licence, but the workflow has no `xcode-license` stage to go to.
    // The model must then store neither a retry nor the flag, as nothing later in the run would
    // use them up.
    run.finish(Outcome::failure, detailWith([](Detail& d) { d.requiresXcodeLicense = true; }));
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    EXPECT_FALSE(run->licenseRetry);
    EXPECT_FALSE(run->xcodeLicenseRequiredByInstall.get());
}

TEST(SetupFlowFinishedInstall, FailureHelpIsKeptForTheRampStagesOnly) {
    test::TelemetryRecorder telemetry;
    const std::vector<SetupRemediation> remedies{SetupRemediation::reinstallCommandLineTools()};
    FinishRun homebrew({{"clt"}, {"homebrew"}, {"git"}}, "homebrew");
    // A link left over from an earlier failure. The next failure brings no link of its own and
    // must remove this one, or old help would stand beside a new error.
    homebrew->failedStageLinks.set({{"homebrew", "https://help.example/old"}});
    homebrew.finish(Outcome::failure, Detail{}, remedies);
    // A failure without any text still makes an entry, with an empty string. The key alone marks
    // the stage as failed, so look for the key and not for a non-empty text.
    EXPECT_EQ(homebrew->failedStageErrors.get(),
              (std::map<std::string, std::string>{{"homebrew", ""}}));
    EXPECT_TRUE(homebrew->failedStageLinks->empty());
    EXPECT_TRUE(homebrew->failedStageRequiresMacOSUpdate->empty());
    EXPECT_EQ(homebrew->failedStageRemediations->at("homebrew"), remedies);
    EXPECT_EQ(homebrew->step.get(), Step::stage("homebrew"));
    // A plain failure stays where it is and does not probe the Mac again.
    EXPECT_EQ(homebrew.mac->probes, 0);

    homebrew.finish(Outcome::failure, detailWith([](Detail& d) {
                        d.errorText = "tail";
                        d.requiresMacOSUpdate = true;
                        d.screenText = "Homebrew needs a newer macOS";
                        d.helpLink = "https://help.example/macos";
                    }),
                    remedies);
    // The text written for the screen wins over the raw error: both are set here, and "tail" does
    // not appear.
    EXPECT_EQ(homebrew->failedStageErrors->at("homebrew"), "Homebrew needs a newer macOS");
    EXPECT_TRUE(homebrew->failedStageRequiresMacOSUpdate->contains("homebrew"));
    EXPECT_EQ(homebrew->failedStageLinks->at("homebrew"), "https://help.example/macos");

    // One success clears all four kinds of help for the stage. A new kind of stored help would
    // need the same clearing, or it would outlive the failure it explains.
    homebrew.finish(Outcome::success, std::nullopt, remedies);
    EXPECT_TRUE(homebrew->failedStageErrors->empty());
    EXPECT_TRUE(homebrew->failedStageRequiresMacOSUpdate->empty());
    EXPECT_TRUE(homebrew->failedStageLinks->empty());
    EXPECT_TRUE(homebrew->failedStageRemediations->empty());
    EXPECT_EQ(homebrew->step.get(), Step::stage("git"));

    FinishRun git({{"clt"}, {"homebrew"}, {"git"}}, "git");
    // The same sort of failure on the git stage leaves no stored help, although it brings both an
    // error text and remedies.
    git.finish(Outcome::failure, detailWith([](Detail& d) { d.errorText = "fatal"; }), remedies);
    EXPECT_TRUE(git->failedStageErrors->empty());
    EXPECT_TRUE(git->failedStageRemediations->empty());
    EXPECT_EQ(git->step.get(), Step::stage("git"));
}

TEST(SetupFlowFinishedInstall, APartialFailureOfAnAdvancingStageMovesOnAfterAProbe) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"clt"}, {"homebrew"}, {"git"}}, "homebrew", [](ProductConfig& c) {
        // Named here, a stage may be left after a failure. Without the policy the same outcome
        // would keep the user on homebrew and run no probe.
        c.spinePolicy.advanceOnPartialFailureDomains = {"homebrew"};
    });
    run.finish(Outcome::failure, detailWith([](Detail& d) { d.errorText = "some casks failed"; }));
    // Moving on does not wipe the failure: the error stays stored under homebrew, and the stage
    // isn't counted as completed, though the step is already git.
    EXPECT_EQ(run->failedStageErrors->at("homebrew"), "some casks failed");
    EXPECT_EQ(run.mac->probes, 1);
    EXPECT_EQ(run->step.get(), Step::stage("git"));
    EXPECT_FALSE(run->completedThisRun.contains("homebrew"));
}

TEST(SetupFlowFinishedInstall, HowEachOutcomeLeavesTheStage) {
    struct Case {
        const char* name;
        Outcome outcome;
        Step step;
        // Moving on and completing are separate. A deferred install leaves the stage like a
        // success does, and probes once too, but the stage is not recorded as completed. A
        // cancelled one changes nothing and skips the probe.
        bool completed;
        int probes;
    } cases[] = {
        {"success", Outcome::success, Step::stage("git"), true, 1},
        {"canceled", Outcome::canceled, Step::stage("homebrew"), false, 0},
        {"deferred", Outcome::deferred, Step::stage("git"), false, 1},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        FinishRun run({{"clt"}, {"homebrew"}, {"git"}}, "homebrew");
        run.finish(c.outcome);
        EXPECT_EQ(run->step.get(), c.step) << c.name;
        EXPECT_EQ(run->completedThisRun.contains("homebrew"), c.completed) << c.name;
        EXPECT_EQ(run.mac->probes, c.probes) << c.name;
    }
}

TEST(SetupFlowFinishedInstall, ASuccessRebuildsTheWorkflowAndMovesPastTheStage) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"clt"}, {"git"}, {"homebrew"}}, "git");
    // Set on the Mac and not on the model, so the model can learn of it only by taking in the
    // profile of the new probe.
    run.mac->profile->homebrewApp = true; // the new probe's profile
    run.finish(Outcome::success);
    EXPECT_TRUE(run->profile.get()->homebrewApp) << "the new profile is taken";
    // The plan still returns git as its spec describes it. That the search from clt passes over
    // git and gives homebrew shows that the model marked the completed stage ready during the
    // rebuild.
    EXPECT_EQ(run->workflow.get()->nextUnreadyDomainID(primary, "clt"), "homebrew")
        << "the completed stage shows as ready";
    EXPECT_EQ(run->step.get(), Step::stage("homebrew"));
}

TEST(SetupFlowFinishedInstall, AProbeWithoutAProfileStillMovesOn) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"clt"}, {"git"}, {"homebrew"}}, "git");
    // A copy, taken before the finish, to compare the stages with afterwards.
    const auto before = run->workflow.get();
    run.mac->profile.reset();
    // A bait: if the workflow were rebuilt despite the missing profile, its one stage would be
    // `shell-config`. The old stages must survive, and the step moves on within them to homebrew.
    run.mac->stages = {{"shell-config"}};
    run.finish(Outcome::success);
    EXPECT_EQ(run->step.get(), Step::stage("homebrew"));
    EXPECT_EQ(run->workflow.get()->primaryStages(), before->primaryStages());
}

TEST(SetupFlowFinishedInstall, RefusalsAreRecordedForFailedPanelsEvenOffStage) {
    struct Case {
        const char* name;
        Outcome outcome;
        Step step;
        bool recorded;
    } cases[] = {
        {"failed on the stage", Outcome::failure, Step::stage("homebrew"), true},
        {"failed after the user left", Outcome::failure, Step::keepGoingGate(), true},
        {"cancelled", Outcome::canceled, Step::stage("homebrew"), false},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        FinishRun run({{"homebrew"}}, "homebrew");
        // Set before the install is reported, so in the second case the failure arrives when the
        // user is no longer on the stage it belongs to.
        run->step.set(c.step);
        // The cancelled case carries the same refusal as the failed ones, so it is the outcome
        // that decides whether it is recorded, not the presence of the fact.
        run.finish(c.outcome, detailWith([](Detail& d) {
                       d.administratorRefusal = AdministratorRefusal::homebrewInstallRefused;
                   }));
        EXPECT_EQ(
            run->administratorRefusals->contains(AdministratorRefusal::homebrewInstallRefused),
            c.recorded)
            << c.name;
        // Recording a refusal must not move the user, least of all back to a stage already left.
        EXPECT_EQ(run->step.get(), c.step) << c.name;
    }
}

TEST(SetupFlowFinishedInstall, TypedPackagesLeaveOneLineEachAndKeepTheStage) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"user-package"}, {"git"}}, "user-package");
    // A typed package is recognised by its remedy, and the result line takes its name from there:
    // no panel is passed with either finish.
    const auto typed = [](std::string name) {
        return std::vector{SetupRemediation::installUserFormula(std::move(name),
                                                                UserPackageInput::InputForm::bare)};
    };
    // The failure comes first, so the list also shows that results are kept in the order they
    // arrived and that a later success doesn't replace an earlier failure.
    run.finish(Outcome::failure, detailWith([](Detail& d) { d.errorText = "No formula"; }),
               typed("wget2"));
    run.finish(Outcome::success, std::nullopt, typed("wget"));
    const auto& lines = run->userPackageResults.get();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "wget2");
    EXPECT_FALSE(lines[0].succeeded);
    EXPECT_EQ(lines[1].name, "wget");
    EXPECT_TRUE(lines[1].succeeded);
    EXPECT_NE(lines[0].id, lines[1].id);
    EXPECT_EQ(run->step.get(), Step::stage("user-package"));
    // Unlike the other stages, this one is not completed by a success. The user stays and can type
    // another package.
    EXPECT_FALSE(run->completedThisRun.contains("user-package"));
    EXPECT_EQ(run.mac->probes, 1) << "a success re-probes; a failure does not";
}

TEST(SetupFlowDamagedTools, CheckAgainByWhatTheNewProbeFinds) {
    struct Case {
        const char* name;
        CommandLineToolsHealth health;
        std::string action;
        Step step;
        bool stillPresent;
    } cases[] = {
        {"removed", CommandLineToolsHealth::absent, "removed", Step::stage("clt"), false},
        {"still damaged", CommandLineToolsHealth::damaged, "still_present", Step::stage("clt"),
         true},
        {"repaired", CommandLineToolsHealth::healthy, "repaired", Step::stage("homebrew"), false},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        FinishRun run({{"clt"}, {"homebrew"}}, "clt");
        // Set beforehand so that each case shows what the probe does to it: still damaged keeps
        // it, while removed and repaired both clear it.
        run->damagedToolsSurvivedReinstall.set(true);
        run.mac->profile = profileWithTools(c.health);
        // Only starts the check. The answer is taken in during `settle`, by which time the Mac's
        // profile is the one set above.
        run->recheckDamagedCommandLineTools(run.services, std::nullopt);
        run.settle();
        EXPECT_EQ(run->step.get(), c.step) << c.name;
        EXPECT_EQ(run->damagedToolsStillPresent.get(), c.stillPresent) << c.name;
        EXPECT_EQ(run->damagedToolsSurvivedReinstall.get(),
                  c.health == CommandLineToolsHealth::damaged)
            << c.name;
        EXPECT_EQ(telemetry.only("clt_damaged_action").at("action"), JSONValue::string(c.action))
            << c.name;
        // Removed tools leave the user on clt with the install panel already open. The other two
        // results open no panel: one stays with the damage still shown, the other moves on.
        if (c.health == CommandLineToolsHealth::absent) {
            // Stops the test here if there is no panel, since the lines below read through the
            // optional.
            ASSERT_TRUE(run->pendingInstall.get()) << c.name;
            EXPECT_EQ(run->pendingInstall.get()->id, "clt");
            EXPECT_EQ(run->pendingInstall.get()->title, "Install Command Line Tools");
            EXPECT_EQ(run->pendingInstall.get()->remediations,
                      std::vector{SetupRemediation::reinstallCommandLineTools()});
        } else {
            EXPECT_FALSE(run->pendingInstall.get()) << c.name;
        }
    }
}

TEST(SetupFlowDamagedTools, SkippingClearsBothFlagsAndReportsBeforeTheSkip) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"clt"}, {"homebrew"}}, "clt");
    run->damagedToolsStillPresent.set(true);
    run->damagedToolsSurvivedReinstall.set(true);
    std::vector<std::pair<bool, bool>> flagsWhenStepChanged;
    // Looks at the flags at the moment the step changes. A check after the run could not tell
    // whether they were cleared before the move or only afterwards, when a screen following the
    // step might already have read them.
    auto watch = run->observers.subscribe([&](FlowProperty property) {
        if (property == FlowProperty::step)
            flagsWhenStepChanged.emplace_back(run->damagedToolsStillPresent.get(),
                                              run->damagedToolsSurvivedReinstall.get());
    });
    run->skipDamagedCommandLineTools();
    run.settle();
    EXPECT_EQ(run->step.get(), Step::stage("homebrew"));
    // A single entry also shows that the step changed just once.
    EXPECT_EQ(flagsWhenStepChanged, (std::vector<std::pair<bool, bool>>{{false, false}}));
    const auto events = telemetry.events();
    ASSERT_FALSE(events.empty());
    // The report has to be the first event, ahead of whatever leaving the stage sends.
    EXPECT_EQ(events.front().name, "clt_damaged_action");
    EXPECT_EQ(events.front().data.at("action"), JSONValue::string("skipped"));
}

TEST(SetupFlowDamagedTools, ACheckAfterTheUserLeftDoesNothing) {
    test::TelemetryRecorder telemetry;
    FinishRun run({{"clt"}, {"homebrew"}}, "clt");
    // Healthy tools would also have led to homebrew, so the step alone proves little here. The
    // empty event list is what shows that the late result was dropped: a check that was taken in
    // would have reported "repaired".
    run.mac->profile = profileWithTools(CommandLineToolsHealth::healthy);
    run->recheckDamagedCommandLineTools(run.services, std::nullopt);
    // Falls between the start of the check and its result, which `settle` brings in.
    run->step.set(Step::stage("homebrew"));
    run.settle();
    EXPECT_EQ(run->step.get(), Step::stage("homebrew"));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST(SetupFlowDamagedTools, AReinstallThatLeftThemDamagedFlagsAndGuardsTheStage) {
    for (const bool advances : {false, true}) {
        test::TelemetryRecorder telemetry;
        FinishRun run({{"clt"}, {"homebrew"}}, "clt", [&](ProductConfig& c) {
            if (advances)
                c.spinePolicy.advanceOnPartialFailureDomains = {"clt"};
        });
        run.mac->profile = profileWithTools(CommandLineToolsHealth::damaged);
        run.dispatcher->advance(2.0); // the stage's own guard has run out
        // The guard must be down first, or finding it up at the end would not show that the failed
        // reinstall raised it again.
        ASSERT_FALSE(run->clicksGuarded.get());
        run.finish(Outcome::failure, detailWith([](Detail& d) {
                       d.toolsStillDamagedAfterReinstall = true;
                       d.toolsCause =
                           CommandLineToolsFailure{CommandLineToolsFailure::CatalogEmpty{}};
                   }));
        EXPECT_TRUE(run->damagedToolsSurvivedReinstall.get());
        EXPECT_EQ(run->failedToolsCause.get(),
                  CommandLineToolsFailure{CommandLineToolsFailure::CatalogEmpty{}});
        // The damage report costs one probe of its own. A stage that stays stops there, and one
        // that may advance probes a second time before it moves to homebrew.
        EXPECT_EQ(run.mac->probes, advances ? 2 : 1);
        EXPECT_EQ(run->step.get(), advances ? Step::stage("homebrew") : Step::stage("clt"));
        if (!advances) {
            // The user stays on a stage whose content has just changed under the pointer, so
            // clicks are held off again.
            EXPECT_TRUE(run->clicksGuarded.get());
        }
    }
}

TEST(SetupFlowHomebrewRevisit, OnlyTheSetUpLineMissingSendsTheUserBackOnce) {
    test::TelemetryRecorder telemetry;
    auto verifier = std::make_shared<CountingVerifier>();
    FinishRun run({{"clt", primary, Class::ready}, {"homebrew"}}, "homebrew",
                  [&](ProductConfig& c) { c.verifier = verifier; });
    // The probe the model already holds and the one it will run next both show the line missing.
    // Both are needed for the way back to homebrew.
    run->probes.set(bundleWith(homebrewEvidence(Brew::lineMissing)));
    run.mac->bundle.homebrew = homebrewEvidence(Brew::lineMissing);
    run->step.set(Step::verifying());

    run->startVerification(run.services);
    run.settle();
    EXPECT_EQ(run->step.get(), Step::stage("homebrew"));
    EXPECT_TRUE(run->revisitedHomebrewSetup);
    EXPECT_TRUE(run->homebrewRevisitReturnsToVerify);
    EXPECT_EQ(run.mac->probes, 1);
    // The user is sent back before the verifier is asked, so there is no result yet and no
    // verification event to send.
    EXPECT_EQ(verifier->calls, 0);
    EXPECT_TRUE(telemetry.events().empty()) << "no verification event before a verifier ran";

    // With `homebrewRevisitReturnsToVerify` set, leaving homebrew leads straight back to
    // verifying.
    run.finish(Outcome::deferred);
    EXPECT_EQ(run->step.get(), Step::verifying());
    // The Mac still shows the line missing, but the visit has been used up. This time the verifier
    // runs and the flow ends, where it would otherwise circle between the two steps.
    run->startVerification(run.services);
    run.settle();
    EXPECT_EQ(verifier->calls, 1);
    EXPECT_EQ(run->step.get(), Step::outcome());
}

TEST(SetupFlowHomebrewRevisit, NoRevisitUnlessBothProbesShowTheSetUpLineMissing) {
    struct Case {
        const char* name;
        Brew before;
        Brew after;
        // The earlier evidence decides whether to look again. Ready Homebrew needs no new probe,
        // so it is 0 even though a new one would have shown the line missing; the other two cases
        // probe once and then go on to the verifier.
        int probes;
    } cases[] = {
        {"absent before and after", Brew::absent, Brew::absent, 1},
        {"only the line missing before, absent after", Brew::lineMissing, Brew::absent, 1},
        {"ready before", Brew::ready, Brew::lineMissing, 0},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder telemetry;
        auto verifier = std::make_shared<CountingVerifier>();
        FinishRun run({{"homebrew"}}, "homebrew",
                      [&](ProductConfig& cfg) { cfg.verifier = verifier; });
        // Kept for the comparison at the end: a probe that doesn't lead to a revisit must leave
        // the model's own bundle untouched.
        const auto earlier = bundleWith(homebrewEvidence(c.before));
        run->probes.set(earlier);
        run.mac->bundle.homebrew = homebrewEvidence(c.after);
        run->step.set(Step::verifying());
        run->startVerification(run.services);
        run.settle();
        EXPECT_EQ(verifier->calls, 1) << c.name;
        EXPECT_EQ(run.mac->probes, c.probes) << c.name;
        EXPECT_TRUE(run->probes.get() == earlier) << c.name << ": the new probe is dropped";
        EXPECT_FALSE(run->revisitedHomebrewSetup) << c.name;
    }
}

TEST(SetupFlowHomebrewRevisit, ASkippedOrCompletedHomebrewStageIsNotRevisited) {
    for (const bool skipped : {true, false}) {
        test::TelemetryRecorder telemetry;
        auto verifier = std::make_shared<CountingVerifier>();
        FinishRun run({{"homebrew"}}, "homebrew",
                      [&](ProductConfig& cfg) { cfg.verifier = verifier; });
        run->probes.set(bundleWith(homebrewEvidence(Brew::lineMissing)));
        run.mac->bundle.homebrew = homebrewEvidence(Brew::lineMissing);
        // Either mark is enough by itself. Both probes would call for a revisit here, yet the
        // model asks for no new probe and goes straight to the verifier.
        if (skipped)
            run->skippedFinishHomebrewSetup = true;
        else
            run->completedThisRun.insert("homebrew");
        run->step.set(Step::verifying());
        run->startVerification(run.services);
        run.settle();
        EXPECT_EQ(run.mac->probes, 0);
        EXPECT_EQ(verifier->calls, 1);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
