/*
 * Drives the satisfaction card through clicks and direct calls and checks what comes out of it:
 * telemetry events, the stored flag, callbacks to the host, geometry and pixels. Picking a score
 * hands the host a submit action; running that action, or calling submit(), sends the event, sets
 * the flag and takes the action back. The fixture's recorders outlive its card, so tests read the
 * effects from them as well as from the card. A test that needs several cards builds its own, with
 * a fresh guard where each one has to send.
 */
#include "views/SatisfactionFeedbackCard.h"

#include "fakes/ManualClock.h"
#include "fakes/RecordingKeyValueStore.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ProductConfig.h"
#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"
#include "views/ScreenTestSupport.h"
#include "views/ThemedText.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

// A card with a fresh once-only key and store, recording what it hands its host.
class SatisfactionCardTest : public test::ControlTest {
protected:
    // Comes first because members are built in declaration order, so the edition is in place
    // before the card exists; flagKey() reads the same current config.
    test::ScopedEdition edition{ProductConfig::apps()};
    test::TelemetryRecorder telemetry;
    test::RecordingKeyValueStore store;
    // Holds the once-only keys. A test can claim one ahead of the card to stand in for another
    // sender.
    EmitGuard guard;
    int submittedCalls = 0;
    int dismissedCalls = 0;
    std::vector<bool> pendingHanded; // true: an action, false: nothing
    // The latest action handed over, empty again after a submission or a dismissal. Calling it
    // submits the way the host would.
    SatisfactionFeedbackCard::SubmitAction pending;

    // Declared last so that the store, the guard and the counters its callbacks write to are built
    // before it and destroyed after it.
    SatisfactionFeedbackCard card{store, guard,
                                  SatisfactionFeedbackCard::Actions{
                                      .onSubmitted = [this] { ++submittedCalls; },
                                      .onPendingScoreChanged =
                                          [this](SatisfactionFeedbackCard::SubmitAction action) {
                                              // The test for an action comes before the move,
                                              // which may leave the parameter empty.
                                              pendingHanded.push_back(bool(action));
                                              pending = std::move(action);
                                          },
                                      .onDismissed = [this] { ++dismissedCalls; },
                                  }};

    std::string flagKey() const {
        return ProductConfig::current().userDefaultsPrefix + ".nps_submitted";
    }
    // A missing or hidden prompt gives a null QString, which compares equal to an empty one.
    // Visibility is asked relative to the card, so the answer doesn't depend on the card itself
    // being on screen.
    QString promptShown() {
        auto* prompt = card.findChild<ThemedText*>("satisfaction-prompt");
        return prompt && prompt->isVisibleTo(&card) ? prompt->text() : QString();
    }
};

// The store is checked as well as the events because the two are separate: a submission can set
// the flag without sending anything, as the claimed-key test shows.
TEST_F(SatisfactionCardTest, SubmittingWithoutAScoreDoesNothing) {
    card.submit();
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_TRUE(store.changes().empty());
    EXPECT_EQ(submittedCalls, 0);
    EXPECT_TRUE(pendingHanded.empty());
}

// The bands run 0 to 6, 7 to 8 and 9 to 10, and the cases are the two ends of each, so a boundary
// that moves by one fails here.
TEST_F(SatisfactionCardTest, EachScoreBandHasItsPrompt) {
    card.show();
    EXPECT_EQ(promptShown(), QString()) << "no prompt before a score";
    const QString problem = "What was a problem? Even a few words will tell me what I should fix.";
    const QString ten = "What would have made this a 10?";
    const QString glad = "Glad you liked it! What are you trying to accomplish?";
    struct Case {
        int score;
        QString prompt;
    } cases[] = {{0, problem}, {6, problem}, {7, ten}, {8, ten}, {9, glad}, {10, glad}};
    for (const auto& c : cases) {
        QTest::mouseClick(card.scoreButton(c.score), Qt::LeftButton);
        EXPECT_EQ(card.score(), c.score);
        EXPECT_EQ(promptShown(), c.prompt) << c.score;
        // Goes through all eleven circles, so a circle left checked from the previous pick is
        // caught too.
        for (int value = 0; value <= 10; ++value)
            EXPECT_EQ(card.scoreButton(value)->isChecked(), value == c.score) << value;
    }
    // Six picks give six actions with no empty one between them: a new pick replaces the action
    // without first taking the old one back.
    EXPECT_EQ(pendingHanded, std::vector<bool>(6, true)) << "every pick hands a submit action";
}

