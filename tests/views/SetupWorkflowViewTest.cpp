/*
 * Drives the setup workflow screen over fakes and checks what it shows, stores and reports. The
 * fixture wires a view to a manual dispatcher and a virtual clock, so a test decides when queued
 * work runs and when the one-second click guard ends. Tests write steps, pending installs, probes
 * or workflows into the view's model, or press its buttons, and then read page names, child
 * widgets, the store and the recorded events. Writing a model value rebuilds the page at once, so
 * checks can follow directly. A test that needs its own edition installs it before it builds the
 * view.
 */
#include "views/SetupWorkflowView.h"

#include "fakes/FlowServices.h"
#include "fakes/ManualDispatcher.h"
#include "fakes/RecordingURLOpener.h"
#include "fakes/TelemetryRecorder.h"
#include "model/BasicSetupStage.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/DomainTitle.h"
#include "probing/ReadinessScreenCopy.h"
#include "progress/StepRunLoop.h"
#include "views/BusyIndicator.h"
#include "views/ControlTestSupport.h"
#include "views/CrayonButton.h"
#include "views/ExperienceQuestionView.h"
#include "views/FocusWalkSupport.h"
#include "views/ProgressHostSheet.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenTestSupport.h"
#include "views/SetupActionProgressView.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"

#include <QApplication>

#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;

// Derives each text from the key so that assertions can spell it out: key "experience" with value
// "a" gives the event "experience_answered", the title "experience title", a bucket labeled "a
// label" and the skip value "experience-skipped". Changing a suffix here breaks the tests that
// expect these strings. The article path keeps its default, which the article link test relies on
// for its case without an article.
ExperienceQuestionCopy question(std::string key, std::vector<std::string> values) {
    ExperienceQuestionCopy copy;
    copy.key = key;
    copy.eventName = key + "_answered";
    copy.windowTitle = key + " title";
    copy.headline = key + " headline";
    copy.body = key + " body";
    // Label first, value second. Both are strings, so swapping them would still compile, but
    // button names and stored answers are built from the value.
    for (const auto& value : values)
        copy.buckets.push_back({value + " label", value});
    copy.skipLabel = "Skip";
    copy.skipValue = key + "-skipped";
    return copy;
}

// The id matters beyond naming: canceling an install with id "zsh" is expected to report a login
// shell action, while "homebrew" is not.
SetupFlowModel::PendingInstall install(std::string id, std::string title,
                                       std::vector<SetupRemediation> remedies = {}) {
    SetupFlowModel::PendingInstall pending;
    pending.id = std::move(id);
    pending.title = std::move(title);
    pending.remediations = std::move(remedies);
    return pending;
}

// Starts from the apps edition and replaces just its questions, so the remaining copy and policies
// are the real ones. An empty list gives a run without questions, which suits tests that set the
// step themselves.
ProductConfig editionAsking(std::vector<ExperienceQuestionCopy> questions) {
    ProductConfig config = ProductConfig::apps();
    config.preDiagnosisQuestions = std::move(questions);
    return config;
}

