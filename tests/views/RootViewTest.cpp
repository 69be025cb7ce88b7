/*
 * Drives a complete root view over the fake harness: a test prepares consent, facts or held
 * probes, builds the view, lets settle() deliver the answers, and reads back the screen name, the
 * telemetry events and the run bookkeeping. The later tests go on from the welcome screen into the
 * setup workflow and back through the navigation path. The environment points into the harness, so
 * a view must be destroyed before the harness it was built from.
 */
#include "RootView.h"

#include "composition/CompositionRoot.h"
#include "views/ControlTestSupport.h"
#include "views/FocusWalkSupport.h"
#include "views/MacOSUpgradeRequiredView.h"
#include "views/RootTestSupport.h"
#include "views/ScreenTestSupport.h"
#include "views/SetupWorkflowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using namespace std::chrono_literals;

// Carries out pending deleteLater() calls at once, for every object, as the null receiver means.
// An ordinary processEvents() call can leave such deletions waiting, and a QPointer to the object
// would then still be set.
void destroyDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RootViewTest : public test::ControlTest {
protected:
    // The edition_ member is constructed before SetUp runs, so it reads the edition before
    // composeApplication() can change it.
    void SetUp() override { composeApplication(); }
    // The edition in force before the application was composed, put back after the test, so
    // that the tests run after it in the same program see the same edition as before.
    test::ScopedEdition edition_{ProductConfig::current()};

    // The root over the harness, shown, its probes answered unless the harness holds them.
    std::unique_ptr<RootView> shown(test::MacFacts facts = {}) {
        auto root = std::make_unique<RootView>(mac.environment(facts));
        root->resize(1000, 720);
        root->show();
        if (!mac.holdProbes)
            mac.settle();
        return root;
    }

    int eventsNamed(const std::string& name) {
        // Each comparison adds 0 or 1. An event that was never sent gives 0, so this also serves
        // to prove absence.
        int count = 0;
        for (const auto& event : mac.telemetry.events())
            count += event.name == name;
        return count;
    }

    test::RootHarness mac;
};

TEST_F(RootViewTest, ChoosesTheFirstScreenFromConsentArchitectureAndVersion) {
    // Versions 14 and 15 bracket the limit: 14 gets the upgrade screen, 15 the welcome screen. An
    // unknown architecture is let through like Apple silicon. The first row has facts that would
    // pass, so the missing consent alone explains its screen.
    const struct {
        bool consented;
        test::MacFacts facts;
        const char* screen;
    } cases[] = {
        {false, {Architecture::appleSilicon, 26}, "consent"},
        {true, {Architecture::intel, 15}, "apple-silicon-required"}, // before the version test
        {true, {Architecture::appleSilicon, 14}, "macos-upgrade-required"},
        {true, {Architecture::unknown, 15}, "welcome"},
        {true, {Architecture::appleSilicon, 15}, "welcome"},
    };
    for (const auto& c : cases) {
        // Each row gets its own harness, because consent seeded for one row would still be stored
        // for the next.
        test::RootHarness fresh;
        if (c.consented)
            fresh.consent();
        auto root = std::make_unique<RootView>(fresh.environment(c.facts));
        root->show();
        fresh.settle();
        EXPECT_EQ(root->currentScreenName(), c.screen);
        if (auto* upgrade = qobject_cast<MacOSUpgradeRequiredView*>(root->currentScreen())) {
            EXPECT_EQ(upgrade->macOSMajor(), c.facts.macOSMajor);
        }
    }
}

TEST_F(RootViewTest, ShowsThePaperWhileTheArchitectureIsProbedOffTheUserInterfaceThread) {
    mac.consent();
    mac.holdProbes = true;
    auto root = shown();
    EXPECT_EQ(root->currentScreenName(), "paper");
    EXPECT_EQ(mac.architectureProbes, 0); // waiting in the background, not run in the show
    EXPECT_EQ(eventsNamed("app_launched"), 0);

    // holdProbes is still set, so a probe started by another's answer is held as well. settle()
    // repeats until neither held work nor due dispatcher work is left, so one call is enough for
    // both probes.
    mac.settle();
    EXPECT_EQ(mac.architectureProbes, 1);
    EXPECT_EQ(mac.profileProbes, 1);
    EXPECT_EQ(root->currentScreenName(), "welcome");
    EXPECT_EQ(eventsNamed("app_launched"), 1);
}

TEST_F(RootViewTest, AProbeThatAnswersAfterTheViewIsGoneChangesNothing) {
    mac.consent();
    mac.holdProbes = true;
    auto root = shown();
    // The probe is still held when its view dies. It runs afterwards and is counted, but its
    // answer must find no view to act on: no launch event and no armed run.
    root.reset();
    mac.settle();
    EXPECT_EQ(mac.architectureProbes, 1);
    EXPECT_EQ(eventsNamed("app_launched"), 0);
    EXPECT_FALSE(mac.lifecycle.armedRunID());
}

