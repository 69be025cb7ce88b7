/*
 * Drives real buttons with simulated mouse and key events and checks three things: how often the
 * action ran, where the press animation stands, and which pixels are drawn. A manual clock
 * replaces real time, so the animation moves only when a test advances it and can be inspected
 * halfway. Expected colours are the light values of the tokens, which holds because the fixture
 * leaves the shared appearance light after each test. Most tests take a picture at rest first and
 * compare later pictures with it.
 */
#include "views/CrayonButton.h"
#include "views/PressLift.h"

#include "fakes/ManualClock.h"
#include "views/ControlTestSupport.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::PaperHost;
using Style = CrayonButton::Style;
using Size = CrayonButton::Size;

// A button placed at (20, 20) in a paper host, on a manual clock, counting its action's runs.
struct PlacedButton {
    // Declared before the button pointer because members are initialised in this order and the
    // button takes the host as its parent. The host also owns the button and deletes it.
    PaperHost host;
    // Shared with the button, so advancing it here moves the button's animation.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    int runs = 0;
    CrayonButton* button;

    // The action captures this, so the count belongs to this very object. No layout is involved:
    // the button is moved and sized by hand, which keeps its position in the host known.
    PlacedButton(const QString& title, Style style, bool enabled,
                 std::optional<double> minWidth = std::nullopt)
        : button(new CrayonButton(
              title, style, Size::regular, enabled, minWidth, [this] { ++runs; }, &host)) {
        // Set before any press, so that no animation starts on another clock.
        button->setClock(clock);
        button->move(20, 20);
        button->resize(button->sizeHint());
        host.show();
    }

    // The resting control, in the host's coordinates.
    QRect control() const { return button->controlRect().translated(button->pos()); }
    // In the button's own coordinates, as QTest's mouse functions expect, while control() is in
    // the host's coordinates for reading pixels.
    QPoint centre() const { return button->controlRect().center(); }
    QImage image() { return test::snapshot(host); }
};

class CrayonButtonTest : public test::ControlTest {};

// The light value whatever the current scheme is, so it is right only while the appearance is
// light.
QColor ink() {
    return QRVNTheme::ink.light();
}
QColor paper() {
    return QRVNTheme::paper.light();
}
QColor shadowOnPaper(double opacity) {
    return test::over(test::withAlpha(ink(), opacity), paper());
}

// Tries each style with a new button, so the run count starts at 0 every time.
TEST_F(CrayonButtonTest, ADisabledButtonRunsNothingAndDoesNotMove) {
    for (Style style : {Style::primary, Style::secondary, Style::help, Style::tertiary}) {
        SCOPED_TRACE(static_cast<int>(style));
        PlacedButton placed(QStringLiteral("Continue"), style, false);
        const QImage atRest = placed.image();
        const QRect c = placed.control();
        EXPECT_PIXEL(atRest, QPoint(c.left() + 8, c.center().y()), QRVNTheme::disabledFill.light());
        EXPECT_PIXEL(atRest, QPoint(c.right() + 2, c.center().y()), shadowOnPaper(0.16));
        EXPECT_PIXEL(atRest, QPoint(c.right() + 3, c.center().y()), paper());

        QTest::mousePress(placed.button, Qt::LeftButton, {}, placed.centre());
        // Waits out a full animation, so a movement that had started would have ended and would
        // show.
        placed.clock->advance(PressLift::kDurationSeconds);
        EXPECT_EQ(placed.button->pressLift().contentOffset(), QPointF(0, 0));
        // Compares whole images exactly, without the tolerance used for single pixels.
        EXPECT_EQ(placed.image(), atRest);
        QTest::mouseRelease(placed.button, Qt::LeftButton, {}, placed.centre());
        // The keyboard is tried after the mouse, as it is a separate way to trigger a button.
        QTest::keyClick(placed.button, Qt::Key_Space);
        EXPECT_EQ(placed.runs, 0);
    }
}

