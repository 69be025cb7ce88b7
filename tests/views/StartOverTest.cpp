// The workflow screen's way back to the welcome screen: a button named for what it does, in a
// row of its own at the page margin, that asks before it drops answers or finished installs.

#include "views/CrayonButton.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenshotSupport.h"
#include "views/SetupWorkflowView.h"
#include "views/WorkflowScreenFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;

class StartOverTest : public test::WorkflowScreenTest {
protected:
    // Looked up at each call and not kept, because fresh() drops the screen this button belongs
    // to.
    CrayonButton* back() { return button("navigation-back"); }
    // A fresh screen pushed above the welcome screen, on the login-shell notice.
    void fresh() {
        dropScreen();
        // Streams of the run before go too: finishAnInstall() waits for the list to be non-empty
        // and takes its last entry, so a leftover would end that wait at once and receive the
        // completion meant for the new install.
        heldStreams.clear();
        stepRunHook = [](StepRunEnvironment& run) {
            run.postInstallCheck = [](const PostInstallCheck&) -> std::optional<std::string> {
                return std::nullopt; // installed
            };
        };
        // One entry on the path stands for the workflow screen above the welcome screen, so the
        // tests read size 1 as "stayed" and an empty path as "left".
        navigation.setPath({Screen::setupWorkflow});
        show(Step::loginShellNotice());
    }
    // An install that ends well, closed with Continue.
    void finishAnInstall() {
        // Setting the pending install makes the screen open a stream; the test plays the installer
        // on it, sending exit code 0 and then the end. The function returns void because
        // ASSERT_TRUE leaves it with a bare return.
        SetupFlowModel::PendingInstall install;
        install.id = "homebrew";
        install.title = "Installing Homebrew";
        install.remediations = {SetupRemediation::installHomebrew()};
        model().pendingInstall.set(install);
        settle();
        ASSERT_TRUE(pumpUntil([&] { return !heldStreams.empty(); }));
        heldStreams.back().send(SetupRemediationRunner::Event::completed(0));
        heldStreams.back().finish();
        // The button is looked up again on each turn of the wait, since it need not exist until
        // the completion has been handled. Null and hidden both count as not yet.
        ASSERT_TRUE(pumpUntil([&] {
            auto* done = button("setup-action-continue");
            return done && done->isVisible();
        }));
        button("setup-action-continue")->click();
        settle();
    }
};