// A workflow screen over fakes: the user-interface thread is a manual dispatcher on a virtual
// clock, background work runs at once, and the machine profiler counts its runs (each start
// of the run after the last question probes the Mac once).
class SetupWorkflowViewTest : public test::ControlTest {
protected:
    // Builds the view without showing it. The run starts on the first show, so a test can use this
    // directly to look at the state before the start or to set steps by hand with no run under
    // way.
    std::unique_ptr<SetupWorkflowView> make() {
        SetupFlowModel::Collaborators collaborators;
        collaborators.dispatcher = dispatcher;
        collaborators.clock = clock;
        // The view gets plain pointers to fixture members here, and the lambdas below capture the
        // fixture itself. Tests therefore keep the view in a local variable, which is gone before
        // the fixture is.
        collaborators.processWide = &processWide;
        collaborators.runScreen = &runScreen;
        // Running the work inline means the profiler count is already up to date when the call
        // that started the work returns.
        collaborators.runInBackground = [](std::function<void()> work) { work(); };
        collaborators.profileMachine = [this](const AppServices&) -> std::optional<SystemProfile> {
            ++profilerRuns;
            return std::nullopt; // the run stays on its last screen
        };
        WorkflowEnvironment environment{services.services(),
                                        LinkServices{opener, services.store, "x"}, std::nullopt,
                                        collaborators};
        // Remedies on the progress panel run until the test ends them: their streams stay open.
        environment.adjustStepRun = [this](StepRunEnvironment& run) {
            // The feeding end is kept in the fixture and nothing finishes it, so a remedy stays in
            // progress until the test cancels it.
            run.startRemedy = [this](const SetupRemediation&, const std::string&) {
                auto [stream, feed] = SetupRemediationRunner::Stream::make();
                openStreams.push_back(feed);
                // The name is a structured binding, which a plain return would copy instead of
                // move, so the move has to be written out.
                return std::move(stream);
            };
            // These three replace the remaining outside checks of a step run: no stop is pending,
            // no password dialog is open, and there is no prompt marker to delete.
            run.stopsPending = [] { return false; };
            run.passwordDialogOpen = [] { return false; };
            run.deletePromptMarker = [] {};
        };
        auto view = std::make_unique<SetupWorkflowView>(navigation, std::move(environment));
        // A fixed size before the first show keeps the geometry and width checks independent of
        // the default window size.
        view->resize(1000, 720);
        return view;
    }

    // Processing events after the show lets the pending show and layout work finish. On return the
    // run has started, and an edition with questions stands at its first one with the click guard
    // up.
    std::unique_ptr<SetupWorkflowView> shown() {
        auto view = make();
        view->show();
        QApplication::processEvents();
        return view;
    }

    std::vector<SetupRemediationRunner::Continuation> openStreams;