TEST_F(RootViewTest, LaunchIsReportedOnceWithTheProfileThenReappearancesWithTheirGap) {
    mac.consent();
    SystemProfile profile;
    profile.macosVersion.majorVersion = 26;
    profile.homebrewPrefix = "/opt/homebrew";
    mac.machineProfile = profile;
    auto root = shown();
    // The launch properties come from the probed profile: its major version is passed on as a
    // number, while the Homebrew prefix appears as the boolean has_homebrew.
    const JSONProperties launched = mac.telemetry.only("app_launched");
    EXPECT_EQ(launched.at("macos_major"), JSONValue::integer(26));
    EXPECT_EQ(launched.at("has_homebrew"), JSONValue::boolean(true));
    EXPECT_EQ(mac.lifecycle.armedRunID(), "run-1");
    EXPECT_EQ(mac.lifecycleStore->string(RunLifecycle::runInProgressPidKey), "4242");

    root->hide();
    mac.clock->advance(7.6);
    root->show();
    mac.settle();
    const JSONProperties reopened = mac.telemetry.only("app_reopened");
    // The gap is cut to whole seconds, not rounded: 7.6 gives 7, not 8.
    EXPECT_EQ(reopened.at("gap_s"), JSONValue::integer(7));
    EXPECT_EQ(reopened.at("last_screen"), JSONValue::string("welcome"));
    EXPECT_EQ(eventsNamed("app_launched"), 1);
    EXPECT_EQ(mac.profileProbes, 1); // a profile held is not probed again
    EXPECT_EQ(mac.architectureProbes, 1);
}

TEST_F(RootViewTest, FixtureModeProbesTheArchitectureOnlyAndLaunchesBareWithoutAMarker) {
    mac.consent();
    // Must come before shown(), which asks flowServices for its services while building the
    // environment.
    mac.flowServices.fixtureMode = true;
    auto root = shown();
    EXPECT_EQ(root->currentScreenName(), "welcome");
    EXPECT_EQ(mac.architectureProbes, 1);
    EXPECT_EQ(mac.profileProbes, 0);
    // The event is still sent, but without properties, since no profile was probed.
    EXPECT_TRUE(mac.telemetry.only("app_launched").empty());
    EXPECT_FALSE(mac.lifecycle.armedRunID());
    EXPECT_EQ(mac.lifecycleStore->string(RunLifecycle::runInProgressKey), std::nullopt);
}

TEST_F(RootViewTest, ConsentingStartsTheLaunchTask) {
    auto root = shown();
    EXPECT_EQ(mac.architectureProbes, 0); // nothing is probed before consent
    root->findChild<QAbstractButton*>("consent-continue")->click();
    mac.settle();
    EXPECT_EQ(root->currentScreenName(), "welcome");
    EXPECT_EQ(eventsNamed("app_launched"), 1);
}