// Follows one press from rest to fully sunk and back, checking both the numbers and the drawn
// pixels at the ends.
TEST_F(CrayonButtonTest, APressedPrimarySinksOntoItsShadowWithinTheAnimation) {
    PlacedButton placed(QStringLiteral("Continue"), Style::primary, true);
    const QRect c = placed.control();
    const int y = c.center().y();
    const QImage atRest = placed.image();
    EXPECT_PIXEL(atRest, QPoint(c.left(), y), ink());
    for (int dx : {1, 2, 3})
        EXPECT_PIXEL(atRest, QPoint(c.right() + dx, y), shadowOnPaper(0.28));
    EXPECT_PIXEL(atRest, QPoint(c.right() + 4, y), paper());

    // A reference to the button's own state, so it shows each new position as the clock advances.
    const PressLift& lift = placed.button->pressLift();
    QTest::mousePress(placed.button, Qt::LeftButton, {}, placed.centre());
    EXPECT_EQ(lift.contentOffset(), QPointF(0, 0)) << "the press starts where the button rests";
    // Half the time at a steady speed would give an offset of exactly 1. A value between 1 and 2
    // shows a fast start that has not yet finished.
    placed.clock->advance(PressLift::kDurationSeconds / 2);
    EXPECT_GT(lift.contentOffset().x(), 1.0) << "eased out: past halfway at half time";
    EXPECT_LT(lift.contentOffset().x(), 2.0);
    placed.clock->advance(PressLift::kDurationSeconds / 2);
    EXPECT_EQ(lift.contentOffset(), QPointF(2, 2));
    // The shadow's offset is measured from the moved content: 3 at rest minus the 2 the content
    // has sunk leaves 1. The shadow itself therefore stays in place on the page.
    EXPECT_EQ(lift.shadowOffset(CrayonButton::restingShadow(Style::primary, true)), QPointF(1, 1));
    EXPECT_FALSE(lift.isAnimating());

    const QImage pressed = placed.image();
    EXPECT_PIXEL(pressed, QPoint(c.left(), y), paper()) << "the outline moved away";
    EXPECT_PIXEL(pressed, QPoint(c.left() + 2, y), ink());
    EXPECT_PIXEL(pressed, QPoint(c.right() + 2, y), ink()) << "the content covers its shadow";
    EXPECT_PIXEL(pressed, QPoint(c.right() + 3, y), shadowOnPaper(0.28))
        << "one point of shadow is left beyond the content";
    // Holding the button down runs nothing; the action belongs to the release.
    EXPECT_EQ(placed.runs, 0);

    QTest::mouseRelease(placed.button, Qt::LeftButton, {}, placed.centre());
    // Checked before the clock moves on, so the action does not wait for the button to rise again.
    EXPECT_EQ(placed.runs, 1);
    placed.clock->advance(PressLift::kDurationSeconds);
    EXPECT_EQ(lift.contentOffset(), QPointF(0, 0));
    EXPECT_EQ(placed.image(), atRest);
}

// The setting is shared by the process, and the fixture's TearDown clears it for the next test.
TEST_F(CrayonButtonTest, WithReduceMotionAPressNeitherMovesNorAnimates) {
    Appearance::shared().setReduceMotion(true);
    PlacedButton placed(QStringLiteral("Continue"), Style::primary, true);
    const QImage atRest = placed.image();
    const PressLift& lift = placed.button->pressLift();

    QTest::mousePress(placed.button, Qt::LeftButton, {}, placed.centre());
    EXPECT_FALSE(lift.isAnimating());
    // The steps add up: the offsets are read after 0, then half, then one and a half durations
    // since the press.
    for (double step : {0.0, PressLift::kDurationSeconds / 2, PressLift::kDurationSeconds}) {
        placed.clock->advance(step);
        EXPECT_EQ(lift.contentOffset(), QPointF(0, 0));
        EXPECT_EQ(lift.shadowOffset(CrayonButton::restingShadow(Style::primary, true)),
                  QPointF(3, 3));
    }
    // While held, the button looks exactly as it does at rest.
    EXPECT_EQ(placed.image(), atRest);
    QTest::mouseRelease(placed.button, Qt::LeftButton, {}, placed.centre());
    EXPECT_EQ(placed.runs, 1) << "the button still works";
}