    // Searches all descendants of the view, so it finds buttons on the progress sheet as well as
    // on the page. A miss is recorded with the name looked for.
    CrayonButton* button(SetupWorkflowView& view, const char* name) {
        auto* found = view.findChild<CrayonButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Counts from the start of the test, across all views the test has built. A test that loops
    // over cases has to compare against a count taken earlier.
    int eventsNamed(const std::string& name) {
        int count = 0;
        for (const auto& event : telemetry.events())
            count += event.name == name;
        return count;
    }

    test::TelemetryRecorder telemetry;
    // Must stay declared above the dispatcher, whose initializer reads it: members are initialized
    // in declaration order, and the two have to share one clock.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualDispatcher> dispatcher =
        std::make_shared<test::ManualDispatcher>(clock);
    ProcessWideState processWide;
    SetupRunScreen runScreen;
    test::FlowServices services;
    // Shared with the views built from it. A test may replace it between views to start with an
    // empty list of opened links.
    std::shared_ptr<test::RecordingURLOpener> opener = std::make_shared<test::RecordingURLOpener>();
    AppNavigation navigation;
    int profilerRuns = 0;
};

TEST_F(SetupWorkflowViewTest, WindowTitlesFollowTheStep) {
    // Just one question, so index 0 has a title of its own and index 1 lies past the end and falls
    // back to the product name.
    test::ScopedEdition edition{editionAsking({question("experience", {"a"})})};
    const ProductConfig config = ProductConfig::current();
    const ClaudeSpineCopyProvider claude;
    // The titles come from a plain function of step and edition, so no view is needed. An owner or
    // domain that is not known still has to yield a title, hence the made-up names.
    const struct {
        Step step;
        std::string title;
    } cases[] = {
        {Step::loading(), config.displayName},
        {Step::experienceQuestion(0), "experience title"},
        {Step::experienceQuestion(1), config.displayName}, // beyond the list
        {Step::postDiagnosisDecline("no-such-owner"), "Python setup"},
        {Step::brewHousekeeping(), "Homebrew update"},
        {Step::loginShellNotice(), "Your terminal's shell"},
        {Step::satisfaction(), "One last question"},
        {Step::diagnosisSummary(), config.spineCopy->summaryTitle()},
        {Step::verifying(), config.spineCopy->doneTitle()},
        {Step::keepGoingGate(), "More apps with Homebrew"},
        {Step::stage("no-copy-domain"), domainTitle("no-copy-domain")},
        {Step::readinessWarning(SetupFlowModel::ReadinessWarning::outdatedMacOS(14)),
         ReadinessScreenCopy::macOSTooOld(14).windowTitle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navigationTitleText(c.step, config), c.title) << c.title;

    // An edition without copy of its own titles with the default copy.
    ProductConfig bare = config;
    // Removing the copy and the interstitial tests two different fallbacks: the summary title then
    // comes from the default copy provider, while an interstitial step without a policy shows the
    // product name.
    bare.spineCopy = nullptr;
    bare.spinePolicy.postPrimaryInterstitial = std::nullopt;
    EXPECT_EQ(navigationTitleText(Step::diagnosisSummary(), bare), claude.summaryTitle());
    EXPECT_EQ(navigationTitleText(Step::interstitial(), bare), bare.displayName);
}

TEST_F(SetupWorkflowViewTest, ShowsLoadingUntilShownThenStartsTheRunAtItsFirstQuestion) {
    // Declared before the view, so it is destroyed after it and the view does not outlive its
    // edition.
    test::ScopedEdition edition{editionAsking({question("experience", {"a", "b"})})};
    auto view = make();
    EXPECT_EQ(view->pageName(), "workflow-loading");
    EXPECT_NE(view->findChild<BusyIndicator*>(), nullptr);
    EXPECT_EQ(view->navigationTitle().toStdString(), ProductConfig::current().displayName);
    EXPECT_EQ(view->model().step.get(), Step::loading()); // not started before it shows

    view->show();
    QApplication::processEvents();
    EXPECT_EQ(view->model().step.get(), Step::experienceQuestion(0));
    EXPECT_EQ(view->pageName(), "question-experience");
    EXPECT_EQ(view->navigationTitle(), "experience title");
    // The screen id is the bare question key, unlike the page name, which carries the "question-"
    // prefix.
    EXPECT_EQ(screenIDFor(view->page()), "experience");

    // Shown again (the window hidden and brought back): the run is not started over.
    view->hide();
    view->show();
    EXPECT_EQ(view->model().step.get(), Step::experienceQuestion(0));
}

TEST_F(SetupWorkflowViewTest, StepsWithoutTheirScreenOrDataShowANamedPage) {
    test::ScopedEdition edition{editionAsking({})};
    // The view stays hidden, so no run starts that could change the steps set below.
    auto view = make();
    const struct {
        Step step;
        const char* page;
    } cases[] = {
        {Step::stage("homebrew"), "stage-homebrew"}, // no workflow yet: an empty stage screen
        {Step::diagnosisSummary(), "diagnosis-summary"},
        {Step::loginShellNotice(), "login-shell-notice"},
        {Step::outcome(), "outcome"},
        {Step::satisfaction(), "satisfaction"},
        {Step::postDiagnosisDecline("no-such-owner"), "post-diagnosis-decline"},
    };
    for (const auto& c : cases) {
        view->model().step.set(c.step);
        EXPECT_EQ(view->pageName(), c.page);
    }
    // Looks at the page left by the last case, so the decline step has to stay at the end of the
    // table.
    auto* scaffold = view->page()->findChild<ScreenScaffold*>();
    EXPECT_EQ(scaffold, nullptr); // a decline without its copy shows nothing
}

TEST_F(SetupWorkflowViewTest, QuestionScreenHasAButtonPerBucketAndASkip) {
    auto team = question("team", {"solo", "big"});
    // Long enough to need more than the minimum width, which shows that the short answer beside it
    // grows to match.
    team.buckets[1].label = "On a team of sixteen or more people at work, in an office far away";
    const std::vector<ExperienceQuestionCopy> questions{
        question("experience", {"never", "learning", "pro"}), team};
    const struct {
        int index;
        std::vector<const char*> buttons;
    } cases[] = {
        {0, {"experience-never", "experience-learning", "experience-pro", "experience-skip"}},
        {1, {"team-solo", "team-big", "team-skip"}}, // a long title widens both answers
        {2, {}},                                     // beyond the list: the busy indicator only
        {-1, {}},
    };
    for (const auto& c : cases) {
        // Builds the question view on its own, without the workflow around it, so that indexes
        // outside the list can be passed in directly.
        ExperienceQuestionView view(questions, c.index, "https://guide.example/articles", {},
                                    LinkServices{opener, services.store, "guide.example"});
        view.resize(1000, 720);
        view.show();
        QApplication::processEvents();
        const auto found = view.findChildren<CrayonButton*>();
        // Has to stop the test on a mismatch, because the loop below indexes the found buttons by
        // the expected count. Buttons are compared in the order they are found, so their order on
        // the screen is checked too.
        ASSERT_EQ(static_cast<std::size_t>(found.size()), c.buttons.size()) << c.index;
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(found[i]->objectName(), c.buttons[i]);
            // The last expected name is the skip button. With four names, i = 3 gives 3 + 1 == 4,
            // so that one must be tertiary and the three before it secondary.
            const bool skip = i + 1 == c.buttons.size();
            EXPECT_EQ(found[i]->style(),
                      skip ? CrayonButton::Style::tertiary : CrayonButton::Style::secondary);
            // The minimum width of 340 and the equal width apply to the answers; the skip button
            // keeps its own size.
            if (!skip) {
                EXPECT_GE(found[i]->width(), 340) << c.buttons[i];
                EXPECT_EQ(found[i]->width(), found[0]->width()) << c.buttons[i];
            }
        }
        EXPECT_EQ(view.findChild<BusyIndicator*>() != nullptr, c.buttons.empty()) << c.index;
    }
}

TEST_F(SetupWorkflowViewTest, QuestionArticleLinkIsTheBaseWithThePathOrTheTroubleshootingPage) {
    auto withArticle = question("experience", {"a"});
    // The base below ends in a slash and this path does not begin with one, so the expected result
    // has a single slash between them. The second check leaves the trailing slash off and has no
    // article path, which gives no link at all.
    withArticle.articlePath = "coding/experience";
    EXPECT_EQ(questionArticleURL(withArticle, "https://guide.example/articles/"),
              QUrl("https://guide.example/articles/coding/experience"));
    EXPECT_EQ(questionArticleURL(question("experience", {"a"}), "https://guide.example"),
              std::nullopt);
}

TEST_F(SetupWorkflowViewTest, ClicksInTheFirstSecondAreIgnoredAndTheGuardSparesTheLinks) {
    test::ScopedEdition edition{editionAsking({question("experience", {"a", "b"})})};
    auto view = shown();
    auto* answer = button(*view, "experience-a");
    ASSERT_TRUE(view->model().clicksGuarded.get());
    auto* question = qobject_cast<ExperienceQuestionView*>(view->page());
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->scaffold()->isEnabled()); // only the body is guarded
    // Mouse and keyboard are tried separately, since Space presses a focused button without any
    // mouse event and the guard has to stop both.
    QTest::mouseClick(answer, Qt::LeftButton);
    QTest::keyClick(answer, Qt::Key_Space);
    EXPECT_TRUE(view->model().questionAnswers.empty());