TEST_F(SatisfactionCardTest, EachCircleIsFoundByItsScoresName) {
    card.show();
    // Counts down so that each click changes the score. findChild compares whole names, so the
    // lookup for 1 can't return the circle for 10.
    for (int value = 10; value >= 0; --value) {
        auto* circle =
            card.findChild<QAbstractButton*>(QStringLiteral("satisfaction-score-%1").arg(value));
        ASSERT_NE(circle, nullptr) << value;
        QTest::mouseClick(circle, Qt::LeftButton);
        EXPECT_EQ(card.score(), value);
    }
}

TEST(SatisfactionCardEasing, EaseOutRunsAheadOfTimeAndEndsOnTheMark) {
    EXPECT_DOUBLE_EQ(SatisfactionFeedbackCard::easeOut(0), 0);
    EXPECT_NEAR(SatisfactionFeedbackCard::easeOut(1), 1, 1e-9);
    double before = 0;
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const double eased = SatisfactionFeedbackCard::easeOut(t);
        EXPECT_GT(eased, t) << "an ease-out shows more of the change than of the time: " << t;
        EXPECT_GT(eased, before) << t;
        // Keeps the last value so that the next one must be larger: the curve has to rise at each
        // sampled time.
        before = eased;
    }
    // Times outside 0 to 1 are held at the ends, so a frame that comes late, say at twice the
    // duration, still gets the finished value.
    EXPECT_EQ(SatisfactionFeedbackCard::easeOut(-1), 0);
    EXPECT_NEAR(SatisfactionFeedbackCard::easeOut(2), 1, 1e-9);
}

// Each animation step takes two calls in this order: advance the clock, then let the card read it
// with advanceAnimation(). Of the 0.2 seconds in total, the first 0.1 lands half way and the
// second at the end.
TEST_F(SatisfactionCardTest, PickingAScoreFillsItsCircleOverOneFifthOfASecondOnTheCardsClock) {
    auto clock = std::make_shared<test::ManualClock>();
    // Set before the pick, so that the animation's start is read from the same clock as its later
    // steps.
    card.setAnimationClock(clock);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, 5000));
    // The grabbed image may be larger than the widget on a dense screen, so the sample point is
    // derived from the image's own size. A 36 by 36 image is read at (18, 8).
    const auto centreOf = [&](int score) {
        QAbstractButton* circle = card.scoreButton(score);
        const QImage image = circle->grab().toImage();
        // Off the number, inside the border.
        return QColor(image.pixel(image.width() / 2, image.height() / 6 + 2)).rgb();
    };
    const QRgb card0 = tokenAt(QRVNTheme::card, ColorScheme::light).rgb();
    const QRgb ink = tokenAt(QRVNTheme::ink, ColorScheme::light).rgb();
    // The opacity effect sits on the prompt's parent, so whatever else that parent holds fades
    // together with the prompt.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(
        card.findChild<ThemedText*>("satisfaction-prompt")->parentWidget()->graphicsEffect());
    ASSERT_NE(fade, nullptr);

    card.pickScore(7);
    EXPECT_TRUE(card.scoreButton(7)->isChecked()) << "the state changes at once";
    EXPECT_TRUE(card.isAnimating());
    EXPECT_EQ(centreOf(7), card0);
    EXPECT_TRUE(fade->isEnabled());
    EXPECT_DOUBLE_EQ(fade->opacity(), 0);

    clock->advance(0.1);
    card.advanceAnimation();
    const QRgb halfway = centreOf(7);
    EXPECT_NE(halfway, card0);
    EXPECT_NE(halfway, ink);
    EXPECT_GT(fade->opacity(), 0.5) << "ease-out: past half at half time";
    EXPECT_LT(fade->opacity(), 1.0);

    clock->advance(0.1);
    card.advanceAnimation();
    EXPECT_FALSE(card.isAnimating());
    EXPECT_EQ(centreOf(7), ink);
    // A finished fade switches its effect off, and Qt then paints the widget as if it had none.
    EXPECT_FALSE(fade->isEnabled());

    // A new pick fills the new circle and empties the old; the prompt is already there.
    card.setComment("kept");
    card.pickScore(3);
    EXPECT_EQ(centreOf(7), ink);
    EXPECT_EQ(centreOf(3), card0);
    EXPECT_FALSE(fade->isEnabled());
    // A single step of 0.2 covers the whole duration, so both circles go straight to their end
    // colours.
    clock->advance(0.2);
    card.advanceAnimation();
    EXPECT_EQ(centreOf(7), card0);
    EXPECT_EQ(centreOf(3), ink);
    EXPECT_EQ(card.comment(), "kept");
}

TEST_F(SatisfactionCardTest, ChangingTheScoreKeepsTheComment) {
    card.pickScore(3);
    card.setComment("slow download");
    card.pickScore(9);
    EXPECT_EQ(card.comment(), "slow download");
    // This is the action from the second pick, so it has to send 9 together with the comment
    // entered before that pick.
    pending();
    const auto data = telemetry.only("nps_submitted");
    EXPECT_EQ(data.at("score"), JSONValue::integer(9));
    EXPECT_EQ(data.at("reason"), JSONValue::string("slow download"));
}

