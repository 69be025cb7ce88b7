// The screens before the first stage, drawn by the workflow screen over fakes: the competing
// owner, the readiness warnings, the login-shell notice and the Homebrew housekeeping question.

#include "flow/PreStageScreens.h"
#include "model/CompetingOwnerCopy.h"
#include "model/ProductConfig.h"
#include "views/FocusWalkSupport.h"
#include "views/PreStageScreens.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenTestSupport.h"
#include "views/ScreenshotSupport.h"
#include "views/ThemedCheckBox.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;
using Warning = SetupFlowModel::ReadinessWarning;

// Starts from the current product configuration and replaces the guide links with fixed addresses
// on a test host, so the tests can compare a link's destination with a literal string. The fields
// not set here keep the values of the current edition.
ProductConfig editionWithGuides() {
    ProductConfig config = ProductConfig::current();
    config.preDiagnosisQuestions.clear(); // the run starts without asking
    config.urls.articleBase = "https://guide.test/articles";
    config.urls.macosUpgrade = "https://guide.test/articles/macos-upgrade";
    config.urls.homebrewHousekeeping = "https://guide.test/articles/homebrew-tidy";
    config.urls.troubleshooting = "https://guide.test/articles/help";
    return config;
}

// Sets the verdict alone and leaves the other measurements at their defaults. Two calls give equal
// warnings, which the stop and continue tests rely on when they compare the model's step with a
// freshly built one.
Warning slowNetwork() {
    NetworkReadinessResult result;
    result.verdict = NetworkVerdict::slow;
    return Warning::network(result);
}

Warning lowDisk() {
    DiskReadinessResult result;
    result.verdict = DiskVerdict::low;
    result.availableBytes = 2'000'000'000;
    return Warning::disk(result);
}

// The login shell path is /bin/bash whatever shell is passed in, so the fish and zsh profiles
// differ from the bash one in the shell value alone. The Homebrew prefix is left for the test to
// set where it matters.
SystemProfile shellProfile(Shell shell, bool administrator) {
    SystemProfile profile;
    profile.shell = std::move(shell);
    profile.loginShellPath = "/bin/bash";
    profile.isAdministrator = administrator;
    return profile;
}

// Reads the text of either kind of text widget. A null widget or one of another class gives an
// empty string, since qobject_cast returns null for both, so a missing widget fails a comparison
// with real text instead of crashing.
QString textOf(QWidget* widget) {
    if (auto* themed = qobject_cast<ThemedText*>(widget))
        return themed->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return {};
}

class PreStageScreensTest : public test::WorkflowScreenTest {
protected:
    // As a member of the fixture it is constructed before each test body runs and destroyed after
    // it, so the tests see the guide addresses above without setting them up themselves.
    test::ScopedEdition edition{editionWithGuides()};