    // At 0.9 seconds the guard must still hold. The further 0.1 brings the clock to 1.0, and the
    // same click that was dropped twice is now recorded as the answer.
    dispatcher->advance(0.9);
    QTest::mouseClick(answer, Qt::LeftButton);
    EXPECT_TRUE(view->model().questionAnswers.empty());
    dispatcher->advance(0.1);
    QTest::mouseClick(answer, Qt::LeftButton);
    EXPECT_EQ(view->model().questionAnswers.at("experience"), "a");
}

// A question's first Tab stop is its first link, then the answers; each shows the ring, in both
// looks. Space opens the explainer's link; Return leaves it alone.
TEST_F(SetupWorkflowViewTest, EveryStopOfAQuestionShowsItsRingFromTheFirstInReadingOrder) {
    auto asked = question("experience", {"a", "b"});
    // The link in the body makes the explainer a Tab stop; it is expected ahead of the answers.
    asked.body = "Read [the guide](https://guide.example/start) first.";
    test::ScopedEdition edition{editionAsking({asked})};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        auto view = shown();
        view->activateWindow();
        // Keyboard focus needs an active window, and activation comes from the window system, so
        // this waits in real time and not on the virtual clock.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        dispatcher->advance(1.0); // the click guard is down
        const auto stops = test::walkTabStops(*view);
        // Guards the range of four names taken below. More stops may follow; the test fixes the
        // order of just the first four.
        ASSERT_GE(stops.size(), 4u);
        const std::vector<std::string> reading{"screen-explainer", "experience-a", "experience-b",
                                               "experience-skip"};
        const auto names = test::stopNames(stops);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), reading);
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});

        auto* explainer = view->findChild<QWidget*>("screen-explainer");
        // Focus is given with the Tab reason so that the explainer is entered as it would be from
        // the keyboard.
        explainer->setFocus(Qt::TabFocusReason);
        QTest::keyClick(explainer, Qt::Key_Return);
        EXPECT_TRUE(opener->opened().empty()) << "Return is the screen's, not the link's";
        QTest::keyClick(explainer, Qt::Key_Space);
        EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://guide.example/start"});
        // The second look builds its view with this new opener, so its check that Return opened
        // nothing is not upset by the link opened in the first.
        opener = std::make_shared<test::RecordingURLOpener>();
    }
}