// Four kinds of work times two ways of pressing make eight runs, each on a fresh screen. Where the
// screen asks, the press comes twice, first declined and then accepted; a fresh run leaves on its
// single press with no question.
TEST_F(StartOverTest, ItAsksBeforeDroppingAnswersOrFinishedInstallsAndStaysByDefault) {
    const struct {
        const char* name;
        std::function<void()> work;
        bool asks;
    } cases[] = {
        {"a fresh run", [] {}, false},
        {"an answer", [this] { model().questionAnswers["role"] = "student"; }, true},
        {"a finished stage", [this] { model().completedThisRun.insert("browsers"); }, true},
        {"a finished install", [this] { finishAnInstall(); }, true},
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Space on the button",
         [this] {
             // The reason matters: the button gives up a focus that arrives with
             // Qt::OtherFocusReason, which the next test checks, so a plain setFocus() would not
             // do here.
             back()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(back(), Qt::Key_Space);
         }},
        {"the shortcut",
         [this] {
             // Sent to the page and not to the button, so this way doesn't depend on the button
             // having the focus. Qt's ControlModifier is the Command key on macOS.
             QTest::keyClick(screen().page(), Qt::Key_BracketLeft, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases)
        for (const auto& [way, press] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            fresh();
            c.work();
            // Cleared after the work is set up, so the counts below cover nothing but the presses
            // of this run.
            dialogs->questions.clear();
            if (c.asks) {
                dialogs->questionAnswers = {false};
                press();
                settle();
                // An ASSERT, since the next lines read the first question and an empty list must
                // end the test here.
                ASSERT_EQ(dialogs->questions.size(), 1u)
                    << "holds work: " << screen().holdsUserWork();
                const auto asked = dialogs->questions[0];
                const auto expected = SetupWorkflowView::leaveQuestion();
                EXPECT_EQ(asked.message, expected.message);
                EXPECT_EQ(asked.firstButton, expected.firstButton);
                EXPECT_TRUE(asked.secondIsDefault) << "staying is the default";
                EXPECT_EQ(navigation.path().size(), 1u) << "declined: the run stays";
                // The "Space" way put the focus on the button before the press, so this shows that
                // declining doesn't leave it there.
                EXPECT_NE(QApplication::focusWidget(), back());
                dialogs->questionAnswers = {true};
            }
            // The second press of a run that asks, the first and last of one that doesn't. Both
            // must end on the welcome screen.
            press();
            settle();
            // One question declined and one accepted add up to 2, as the list isn't cleared
            // between the presses.
            EXPECT_EQ(dialogs->questions.size(), c.asks ? 2u : 0u);
            EXPECT_TRUE(navigation.path().empty()) << "back at the welcome screen";
        }
}

TEST_F(StartOverTest, ItKeepsTheFocusTheWindowGivesBackButNeverTakesALeftoverOne) {
    fresh();
    // Qt::OtherFocusReason is what setFocus() passes when no reason is named, so it stands for
    // focus that lands on the button without the user moving it there.
    const std::pair<Qt::FocusReason, bool> reasons[] = {
        {Qt::TabFocusReason, true},           {Qt::ActiveWindowFocusReason, true},
        {Qt::PopupFocusReason, true},         {Qt::OtherFocusReason, false},
    };
    for (const auto& [reason, keeps] : reasons) {
        SCOPED_TRACE(int(reason));
        // Each round starts from the page: a button that kept the focus from the round before
        // would get no new focus event, and the reason under test would go unseen.
        screen().page()->setFocus(Qt::OtherFocusReason);
        settle();
        back()->setFocus(reason);
        settle();
        EXPECT_EQ(back()->hasFocus(), keeps);
    }
}

TEST_F(StartOverTest, ItStandsInARowOfItsOwnAtThePageMarginInBothLooks) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString look = scheme == ColorScheme::dark ? "dark" : "light";
        // The scheme is set before fresh(), so the screen is built in the look under test.
        Appearance::shared().setScheme(scheme);
        fresh();
        EXPECT_EQ(back()->text(), "‹ Start over");
        EXPECT_EQ(back()->style(), CrayonButton::Style::tertiary);
        // The page margin is worked out from the width, so two widths show that the button follows
        // it and isn't merely at a fixed offset.
        for (const int width : {1000, 900}) {
            SCOPED_TRACE(look.toStdString() + " " + std::to_string(width));
            screen().resize(width, 720);
            settle();
            // controlRect() is in the button's own coordinates, so its corner is mapped to the
            // screen before it is compared with the margin. It is the control that must line up,
            // not the widget around it.
            const QRect control(back()->mapTo(&screen(), back()->controlRect().topLeft()),
                                back()->controlRect().size());
            EXPECT_EQ(control.left(), ScreenScaffold::pageMargin(width));
            QWidget* page = screen().page();
            const int pageTop = page->mapTo(&screen(), QPoint(0, 0)).y();
            EXPECT_GE(pageTop, back()->geometry().bottom()) << "the page starts below the row";

            // The row is the page's paper; nothing of the page, scrolled or not, runs under it.
            const QImage image = test::snapshot(screen());
            // The sample is 12 pixels in from the right edge, x = 988 at width 1000, level with
            // the middle of the button. That is the far end of the row from the button, where page
            // content under the row would show.
            EXPECT_PIXEL(image, QPoint(width - 12, back()->geometry().center().y()),
                         QRVNTheme::paper.resolved(scheme));
            settle();
        }
        // The width loop ends at 900, so the size goes back to 1000 to give both looks'
        // screenshots the same dimensions.
        screen().resize(1000, 720);
        settle();
        test::saveScreenshot(screen(), "start-over-row-" + look);
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