// Tries distances on both sides of the limit: a move of 10 keeps the press and 11 ends it.
TEST_F(CrayonButtonTest, APressThatMovesTooFarIsLetGo) {
    struct Case {
        int distance;
        bool stillPressed;
        int runs;
    };
    for (const Case c : {Case{9, true, 1}, Case{10, true, 1}, Case{11, false, 0}}) {
        SCOPED_TRACE(c.distance);
        // The button is wider than its title by at least 44, so a point 11 to the right of the
        // centre is still on it. It is the distance that ends the press, not leaving the button.
        PlacedButton placed(QStringLiteral("A wide enough button"), Style::secondary, true);
        const QPoint start = placed.centre();
        // A move has no button that changed but does have one held, which is what makes it a drag.
        // sendEvent delivers it at once, so the state can be read straight after.
        auto move = [&](QPoint to) {
            QMouseEvent event(QEvent::MouseMove, to, placed.button->mapToGlobal(to), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(placed.button, &event);
        };
        QTest::mousePress(placed.button, Qt::LeftButton, {}, start);
        move(start + QPoint(c.distance, 0));
        EXPECT_EQ(placed.button->pressLift().isPressed(), c.stillPressed);
        move(start); // coming back does not press again
        EXPECT_EQ(placed.button->pressLift().isPressed(), c.stillPressed);
        // Released at the starting point, well inside the button, so whether the action runs
        // depends only on whether the press survived.
        QTest::mouseRelease(placed.button, Qt::LeftButton, {}, start);
        EXPECT_EQ(placed.runs, c.runs);
    }
}

// The columns of `image` on row `y`, between `from` and `to`, that differ from `fill`.
std::pair<int, int> inkedColumns(const QImage& image, int y, int from, int to, QColor fill) {
    // Both stay at -1 when the row holds no ink, and callers test for that.
    int first = -1, last = -1;
    for (int x = from; x <= to; ++x) {
        // A wide tolerance of 40 ignores faint antialiased edges and counts only clearly different
        // pixels.
        if (!test::near(image.pixelColor(x, y), fill, 40)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST_F(CrayonButtonTest, AMinimumWidthKeepsTheTitleAtTheLeadingEdge) {
    PlacedButton placed(QStringLiteral("Go"), Style::primary, true, 260.0);
    const QRect c = placed.control();
    EXPECT_EQ(c.width(), 260);
    const QImage image = placed.image();
    int first = -1, last = -1;
    // The rows start inside the 2-point outline, and the columns begin 12 in from each side, so
    // neither the outline nor the corners are taken for text.
    for (int y = c.top() + 4; y < c.bottom() - 4; ++y) {
        auto [f, l] =
            inkedColumns(image, y, c.left() + 12, c.right() - 12, QRVNTheme::green.light());
        // A row without ink gives -1, which would win any search for the smallest column and so
        // has to be skipped. The largest column needs no such test, as -1 never raises it.
        if (f >= 0 && (first < 0 || f < first))
            first = f;
        last = std::max(last, l);
    }
    ASSERT_GE(first, 0) << "the title is drawn";
    // Leaves 2 points of play, since a letter's ink does not begin exactly at its origin.
    EXPECT_NEAR(first, c.left() + CrayonButton::kRegularHorizontalPadding, 2);
    // A third of 260 is 86, while a centred title would lie around column 130.
    EXPECT_LT(last, c.left() + c.width() / 3) << "not centred";
}

TEST_F(CrayonButtonTest, ALongTitleStaysOnOneLineAndWidensTheButton) {
    const QString title = QStringLiteral("Install every recommended app on this Mac in one go");
    PaperHost host(QSize(200, 120));
    auto* layout = new QHBoxLayout(&host);
    auto* button =
        new CrayonButton(title, Style::secondary, Size::regular, true, std::nullopt, [] {});
    layout->addWidget(button);
    // Fixes the window's width so the layout cannot widen it to fit, which leaves the button to
    // keep its full width beyond 200.
    host.setFixedWidth(200);
    host.show();
    host.layout()->activate();

    const QFontMetricsF metrics(QRVNTheme::font(QRVNTheme::buttonLabel));
    // The whole title on one line plus 44 of room at its sides; a shortened or wrapped title would
    // allow less.
    EXPECT_GE(button->controlRect().width(), metrics.horizontalAdvance(title) + 44);
    EXPECT_EQ(button->controlRect().height(), CrayonButton::kRegularHeight);

    // Every inked row of the title lies within one line's height.
    const QImage image = test::snapshot(*button);
    // The picture is of the button alone, so its own coordinates apply without moving them.
    const QRect c = button->controlRect();
    int top = -1, bottom = -1;
    for (int y = c.top() + 3; y < c.bottom() - 2; ++y) {
        if (inkedColumns(image, y, c.left() + 12, c.right() - 12, QRVNTheme::card.light()).first >=
            0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0);
    // The span counts both ends: ink from row 10 to row 25 is 16 rows. A second line of text would
    // make it taller than one line.
    EXPECT_LE(bottom - top + 1, metrics.height());
}

TEST_F(CrayonButtonTest, TheFocusRingShowsAfterTabNotAfterAClick) {
    PaperHost host;
    auto* first = new CrayonButton(
        QStringLiteral("First"), Style::secondary, Size::regular, true, std::nullopt, [] {}, &host);
    auto* second = new CrayonButton(
        QStringLiteral("Second"), Style::secondary, Size::regular, true, std::nullopt, [] {},
        &host);
    first->setGeometry(QRect(QPoint(20, 20), first->sizeHint()));
    second->setGeometry(QRect(QPoint(220, 20), second->sizeHint()));
    host.show();
    host.activateWindow();
    // Only an active window gives its widgets keyboard focus, so the focus checks below cannot
    // hold until this has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    const QColor ring = test::over(test::withAlpha(QRVNTheme::blue.light(), 0.55), paper());
    // Takes a new picture on each call and reads the column just outside the control's left edge,
    // where the ring is drawn.
    auto ringPixel = [&](CrayonButton* button) {
        const QRect c = button->controlRect().translated(button->pos());
        return test::snapshot(host).pixelColor(c.left() - 1, c.center().y());
    };

    QTest::mouseClick(first, Qt::LeftButton, {}, first->controlRect().center());
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->focusRingShown());
    EXPECT_TRUE(test::near(ringPixel(first), paper())) << test::describe(ringPixel(first));

    // Tab moves on to the second button, created after the first, and focus gained this way shows
    // the ring.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->focusRingShown());
    EXPECT_TRUE(test::near(ringPixel(second), ring)) << test::describe(ringPixel(second));
    EXPECT_TRUE(test::near(ringPixel(first), paper()));

    // A click takes focus back, which must clear the ring on the second button without showing one
    // on the first.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->controlRect().center());
    EXPECT_FALSE(first->focusRingShown());
    EXPECT_TRUE(test::near(ringPixel(first), paper()));
    EXPECT_TRUE(test::near(ringPixel(second), paper()));
}

TEST_F(CrayonButtonTest, AButtonIsAPushButtonAWindowCanMakeItsDefault) {
    PlacedButton placed(QStringLiteral("Continue & finish"), Style::primary, true);
    // A QPushButton answers Return only when it is the default or an auto-default button. The
    // ampersand in the title must also come back unchanged, though Qt reads one as a shortcut
    // mark.
    placed.button->setDefault(true);
    EXPECT_TRUE(placed.button->isDefault());
    EXPECT_EQ(placed.button->title(), QStringLiteral("Continue & finish")) << "verbatim";
    QTest::keyClick(placed.button, Qt::Key_Return);
    EXPECT_EQ(placed.runs, 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