TEST_F(SetupWorkflowViewTest, GuardedAnswersLookTheSameAsLiveOnesInBothAppearances) {
    test::ScopedEdition edition{editionAsking({question("experience", {"a", "b"})})};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        auto view = shown();
        ASSERT_TRUE(view->model().clicksGuarded.get());
        auto* body = qobject_cast<ExperienceQuestionView*>(view->page())->body();
        // The guard must swallow clicks without disabling the buttons, because a disabled button
        // is painted differently.
        for (auto* button : body->findChildren<CrayonButton*>())
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        // Taken while the guard is up and compared pixel by pixel with a second picture after it
        // drops. Nothing else may change the body in between.
        const QImage guarded = body->grab().toImage();
        dispatcher->advance(1.0);
        ASSERT_FALSE(view->model().clicksGuarded.get());
        EXPECT_EQ(body->grab().toImage(), guarded) << "no disabled look while guarded";
    }
    // The appearance is shared by the whole process, so the light look is put back for the tests
    // that run next.
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(SetupWorkflowViewTest, TwoQuickClicksOnTwoBucketsGiveOneAnswerOneEventOneStart) {
    test::ScopedEdition edition{editionAsking({question("experience", {"a", "b"})})};
    auto view = shown();
    dispatcher->advance(1.0); // past the guard; the question is reported as shown
    EXPECT_EQ(eventsNamed("question_shown"), 1);

    // Both clicks come before the dispatcher runs its due work, so the second arrives while the
    // first answer is still being handled. The first one has to win: bucket "a", one event and one
    // probe of the machine.
    button(*view, "experience-a")->click();
    button(*view, "experience-b")->click();
    dispatcher->runDue();

    // Answers are stored under the edition's prefix, a dot, the question key and a suffix:
    // "_bucket" holds the value and "_skipped" tells a skip from a real answer.
    const std::string prefix = ProductConfig::current().userDefaultsPrefix;
    EXPECT_EQ(services.store->string(prefix + ".experience_bucket"), "a");
    EXPECT_EQ(services.store->boolean(prefix + ".experience_skipped"), false);
    EXPECT_EQ(eventsNamed("experience_answered"), 1);
    EXPECT_EQ(telemetry.only("experience_answered").at("bucket"), JSONValue::string("a"));
    EXPECT_EQ(profilerRuns, 1);
    EXPECT_EQ(eventsNamed("question_shown"), 1);
}