TEST_F(RootViewTest, TelemetryScreenNameFollowsTheKindThePathAndTheRun) {
    AppNavigation pushed;
    pushed.append(Screen::setupWorkflow);
    AppNavigation empty;
    // The rows fix the order of precedence. A blocked kind wins even over a path holding the
    // workflow, and a finished run gives "done" even with an empty path and a step ID set.
    // Otherwise the path decides, and a workflow is named after its step once one is known.
    const struct {
        RootKind kind;
        const AppNavigation* navigation;
        SetupRunState state;
        const char* name;
    } cases[] = {
        {RootKind::intel, &pushed, {}, "apple_silicon_required"},
        {RootKind::oldMacOS, &empty, {}, "macos_upgrade_required"},
        {RootKind::normal, &empty, {}, "welcome"},
        {RootKind::normal, nullptr, {}, "welcome"}, // the navigation is gone
        {RootKind::normal, &empty, {.stepID = "experience", .reachedDone = true}, "done"},
        {RootKind::normal, &pushed, {}, "setup_workflow"},
        {RootKind::normal, &pushed, {.stepID = "homebrew"}, "homebrew"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telemetryScreenName(c.kind, c.navigation, c.state), c.name) << c.name;
    // Both calls have a version that is too old, so the architecture alone makes the difference:
    // Intel is tested before the version.
    EXPECT_EQ(rootKind(Architecture::unknown, 14), RootKind::oldMacOS);
    EXPECT_EQ(rootKind(Architecture::intel, 14), RootKind::intel);
}

TEST_F(RootViewTest, TheRunBookkeepingNamesTheWorkflowsStep) {
    mac.consent();
    auto root = shown();
    // currentScreen is a callable that must have been filled in by now, and calling an empty
    // std::function would throw.
    ASSERT_TRUE(mac.lifecycle.currentScreen);
    EXPECT_EQ(mac.lifecycle.currentScreen(), "welcome");
    root->navigation().append(Screen::setupWorkflow);
    EXPECT_EQ(root->currentScreenName(), "question-experience");
    // The same screen has two names: "question-experience" in the view and plain "experience" in
    // the run bookkeeping.
    EXPECT_EQ(mac.lifecycle.currentScreen(), "experience");
    EXPECT_EQ(root->window()->windowTitle().toStdString(),
              ProductConfig::current().preDiagnosisQuestions.at(0).windowTitle);
}

TEST_F(RootViewTest, AnEmptyPathDestroysTheWorkflowAndBackAndForwardMakesAFreshOne) {
    mac.consent();
    auto root = shown();
    root->navigation().append(Screen::setupWorkflow);
    QPointer<SetupWorkflowView> first = root->workflowView();
    ASSERT_TRUE(first);
    // A weak pointer watches the model without keeping it alive. A shared one would make the
    // expired() check below fail by itself.
    const std::weak_ptr<SetupFlowModel> firstModel = first->modelHandle();
    // Leaves a choice and a pending install behind, so that a workflow which was reused, or
    // restored from the old one, would show them in the second view.
    first->selections().selectedCasks.insert("firefox");
    SetupFlowModel::PendingInstall install;
    install.id = "x";
    first->model().pendingInstall.set(install);

    root->navigation().setPath({});
    destroyDeferred();
    EXPECT_EQ(root->currentScreenName(), "welcome");
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstModel.expired());

    root->navigation().append(Screen::setupWorkflow);
    SetupWorkflowView* second = root->workflowView();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->selections().selectedCasks.empty());
    EXPECT_EQ(second->model().pendingInstall.get(), std::nullopt);
    EXPECT_EQ(second->sheet(), nullptr);
}

TEST_F(RootViewTest, BackFromTheWorkflowShowsTheWelcomeScreenExceptDuringAnInstall) {
    mac.consent();
    auto root = shown();
    // Both ways run on the same root, so the second pass also shows that the workflow can be
    // entered again after a return.
    for (const char* way : {"button", "shortcut"}) {
        SCOPED_TRACE(way);
        root->navigation().append(Screen::setupWorkflow);
        QPointer<SetupWorkflowView> workflow = root->workflowView();
        ASSERT_TRUE(workflow);
        auto* back = workflow->findChild<QAbstractButton*>("navigation-back");
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisible());
        const auto press = [&] {
            if (std::string(way) == "button")
                QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
            else
                QTest::keyClick(workflow->page(), Qt::Key_BracketLeft, Qt::ControlModifier);
        };

        SetupFlowModel::PendingInstall install;
        install.id = "x";
        workflow->model().pendingInstall.set(install);
        // Called directly while an install is pending, this must do nothing: the path keeps its
        // single entry. The install is then cleared, or the press below would be held back too.
        workflow->goBack();
        EXPECT_EQ(root->navigation().path().size(), 1u) << "an install holds the screen";
        workflow->model().pendingInstall.set(std::nullopt);

        press();
        destroyDeferred();
        EXPECT_TRUE(root->navigation().path().empty());
        EXPECT_EQ(root->currentScreenName(), "welcome");
        EXPECT_TRUE(workflow.isNull());
    }
}

// The first screens hold the focus themselves, so the first Tab lands on their first control
// (not on one the window gave the focus to unseen, nor on the scrolling page) and every stop
// shows its ring, in both looks.
TEST_F(RootViewTest, TheFirstTabOfConsentAndWelcomeGoesToTheFirstControlWithItsRing) {
    // The row without consent has to come first, because mac is shared by the rows and consent,
    // once seeded, stays in its store.
    const struct {
        bool consented;
        const char* first;
        std::size_t stops;
    } cases[] = {{false, "consent-privacy-link", 2}, {true, "welcome-diagnose-button", 2}};
    for (const auto& c : cases) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::string(c.first) + (scheme == ColorScheme::dark ? " dark" : " light"));
            Appearance::shared().setScheme(scheme);
            if (c.consented)
                mac.consent();
            auto root = shown();
            root->activateWindow();
            // Keyboard focus belongs to the active window, so the walk over the tab stops starts
            // only once this one is active.
            ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
            const auto stops = test::walkTabStops(*root);
            ASSERT_EQ(stops.size(), c.stops) << ::testing::PrintToString(test::stopNames(stops));
            EXPECT_EQ(stops.front().name(), c.first);
            EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
        }
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