// A comment with nothing left after trimming is sent as null, not as an empty string, and 600
// characters are cut to 500. Only the address or the user's folder name is replaced; the words
// around it stay.
TEST_F(SatisfactionCardTest, TheCommentIsScrubbedTrimmedAndCut) {
    struct Case {
        std::string name;
        QString comment;
        JSONValue reason;
    } cases[] = {
        {"blank", " \n\t \n ", JSONValue::null()},
        {"empty", "", JSONValue::null()},
        {"trimmed", "\n  great app \n", JSONValue::string("great app")},
        {"600 characters", QString(600, 'a'), JSONValue::string(std::string(500, 'a'))},
        {"an e-mail address", "mail ann@example.com back", JSONValue::string("mail <email> back")},
        {"a home folder", "it broke in /Users/alex/x", JSONValue::string("it broke in /Users/~/x")},
    };
    for (const auto& c : cases) {
        test::TelemetryRecorder recorder; // fresh events
        // One guard for all the cases would let only the first submission through, as its key
        // would then be taken.
        EmitGuard freshGuard;
        test::RecordingKeyValueStore freshStore;
        // The empty Actions leave all callbacks unset, so these cases also run a submission with
        // no host listening.
        SatisfactionFeedbackCard fresh(freshStore, freshGuard, {});
        fresh.pickScore(5);
        fresh.setComment(c.comment);
        fresh.submit();
        const auto data = recorder.only("nps_submitted");
        EXPECT_EQ(data.at("score"), JSONValue::integer(5)) << c.name;
        EXPECT_EQ(data.at("reason"), c.reason) << c.name;
    }
}

TEST_F(SatisfactionCardTest, SubmittingSendsOnceSetsTheFlagAndClearsThePendingAction) {
    QTest::mouseClick(card.scoreButton(8), Qt::LeftButton);
    ASSERT_TRUE(pending);
    pending();
    EXPECT_EQ(telemetry.only("nps_submitted").at("score"), JSONValue::integer(8));
    // Comparing the whole list of changes also catches a second write or a write under another
    // key.
    EXPECT_EQ(store.changes(),
              (std::vector<test::RecordingKeyValueStore::Change>{{flagKey(), KeyValue(true)}}));
    EXPECT_TRUE(flagKey().ends_with(".qrvn.apps.nps_submitted"));
    EXPECT_EQ(submittedCalls, 1);
    // The pick hands over an action, and the submission replaces it with an empty one.
    EXPECT_EQ(pendingHanded, (std::vector<bool>{true, false}));
    EXPECT_TRUE(card.isVisibleTo(nullptr) || !card.didDismiss()) << "the host hides it";
}

// The key decides only whether the event is sent. The flag and the host's callback follow either
// way, so the card still ends up as submitted.
TEST_F(SatisfactionCardTest, AClaimedKeySendsNothingButStillSetsTheFlag) {
    ASSERT_TRUE(guard.claim("satisfaction_resolved")); // the workflow controller came first
    card.pickScore(10);
    card.submit();
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_TRUE(store.boolean(flagKey()));
    EXPECT_EQ(submittedCalls, 1);
}

TEST_F(SatisfactionCardTest, DismissingAfterASubmissionSendsNoDismissalButHidesAndCalls) {
    card.show();
    card.pickScore(4);
    card.submit();
    QTest::mouseClick(card.findChild<QPushButton*>("satisfaction-dismiss"), Qt::LeftButton);
    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.at(0).name, "nps_submitted");
    EXPECT_EQ(dismissedCalls, 1);
    EXPECT_FALSE(card.isVisible());
    // In order: the pick, the submission, the dismissal. Dismissing hands over an empty action
    // even when none is pending any more.
    EXPECT_EQ(pendingHanded, (std::vector<bool>{true, false, false}));
    card.dismiss();
    EXPECT_EQ(dismissedCalls, 1) << "a second dismissal does nothing";
}

TEST_F(SatisfactionCardTest, DismissingFirstSendsTheDismissalAndDropsThePickedScore) {
    card.show();
    card.pickScore(2);
    card.dismiss();
    EXPECT_EQ(telemetry.events().size(), 1u);
    telemetry.only("nps_dismissed");
    EXPECT_EQ(pendingHanded, (std::vector<bool>{true, false}));
    EXPECT_FALSE(card.isVisible());
    // The flag stands for a submission, so a dismissal leaves the store untouched.
    EXPECT_TRUE(store.changes().empty());
}