TEST_F(SetupWorkflowViewTest, SkippingStoresTheSkipValueAndMovesToTheNextQuestion) {
    test::ScopedEdition edition{
        editionAsking({question("experience", {"a"}), question("team", {"solo"})})};
    auto view = shown();
    dispatcher->advance(1.0);
    // A skip writes the question's skip value under the same bucket key an answer would use, and
    // sets the flag to true. Readers of the bucket can therefore meet a value that is not in the
    // bucket list.
    button(*view, "experience-skip")->click();

    const std::string prefix = ProductConfig::current().userDefaultsPrefix;
    EXPECT_EQ(services.store->string(prefix + ".experience_bucket"), "experience-skipped");
    EXPECT_EQ(services.store->boolean(prefix + ".experience_skipped"), true);
    EXPECT_EQ(view->model().step.get(), Step::experienceQuestion(1));
    EXPECT_EQ(view->pageName(), "question-team");
    EXPECT_EQ(profilerRuns, 0); // the Mac is probed after the last question

    // The second question gets its own full second before it is answered, as the first did, and
    // the two showings add up to the final count of two.
    dispatcher->advance(1.0);
    button(*view, "team-solo")->click();
    EXPECT_EQ(services.store->string(prefix + ".team_bucket"), "solo");
    EXPECT_EQ(profilerRuns, 1);
    EXPECT_EQ(eventsNamed("question_shown"), 2);
}

TEST_F(SetupWorkflowViewTest, TheProgressLayerCoversThePageAndItsCancelEndsTheInstallCanceled) {
    test::ScopedEdition edition{editionAsking({})};
    const struct {
        SetupFlowModel::PendingInstall install;
        int loginShellEvents;
    } cases[] = {
        {install("zsh", "Switch to zsh", {SetupRemediation::switchLoginShellToZsh()}), 1},
        {install("homebrew", "Install Homebrew", {SetupRemediation::installHomebrew()}), 0},
    };
    // Each case gets a new view, but the recorder lives on in the fixture, so events of the first
    // case are still there during the second.
    for (const auto& c : cases) {
        auto view = shown();
        // Puts an ordinary page underneath, so there is something for the layer to cover and
        // disable.
        view->model().step.set(Step::loginShellNotice());
        EXPECT_EQ(view->sheet(), nullptr);
        // The layer follows this value in both directions: setting an install brings the sheet up
        // at once, and clearing it takes the sheet away.
        view->model().pendingInstall.set(c.install);
        ASSERT_NE(view->sheet(), nullptr);
        EXPECT_TRUE(view->sheet()->isVisible());
        EXPECT_EQ(view->sheet()->findChild<ThemedText*>("setup-action-title")->text().toStdString(),
                  c.install.title);
        // The sheet fills the whole view, and the page below is disabled as well, so the keyboard
        // cannot reach what the mouse cannot.
        EXPECT_EQ(view->sheet()->geometry(), view->rect());
        EXPECT_FALSE(view->page()->isEnabled());

        // Taken after the sheet is up and before the cancel. In the second case it is already 1
        // from the zsh case, so the expected difference is 1 - 1 = 0.
        const int before = eventsNamed("login_shell_action");
        button(*view, "setup-action-cancel")->click();
        EXPECT_EQ(view->model().pendingInstall.get(), std::nullopt);
        EXPECT_EQ(view->sheet(), nullptr);
        // Lets work queued by the cancel run before the events are counted.
        dispatcher->runDue();
        EXPECT_EQ(eventsNamed("login_shell_action") - before, c.loginShellEvents) << c.install.id;
        if (c.loginShellEvents) {
            const auto& events = telemetry.events();
            // Searches from the end to get the event of this cancel and not an older one.
            const auto last = std::find_if(events.rbegin(), events.rend(), [](const auto& e) {
                return e.name == "login_shell_action";
            });
            ASSERT_NE(last, events.rend());
            EXPECT_EQ(last->data.at("result"), JSONValue::string("canceled"));
        }
    }
}