    // The page's scaffold (the page itself, or inside it).
    ScreenScaffold* scaffold() {
        // findChild searches descendants and not the object it is called on, so the page itself
        // has to be tried first. The result is null when the page neither is nor holds a scaffold.
        if (auto* page = qobject_cast<ScreenScaffold*>(screen().page()))
            return page;
        return screen().page()->findChild<ScreenScaffold*>();
    }
    // A widget of the current page (pages left behind wait for deletion).
    QWidget* inPage(const char* name) {
        // Searching from the current page means a null result proves that this page lacks the
        // widget, even while an earlier page with the same object names is still waiting for
        // deletion.
        return screen().page()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Shows `step` and deletes the pages left behind, so lookups see only the new one.
    void showPage(Step step) {
        show(std::move(step));
        // deleteLater posts an event that Qt handles when control returns to the event loop, which
        // a test body running straight through does not do. Sending those events here keeps the
        // link of one case from being found in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts the screen's model, so that what a test sets afterwards stays.
    void started() {
        // The screen is shown before the test replaces model hooks or values. A test that set them
        // first could have them overwritten when the model starts.
        screen().show();
        settle();
    }
    void click(const char* name) {
        auto* target = button(name);
        // A failed ASSERT returns from this helper and not from the calling test, which then runs
        // on with the failure recorded. The checks after a click must therefore tolerate a click
        // that never happened.
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }
};

// ---- competing owner --------------------------------------------------------------------------

TEST_F(PreStageScreensTest, CompetingOwnerTextsAndTheGuideLinkOnlyWithAnUninstallArticle) {
    // The expected presence of the link is written out here instead of being read from the copy,
    // so a copy that lost its uninstall article would fail the pyenv case.
    const struct {
        const char* owner;
        bool link;
    } cases[] = {{"pyenv", true}, {"conda", false}};
    for (const auto& c : cases) {
        showPage(Step::postDiagnosisDecline(c.owner));
        const auto copy = CompetingOwnerCopy::copy(c.owner);
        // The copy is optional and is dereferenced below, so an owner without one has to stop the
        // test here.
        ASSERT_TRUE(copy);
        ASSERT_NE(scaffold(), nullptr);
        EXPECT_EQ(scaffold()->titleLabel()->text().toStdString(), copy->headline);
        QStringList texts;
        // Gathers the texts from the whole content area, so the recommendation may stand anywhere
        // in it and the check does not depend on the layout.
        for (auto* text : scaffold()->content()->findChildren<ThemedText*>())
            texts << text->text();
        EXPECT_TRUE(texts.contains(QString::fromStdString(copy->recommendation))) << c.owner;
        auto* link = find<FeldrakeLink>("competing-owner-uninstall-link");
        EXPECT_EQ(link != nullptr, c.link) << c.owner;
        // The EXPECT above does not stop the test on a mismatch, so both the link and the optional
        // address are checked again before they are dereferenced.
        if (link && copy->uninstallLink) {
            EXPECT_EQ(link->destination().toString().toStdString(), *copy->uninstallLink);
        }
        EXPECT_NE(button("competing-owner-cancel"), nullptr);
        EXPECT_NE(button("competing-owner-continue"), nullptr);
    }
}

TEST_F(PreStageScreensTest, QuitReportsTheOwnerThenAsksTheShellToQuit) {
    show(Step::postDiagnosisDecline("pyenv"));
    click("competing-owner-cancel");
    const auto data = telemetry.only("competing_owner_action");
    EXPECT_EQ(data.at("owner"), JSONValue::string("pyenv"));
    EXPECT_EQ(data.at("action"), JSONValue::string("cancel"));
    // Quitting is a request counted by the fixture. The page does not close anything itself, which
    // is why the step can still be compared afterwards.
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(model().step.get(), Step::postDiagnosisDecline("pyenv")); // the shell decides
}

TEST_F(PreStageScreensTest, AnOwnerWithoutCopyShowsAnEmptyPage) {
    show(Step::postDiagnosisDecline("no-such-owner"));
    // There is still a current page here, as the helper calls through it. Null means that page is
    // not a scaffold and has none inside it.
    EXPECT_EQ(scaffold(), nullptr);
    EXPECT_EQ(button("competing-owner-cancel"), nullptr);
}

// ---- readiness warnings -----------------------------------------------------------------------

TEST_F(PreStageScreensTest, OnlyTheOldMacOSWarningLinksToTheUpgradeGuide) {
    const struct {
        const char* name;
        Warning warning;
        // An empty optional stands for a warning whose page must have no article link at all.
        std::optional<QString> article;
    } cases[] = {
        {"old macOS", Warning::outdatedMacOS(13),
         QStringLiteral("https://guide.test/articles/macos-upgrade")},
        {"network", slowNetwork(), std::nullopt},
        {"disk", lowDisk(), std::nullopt},
    };
    for (const auto& c : cases) {
        showPage(Step::readinessWarning(c.warning));
        // The texts are compared with what the flow layer builds from the same warning and links,
        // so this checks that the page shows them in the right places. The article address is
        // compared with a literal from the table instead.
        const auto expected =
            PreStageScreens::readinessScreen(c.warning, ProductConfig::current().urls);
        ASSERT_NE(scaffold(), nullptr) << c.name;
        EXPECT_EQ(scaffold()->titleLabel()->text().toStdString(), expected.copy.headline);
        EXPECT_EQ(button("readiness-continue")->title().toStdString(), expected.copy.continueLabel);
        EXPECT_EQ(button("readiness-stop")->title().toStdString(), expected.copy.stopLabel);
        auto* link = scaffold()->articleLink();
        EXPECT_EQ(link != nullptr, c.article.has_value()) << c.name;
        if (link && c.article) {
            EXPECT_EQ(link->destination().toString(), *c.article) << c.name;
        }
    }
}

TEST_F(PreStageScreensTest, StopOnTheFirstOfTwoLeavesForWelcomeAndNeverShowsTheSecond) {
    // The path starts with the workflow on it so that finding it empty later proves the stop
    // button left the workflow. With an empty path to begin with, that check would pass without
    // any navigation.
    navigation.setPath({Screen::setupWorkflow});
    // The queue holds the warnings still to come after the one on display. Stopping must empty it,
    // or the disk warning would remain waiting.
    model().pendingReadiness = {lowDisk()};
    show(Step::readinessWarning(slowNetwork()));
    click("readiness-stop");
    EXPECT_TRUE(navigation.path().empty());
    EXPECT_TRUE(model().pendingReadiness.empty());
    // The step stays on the first warning: leaving is done through the navigation path, and the
    // model does not advance to the queued disk warning on the way out.
    EXPECT_EQ(model().step.get(), Step::readinessWarning(slowNetwork()));
    EXPECT_EQ(telemetry.only("network_warning_action").at("action"), JSONValue::string("stop"));
    EXPECT_EQ(eventsNamed("disk_warning_action"), 0);
}

TEST_F(PreStageScreensTest, ContinueShowsTheNextWarningAndEachIgnoresItsFirstSecond) {
    model().pendingReadiness = {lowDisk()};
    // The step is set by hand before the screen is shown, so the click guard is still up when the
    // checks below run. Tests that go through show(step) can click straight away.
    model().step.set(Step::readinessWarning(Warning::outdatedMacOS(13)));
    screen().show();
    settle();
    ASSERT_TRUE(model().clicksGuarded.get());
    EXPECT_TRUE(button("readiness-continue")->isEnabled()) << "guarded, not drawn disabled";
    // The guard has to hold for the mouse and the keyboard alike, so both are tried before the
    // step is compared.
    QTest::mouseClick(button("readiness-continue"), Qt::LeftButton);
    QTest::keyClick(button("readiness-continue"), Qt::Key_Space);
    settle();
    EXPECT_EQ(model().step.get(), Step::readinessWarning(Warning::outdatedMacOS(13)));
    // The fake dispatcher moves time forward without waiting. At 0.9 of the one second the guard
    // still holds, so this click must neither change the step nor be reported.
    dispatcher->advance(0.9);
    QTest::mouseClick(button("readiness-continue"), Qt::LeftButton);
    settle();
    EXPECT_EQ(eventsNamed("macos_advisory_action"), 0);

    // Together with the 0.9 above this completes the full second, after which the same button
    // works. The single event counted below also shows that the earlier clicks were dropped and
    // not queued.
    dispatcher->advance(0.1);
    click("readiness-continue");
    EXPECT_EQ(model().step.get(), Step::readinessWarning(lowDisk()));
    EXPECT_EQ(eventsNamed("macos_advisory_action"), 1);
    // Moving to the second warning starts a new guard, although the first one has just run out. A
    // quick second click therefore cannot answer a warning that has only now appeared, as the
    // ignored stop click shows.
    ASSERT_TRUE(model().clicksGuarded.get()) << "the second warning is guarded afresh";
    QTest::mouseClick(button("readiness-stop"), Qt::LeftButton);
    settle();
    EXPECT_EQ(eventsNamed("disk_warning_action"), 0);
}

// ---- the login-shell notice -------------------------------------------------------------------

TEST_F(PreStageScreensTest, LoginShellOffersWhatTheAccountAllows) {
    // Both conditions are needed for the switch: the standard account has bash but may not switch,
    // and fish gets the plain continue button even for an administrator. The absent lists make
    // sure the two sets of buttons never appear together.
    const struct {
        const char* name;
        SystemProfile profile;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"administrator with bash",
         shellProfile(Shell::bash(), true),
         {"login-shell-switch", "login-shell-keep", "login-shell-own-settings"},
         {"login-shell-continue"}},
        {"standard account with bash",
         shellProfile(Shell::bash(), false),
         {"login-shell-continue"},
         {"login-shell-switch", "login-shell-keep", "login-shell-own-settings"}},
        {"fish",
         shellProfile(Shell::fish(), true),
         {"login-shell-continue"},
         {"login-shell-switch", "login-shell-keep", "login-shell-own-settings"}},
    };
    for (const auto& c : cases) {
        // The notice step has the same value in each case, so the model passes through loading
        // first. That makes entering the notice a real change of step for the new profile.
        model().step.set(Step::loading());
        // The files are put in the model before the run is entered, so they are there when the
        // notice page is built. They stay set after the loop, where the own-settings line is
        // checked once more.
        LoginShell::BashFiles files;
        files.configFile = "~/.bash_profile";
        files.hasConfig = true;
        model().loginShellFiles.set(files);
        enterRun(test::workflowOf({{"git"}}), c.profile, {}, Step::loginShellNotice());
        for (const char* name : c.present)
            EXPECT_NE(inPage(name), nullptr) << c.name << ": " << name;
        for (const char* name : c.absent)
            EXPECT_EQ(inPage(name), nullptr) << c.name << ": " << name;
        // The expected body is computed from the live model after the run has been entered, so it
        // reflects the profile and files of this case.
        EXPECT_EQ(textOf(inPage("login-shell-body")).toStdString(),
                  PreStageScreens::loginShellNotice(model()).body)
            << c.name;
    }
    // The own-settings line shows its file names as code.
    model().step.set(Step::loading());
    enterRun(test::workflowOf({{"git"}}), shellProfile(Shell::bash(), true), {},
             Step::loginShellNotice());
    auto* own = qobject_cast<QLabel*>(inPage("login-shell-own-settings"));
    ASSERT_NE(own, nullptr);
    // With Markdown as the format, the label can render file names as code spans instead of
    // showing the marks around them.
    EXPECT_EQ(own->textFormat(), Qt::MarkdownText);
}

TEST_F(PreStageScreensTest, KeepBashRecordsItAndGoesToTheFirstStageWithoutHomebrew) {
    // A stale index on a Mac with Homebrew, which this run does not set up first.
    started();
    // Replacing the hook makes the index report itself stale by 90'000 seconds, which is 25 hours.
    // It is set after started() so that it stays.
    model().brewIndexVerdictNow = [] { return HomebrewIndexFreshness::Verdict::stale(90'000); };
    auto bash = shellProfile(Shell::bash(), true);
    bash.homebrewPrefix = "/opt/homebrew";
    // Homebrew is placed as optional here, so it is not among the stages set up first. That
    // placement is what separates this run from the next test, which has the same stale index.
    enterRun(test::workflowOf({{"git"}, {"homebrew", DomainPlacement::optional}}), bash, {},
             Step::loginShellNotice());
    click("login-shell-keep");
    EXPECT_EQ(processWide.loginShellChoice.get(), LoginShellChoice::keptBash);
    const auto data = telemetry.only("login_shell_action");
    EXPECT_EQ(data.at("shell"), JSONValue::string("bash"));
    EXPECT_EQ(data.at("action"), JSONValue::string("keep_bash"));
    // Going straight to git shows that the stale index was not asked about, even though the
    // profile has a Homebrew prefix.
    EXPECT_EQ(model().step.get(), Step::stage("git"));
}

TEST_F(PreStageScreensTest, MovingOnAsksAboutAStaleIndexOnlyWhenHomebrewIsPrimary) {
    started();
    model().brewIndexVerdictNow = [] { return HomebrewIndexFreshness::Verdict::stale(90'000); };
    auto fish = shellProfile(Shell::fish(), true);
    fish.homebrewPrefix = "/opt/homebrew";
    // Homebrew is listed without the optional placement, so this run sets it up as a primary stage
    // and the stale index matters before the first stage starts.
    enterRun(test::workflowOf({{"homebrew"}, {"git"}}), fish, {}, Step::loginShellNotice());
    click("login-shell-continue");
    const auto data = telemetry.only("login_shell_action");
    EXPECT_EQ(data.at("shell"), JSONValue::string("fish"));
    EXPECT_EQ(data.at("action"), JSONValue::string("continue"));
    EXPECT_EQ(processWide.loginShellChoice.get(), LoginShellChoice::fish);
    EXPECT_EQ(model().step.get(), Step::brewHousekeeping());
    EXPECT_EQ(screen().pageName(), "brew-housekeeping");
    // The age from the verdict is stored in the model, where the housekeeping page and its report
    // read it. Losing it would make the page show no real age.
    EXPECT_EQ(model().brewIndexStaleAge, 90'000);
}

TEST_F(PreStageScreensTest, SwitchOpensTheSwitchInstallAndEarlyClicksAreIgnored) {
    model().profile.set(shellProfile(Shell::bash(), true));
    model().workflow.set(test::workflowOf({{"git"}}));
    model().step.set(Step::loginShellNotice());
    screen().show();
    settle();
    ASSERT_TRUE(model().clicksGuarded.get());
    QTest::mouseClick(button("login-shell-switch"), Qt::LeftButton);
    settle();
    // Checking the pending install, and not just the step, shows that the early click did not
    // start the switch in the background.
    EXPECT_FALSE(model().pendingInstall.get());

    dispatcher->advance(1.0);
    click("login-shell-switch");
    const auto& pending = model().pendingInstall.get();
    // The pending install is dereferenced below, so the test must stop here if the click opened
    // nothing.
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->remediations,
              std::vector<SetupRemediation>{SetupRemediation::switchLoginShellToZsh()});
    // The button takes its title from the remediation it starts, so the two cannot drift apart in
    // wording.
    EXPECT_EQ(button("login-shell-switch")->title().toStdString(),
              SetupRemediation::switchLoginShellToZsh().displayLabel());
}

// ---- Homebrew housekeeping --------------------------------------------------------------------

TEST_F(PreStageScreensTest, HousekeepingShowsTheAgeAndTheCommandsInOrder) {
    // The age is in seconds: 86'400 divided by 3'600 gives the 24 hours expected in the explainer.
    model().brewIndexStaleAge = 86'400;
    show(Step::brewHousekeeping());
    ASSERT_NE(scaffold(), nullptr);
    EXPECT_TRUE(scaffold()->explainerLabel()->text().contains("last refreshed 24 hours ago"));
    ASSERT_NE(scaffold()->articleLink(), nullptr);
    EXPECT_EQ(scaffold()->articleLink()->destination().toString(),
              "https://guide.test/articles/homebrew-tidy");
    // The commands share one object name, so they are collected as a list and compared as a whole.
    // A missing, extra or reordered command fails the comparison.
    QStringList commands;
    for (auto* label : screen().page()->findChildren<QLabel*>("housekeeping-command"))
        commands << label->text();
    EXPECT_EQ(commands,
              (QStringList{"brew outdated", "brew upgrade", "brew autoremove", "brew doctor"}));
    auto* box = find<QCheckBox>("refresh-brew-index");
    ASSERT_NE(box, nullptr);
    // The refresh is opt-in, so the box must start unticked.
    EXPECT_FALSE(box->isChecked());
    EXPECT_NE(find("refresh-brew-index-note"), nullptr);
}

TEST_F(PreStageScreensTest, TheRefreshBoxIsAsWideAsItsLabelInTheInkOfEitherAppearance) {
    model().brewIndexStaleAge = 259'200;
    show(Step::brewHousekeeping());
    auto* box = find<QCheckBox>("refresh-brew-index");
    ASSERT_NE(box, nullptr);
    auto* note = find("refresh-brew-index-note");
    ASSERT_NE(note, nullptr);
    // This is a precondition for the next check. With a wider neighbour in the column, a box
    // stretched to the column's width would exceed its size hint, so equality proves that it was
    // not stretched.
    EXPECT_GT(note->width(), box->sizeHint().width()) << "the note is the wider of the two";
    EXPECT_EQ(box->width(), box->sizeHint().width()) << "no click beside the label ticks it";
    // Drawn in the theme: the box is the card (not the platform's white) until ticked, then
    // green; the label is in the ink of either appearance.
    for (const auto scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        // The appearance is shared by the whole process, so the test sets it back to light at its
        // end to keep later tests from drawing in dark.
        Appearance::shared().setScheme(scheme);
        for (const bool ticked : {false, true}) {
            box->setChecked(ticked);
            const QImage shot = box->grab().toImage();
            const QColor fill =
                ticked ? tokenAt(QRVNTheme::green, scheme) : tokenAt(QRVNTheme::card, scheme);
            // Inside the box, clear of its outline: mostly the fill.
            int filled = 0;
            const int left = 0; // the box at the widget's leading edge
            // Samples ten rows around the middle and leaves out three pixels at each side to miss
            // the outline. Requiring more than 40 exact matches, not all of them, leaves room for
            // the tick mark drawn over the fill.
            for (int x = left + 3; x < left + ThemedCheckBox::kBoxSize - 3; ++x)
                for (int y = shot.height() / 2 - 5; y < shot.height() / 2 + 5; ++y)
                    filled += QColor(shot.pixel(x, y)).rgb() == fill.rgb();
            EXPECT_GT(filled, 40) << ticked;
            bool inked = false;
            const QRgb ink = tokenAt(QRVNTheme::ink, scheme).rgb();
            // Looks from the label's start for one pixel whose grey level is within 8 of the ink,
            // and stops at the first. Antialiased edges may miss the exact colour, so a small
            // tolerance is used.
            for (int x = ThemedCheckBox::kLabelInset; x < shot.width() && !inked; ++x)
                for (int row = 0; row < shot.height() && !inked; ++row)
                    inked = std::abs(qGray(shot.pixel(x, row)) - qGray(ink)) < 8;
            EXPECT_TRUE(inked) << "the label is drawn in the ink";
        }
        // The inner loop ends with the box ticked, so the saved picture shows the green state.
        test::saveScreenshot(*box, scheme == ColorScheme::dark ? "refresh-box-dark"
                                                               : "refresh-box-light");
    }
    box->setChecked(false);
    Appearance::shared().setScheme(ColorScheme::light);
}

// The check box's box stands on the column's leading edge like the texts around it, and its
// ring (reaching past that edge) shows when Tab reaches it; in both looks.
TEST_F(PreStageScreensTest, TheRefreshBoxLinesUpWithTheColumnAndShowsItsRing) {
    model().brewIndexStaleAge = 86'400;
    show(Step::brewHousekeeping());
    screen().activateWindow();
    // Keyboard focus goes to widgets of the active window, so the tab walk and the focus ring
    // below depend on the window being active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen()));
    auto* box = find<ThemedCheckBox>("refresh-brew-index");
    ASSERT_TRUE(box && scaffold());
    QWidget* column = scaffold()->column();
    // The box may be nested deeper than the column, so its origin is mapped into the column's
    // coordinates before it is compared with the title.
    EXPECT_EQ(box->mapTo(column, QPoint(0, 0)).x(), scaffold()->titleLabel()->x());
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        settle();
        // The box's outline is the widget's first inked column.
        const QImage shot = test::snapshot(*box);
        const QColor paper = QRVNTheme::paper.resolved(scheme);
        // Stays at -1 if the middle row holds nothing but paper, which fails the check below too.
        // Zero means the outline starts at the widget's very edge, so aligning the widget also
        // aligns the visible box.
        int firstInked = -1;
        for (int x = 0; x < shot.width() && firstInked < 0; ++x)
            if (!test::near(shot.pixelColor(x, shot.height() / 2), paper, 24))
                firstInked = x;
        EXPECT_EQ(firstInked, 0);

        // Each walk starts from the page itself. Without this the second pass would start from the
        // box, which the first pass left focused.
        screen().page()->setFocus(Qt::OtherFocusReason);
        const auto stops = test::walkTabStops(screen());
        const auto names = test::stopNames(stops);
        EXPECT_NE(std::find(names.begin(), names.end(), "refresh-brew-index"), names.end());
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
        // The Tab reason imitates arrival by keyboard, the case in which the ring has to be seen.
        box->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(box->focusRingShown());
        test::saveScreenshot(screen(), scheme == ColorScheme::dark ? "housekeeping-focus-dark"
                                                                   : "housekeeping-focus-light");
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

// One row of the housekeeping test: the index age in seconds or none, whether the box is ticked,
// whether Return is used instead of the button, and the whole hours the report must carry. The
// name becomes part of the test's name, so it must be unique and plain letters or digits.
struct HousekeepingCase {
    const char* name;
    std::optional<double> age;
    bool tick;
    bool byReturn;
    std::int64_t hours;
};

class HousekeepingChoiceTest : public PreStageScreensTest,
                               public ::testing::WithParamInterface<HousekeepingCase> {};

TEST_P(HousekeepingChoiceTest, ContinueAndReturnReportTheChoiceAndTheWholeHours) {
    const auto& c = GetParam();
    started();
    model().brewHousekeepingResume = SetupFlowModel::BrewHousekeepingResume::firstStage;
    // Set after started() so that starting the model cannot replace it, and before the run is
    // entered so that the page is built with this age.
    model().brewIndexStaleAge = c.age;
    enterRun(test::workflowOf({{"homebrew"}, {"git"}}), shellProfile(Shell::zsh(), true), {},
             Step::brewHousekeeping());
    if (c.tick)
        find<QCheckBox>("refresh-brew-index")->setChecked(true);
    // The screen's own selection follows the box at once, before anything is confirmed. The
    // model's accepted flag is checked at the end, after the choice has been sent.
    EXPECT_EQ(screen().selections().brewHousekeepingAccepted, c.tick);
    if (c.byReturn) {
        // Return goes to the page and not to the button, so this checks that the page itself takes
        // the key as its continue action.
        QTest::keyClick(screen().page(), Qt::Key_Return);
        settle();
    } else {
        click("brew-housekeeping-continue");
    }
    const auto data = telemetry.only("brew_index_refresh_choice");
    EXPECT_EQ(data.at("accepted"), JSONValue::boolean(c.tick));
    EXPECT_EQ(data.at("index_age_hours"), JSONValue::integer(c.hours));
    EXPECT_EQ(model().brewIndexRefreshAccepted, c.tick);
    EXPECT_NE(model().step.get(), Step::brewHousekeeping());
}

// The ages cover the rounding and the missing value: 86'400 seconds is exactly 24 hours, 7'199 is
// one second short of two hours and must be cut down to 1, and no age is reported as 0. Between
// them the rows use both states of the box and both ways to continue.
INSTANTIATE_TEST_SUITE_P(Choices, HousekeepingChoiceTest,
                         ::testing::Values(HousekeepingCase{"untouched", 86'400, false, false, 24},
                                           HousekeepingCase{"tickedByReturn", 7'199, true, true, 1},
                                           HousekeepingCase{"noAge", std::nullopt, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace QRVN_UNITY_ID
} // namespace qrvn