TEST_F(SatisfactionCardTest, TheCardIsItsFixedWidthWithElevenCirclesSixApart) {
    card.show();
    // The prompt is hidden until there is a score, so one is picked to bring that part into the
    // layout before measuring.
    card.pickScore(7);
    card.adjustSize();
    EXPECT_EQ(card.cardRect().width(), 492);
    const QRect first = card.scoreButton(0)->geometry();
    const QRect last = card.scoreButton(10)->geometry();
    EXPECT_EQ(first.size(), QSize(36, 36));
    // QRect::right() is the last column inside the rectangle, so a gap is the difference less one,
    // and a width the difference plus one.
    EXPECT_EQ(card.scoreButton(1)->geometry().left() - first.right() - 1, 6);
    // Eleven circles of 36 and ten gaps of 6: 396 + 60 = 456.
    EXPECT_EQ(last.right() - first.left() + 1, 456);
    auto* editor = card.findChild<QPlainTextEdit*>("satisfaction-comment");
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor->parentWidget()->height(), 60);
    EXPECT_LE(editor->parentWidget()->height(), 90);
}

TEST_F(SatisfactionCardTest, TheHeaderRuleAndOpenCirclesAreSofterInTheDark) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        test::PaperHost host(QSize(520, 320));
        // Declared after its parent, so it is destroyed first and has left the host before the
        // host deletes its children.
        SatisfactionFeedbackCard shown(store, guard, {}, &host);
        shown.move(10, 10);
        shown.adjustSize();
        host.show();
        const QImage image = test::snapshot(host);
        // In the dark the ink is 70 percent opaque, so the expected line colour is the ink blended
        // over the card colour; in the light it is plain ink.
        const QColor ink = test::withAlpha(QRVNTheme::ink.resolved(scheme),
                                           scheme == ColorScheme::dark ? 0.7 : 1.0);
        const QColor cardColour = QRVNTheme::card.resolved(scheme);
        const QColor paperShade = QRVNTheme::paperShade.resolved(scheme);
        // An open circle: its border at the top centre, the card colour inside.
        const QRect circle = QRect(shown.scoreButton(5)->mapTo(&host, QPoint(0, 0)), QSize(36, 36));
        EXPECT_PIXEL(image, QPoint(circle.center().x(), circle.top() + 1),
                     test::over(ink, cardColour));
        // Twelve below the centre is clear of the number yet still inside the border: row 29 of
        // rows 0 to 35.
        EXPECT_PIXEL(image, QPoint(circle.center().x(), circle.center().y() + 12), cardColour);
        // The header strip, and its 2-point rule below it.
        auto* rule = shown.findChild<QWidget*>("headerRule");
        ASSERT_NE(rule, nullptr);
        // Four points above the rule lies the strip. The rule's rows 0 and 1 are both sampled to
        // prove its thickness, and it blends with the card colour, not with the strip's shade.
        const QPoint ruleAt = rule->mapTo(&host, QPoint(60, 0));
        EXPECT_PIXEL(image, ruleAt - QPoint(0, 4), paperShade);
        EXPECT_PIXEL(image, ruleAt, test::over(ink, cardColour));
        EXPECT_PIXEL(image, ruleAt + QPoint(0, 1), test::over(ink, cardColour));
    }
}

// Saved under <build>/screenshots/ for a person to look at.
TEST_F(SatisfactionCardTest, IsDrawnOnThePaperInBothLooks) {
    // QImage::save() doesn't create folders, and mkpath() also succeeds when the folder already
    // exists.
    QDir().mkpath(QRVN_SCREENSHOT_DIR);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        test::PaperHost host(QSize(1000, 720));
        auto* column = new QVBoxLayout(&host);
        auto* shown = new SatisfactionFeedbackCard(store, guard, {});
        shown->pickScore(8);
        shown->setComment("It found every app I wanted.");
        // The layout is installed on the host, so the host becomes the card's parent and deletes
        // it.
        column->addWidget(shown, 0, Qt::AlignCenter);
        host.show();
        // Forces the layout now, so that the positions mapped below are the ones in the snapshot.
        column->activate();
        const QImage image = test::snapshot(host);
        const QString look = scheme == ColorScheme::dark ? "dark" : "light";
        EXPECT_TRUE(
            image.save(QString(QRVN_SCREENSHOT_DIR) + "/satisfaction-card-" + look + ".png"));
        EXPECT_PIXEL(image, QPoint(2, 2), QRVNTheme::paper.resolved(scheme));
        // The card's body is the card colour, just inside its left edge below the scores.
        const QPoint body = shown->mapTo(&host, QPoint(8, shown->cardRect().bottom() - 8));
        EXPECT_PIXEL(image, body, QRVNTheme::card.resolved(scheme));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