TEST_F(SetupWorkflowViewTest, EscapeLeavesARunningLayerUpAndItsEndReArmsTheClickGuard) {
    test::ScopedEdition edition{editionAsking({})};
    auto view = shown();
    view->model().step.set(Step::loginShellNotice());
    // The guard has to be down first; otherwise finding it up at the end would not prove that
    // closing the layer raised it again.
    dispatcher->advance(1.0);
    ASSERT_FALSE(view->model().clicksGuarded.get());
    view->model().pendingInstall.set(
        install("homebrew", "Install Homebrew", {SetupRemediation::installHomebrew()}));
    ASSERT_NE(view->sheet(), nullptr);
    // Escape is sent to the sheet and to its panel, since either may be the one that receives the
    // key. Neither may end an install that is still running.
    QTest::keyClick(view->sheet(), Qt::Key_Escape);
    QTest::keyClick(view->sheet()->panel(), Qt::Key_Escape);
    EXPECT_NE(view->model().pendingInstall.get(), std::nullopt);
    EXPECT_NE(view->sheet(), nullptr);

    button(*view, "setup-action-cancel")->click();
    EXPECT_EQ(view->model().pendingInstall.get(), std::nullopt);
    EXPECT_EQ(view->sheet(), nullptr);
    // The click that closes the layer may be followed by another that lands on the page behind it,
    // so the page is enabled again but starts out guarded.
    EXPECT_TRUE(view->model().clicksGuarded.get());
    EXPECT_TRUE(view->page()->isEnabled());
}

// ---- the diagnosis summary ---------------------------------------------------------------

WorkflowStep summaryStep(std::string domain, SetupDiagnosisClassification classification,
                         bool nonAdmin = false, bool damagedTools = false) {
    // Builds a workflow step with a ready-made diagnosis and no actions, so the summary has a row
    // to show and nothing to run. The flags choose the special row texts.
    SetupDiagnosis diagnosis;
    // Must come before the domain is moved into the stage below, which leaves the parameter
    // without a dependable value.
    diagnosis.headline = domain + " headline";
    diagnosis.classification = classification;
    diagnosis.isNonAdminWarning = nonAdmin;
    diagnosis.isDamagedCommandLineTools = damagedTools;
    return {std::make_shared<BasicSetupStage>(std::move(domain), std::move(diagnosis),
                                              std::vector<SetupAction>{}),
            DomainPlacement::primary};
}

TEST_F(SetupWorkflowViewTest, DiagnosisSummaryRowsWarnOnceAndContinueChecksTheOwnerUnguarded) {
    ProductConfig config = editionAsking({});
    // Names an owner whatever the probes say, so Continue must lead to that owner's decline step
    // and not further along the workflow.
    config.spinePolicy.postDiagnosisDecline = [](const SetupProbeBundle&) {
        return std::optional<std::string>("conda");
    };
    test::ScopedEdition edition{config};
    auto view = shown();
    view->model().probes.set(SetupProbeBundle{});
    // The first step is blocked and carries both flags, so a single row has to show the reinstall
    // title, the administrator detail and the failed state. The ready second step shows that other
    // rows still appear beside it.
    view->model().workflow.set(SetupWorkflow{{
        summaryStep("clt", SetupDiagnosisClassification::blocked, true, true),
        summaryStep("git", SetupDiagnosisClassification::ready),
    }});
    view->model().step.set(Step::diagnosisSummary());
    ASSERT_EQ(view->pageName(), "diagnosis-summary");

    auto* scaffold = view->page()->findChild<ScreenScaffold*>();
    ASSERT_NE(scaffold, nullptr);
    // One blocked step among the two is enough to give the summary its needs-attention title.
    EXPECT_EQ(scaffold->titleLabel()->text().toStdString(),
              config.spineCopy->needsAttentionTitle());
    auto* damaged = view->page()->findChild<StatusRow*>("diagnosis-row-0");
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->titleText()->text(), "Command Line Tools: need reinstalling");
    EXPECT_EQ(damaged->detailText()->text(), "Needs an administrator account");
    EXPECT_EQ(damaged->tile()->state(), StatusTile::State::failed);
    EXPECT_NE(view->page()->findChild<StatusRow*>("diagnosis-row-1"), nullptr);
    EXPECT_EQ(view->page()->findChild<QWidget*>("diagnosis-evidence"), nullptr);

    // The row goes off screen and comes back, and the page is rebuilt: one report.
    damaged->hide();
    damaged->show();
    view->model().profile.set(SystemProfile{});
    EXPECT_NE(view->page()->findChild<StatusRow*>("diagnosis-row-0"), damaged);
    EXPECT_EQ(eventsNamed("admin_warning_shown"), 1);

    view->model().clicksGuarded.set(true); // the summary is not among the guarded steps
    auto* next = view->page()->findChild<CrayonButton*>("diagnosis-continue");
    ASSERT_NE(next, nullptr);
    next->click();
    EXPECT_EQ(view->model().step.get(), Step::postDiagnosisDecline("conda"));
}

TEST_F(SetupWorkflowViewTest, DiagnosisEvidenceTurnsCompactFromSevenRows) {
    // Six and seven rows sit on either side of the switch: six keep the spacing of 12 and 4 with
    // body text, seven get 8 and 2 with the smaller style.
    const struct {
        std::vector<std::string> rows;
        int blockSpacing, sectionSpacing;
        const TextStyle& body;
    } cases[] = {
        {{"a", "b", "c", "d", "e", "f"}, 12, 4, QRVNTheme::body},
        {{"a", "b", "c", "d", "e", "f", "g"}, 8, 2, QRVNTheme::bodySmall},
    };
    for (const auto& c : cases) {
        ProductConfig config = editionAsking({});
        // The rows are captured by copy, so the policy keeps its own list wherever the edition is
        // copied to. It returns a single section, which is the one looked up as section 0.
        config.spinePolicy.diagnosisEvidence = [rows = c.rows](const SetupProbeBundle&) {
            DiagnosisEvidence evidence;
            evidence.sections.push_back({"Found", rows});
            return std::optional<DiagnosisEvidence>(evidence);
        };
        test::ScopedEdition edition{config};
        auto view = make();
        view->model().workflow.set(
            SetupWorkflow{{summaryStep("clt", SetupDiagnosisClassification::fixable)}});
        view->model().probes.set(SetupProbeBundle{});
        view->model().step.set(Step::diagnosisSummary());
        auto* block = view->page()->findChild<QWidget*>("diagnosis-evidence");
        ASSERT_NE(block, nullptr) << c.rows.size();
        EXPECT_EQ(view->page()->findChild<StatusRow*>(), nullptr); // evidence instead of rows
        EXPECT_EQ(block->layout()->spacing(), c.blockSpacing);
        auto* section = block->findChild<QWidget*>("diagnosis-evidence-section-0");
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->layout()->spacing(), c.sectionSpacing);
        // Each evidence line carries its own text as its object name, so the first row is found as
        // "a".
        auto* line = section->findChild<ThemedText*>("a");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->font(), QRVNTheme::font(c.body)) << c.rows.size();

        // Without probes the rows come back.
        view->model().probes.set(std::nullopt);
        EXPECT_EQ(view->page()->findChild<QWidget*>("diagnosis-evidence"), nullptr);
        EXPECT_NE(view->page()->findChild<StatusRow*>("diagnosis-row-0"), nullptr);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
