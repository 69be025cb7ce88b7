/*
 * Checks the help link in its two layers: a label that paints a card with a symbol tile and a
 * title, and a focus wrapper that adds the ring and turns clicks and Space into a signal. The look
 * is checked by drawing the host window and reading single pixels against theme colours, so the
 * geometry the widgets report is used to find the points. Both tests expect the light colours.
 */
#include "views/HelpLinkFocus.h"
#include "views/HelpLinkLabel.h"

#include "views/ControlTestSupport.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::PaperHost;

class HelpLinkTest : public test::ControlTest {};

QColor paper() {
    return QRVNTheme::paper.light();
}

TEST_F(HelpLinkTest, TheLabelIsItsSymbolTileAndTitleOnABlueOutlinedCard) {
    const QString title = QStringLiteral("Read the guide");
    PaperHost host;
    auto* label = new HelpLinkLabel(QStringLiteral("book"), title, &host);
    label->move(20, 20);
    label->resize(label->sizeHint());
    host.show();

    // The title is measured with the font the label is expected to use, so the expected width
    // follows the installed font instead of being a fixed number.
    const QFontMetricsF metrics(QRVNTheme::font(QRVNTheme::linkLabel));
    // The card is smaller than the widget around it, and the label reports it in its own
    // coordinates. Moving it by the label's position gives the host's coordinates, which the
    // snapshot uses.
    const QRect c = label->controlRect().translated(label->pos());
    EXPECT_EQ(c.height(), HelpLinkLabel::kHeight);
    // The width is 6 before the tile, 26 for the tile and 22 more around the title. The title's
    // fractional advance is rounded up, so its last letter is not cut.
    EXPECT_EQ(c.width(),
              6 + 26 + 10 + static_cast<int>(std::ceil(metrics.horizontalAdvance(title))) + 12);
    EXPECT_EQ(label->accessibleName(), title) << "the symbol is not read out";

    const QImage image = test::snapshot(host);
    const int y = c.center().y();
    const QRect tile = label->tileRect().translated(label->pos());
    EXPECT_EQ(tile.left(), c.left() + 6);
    EXPECT_EQ(tile.size(), QSize(26, 26));
    // This point is near the tile's left edge and clear of the symbol, so it shows the tile's own
    // tint.
    EXPECT_PIXEL(image, tile.topLeft() + QPoint(3, 13), QRVNTheme::blueTint.light());
    EXPECT_PIXEL(image, tile.center(), QRVNTheme::blue.light()) << "the book's spine";
    EXPECT_PIXEL(image, QPoint(c.left() + 3, y), QRVNTheme::card.light());
    EXPECT_PIXEL(image, QPoint(c.left(), y), QRVNTheme::blue.light());
    // `right()` is the last pixel inside the card. The translucent ink still shows two pixels
    // beyond it, and at three pixels the plain paper is back.
    EXPECT_PIXEL(image, QPoint(c.right() + 2, y),
                 test::over(test::withAlpha(QRVNTheme::ink.light(), 0.16), paper()));
    EXPECT_PIXEL(image, QPoint(c.right() + 3, y), paper());

    // The video symbol is a filled triangle; a name it does not know leaves the tile empty.
    label->setContent(QStringLiteral("play.fill"), title);
    // The tile's centre is read for both symbols: blue while the triangle covers it, and the bare
    // tint once nothing is drawn.
    EXPECT_PIXEL(test::snapshot(host), tile.center(), QRVNTheme::blue.light());
    label->setContent(QStringLiteral("no.such.symbol"), title);
    EXPECT_PIXEL(test::snapshot(host), tile.center(), QRVNTheme::blueTint.light());
}

TEST_F(HelpLinkTest, TheFocusRingShowsAfterTabAndTheKeysActivateTheLink) {
    PaperHost host;
    auto* before = new HelpLinkFocus(
        new HelpLinkLabel(QStringLiteral("play.fill"), QStringLiteral("Watch")), &host);
    auto* focus = new HelpLinkFocus(
        new HelpLinkLabel(QStringLiteral("book"), QStringLiteral("Read the guide")), &host);
    before->setGeometry(QRect(QPoint(20, 20), before->sizeHint()));
    focus->setGeometry(QRect(QPoint(20, 100), focus->sizeHint()));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QSignalSpy activated(focus, &HelpLinkFocus::activated);
    const QRect c = focus->controlRect().translated(focus->pos());
    // The ring is 55 percent blue over the paper, so the expected pixel is the blend of the two
    // and not the theme colour.
    const QColor ring = test::over(test::withAlpha(QRVNTheme::blue.light(), 0.55), paper());

    // A click gives focus and activates the link but must leave the paper beside the card
    // unchanged, since the ring is for keyboard users.
    QTest::mouseClick(focus, Qt::LeftButton, {}, focus->controlRect().center());
    EXPECT_TRUE(focus->hasFocus());
    EXPECT_FALSE(focus->focusRingShown());
    EXPECT_PIXEL(test::snapshot(host), QPoint(c.left() - 1, c.center().y()), paper());
    EXPECT_EQ(activated.count(), 1) << "a click opens the link";

    // Focus goes back to the first link so that Tab brings it to the second one by keyboard, the
    // way of arriving that shows the ring.
    before->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(focus->hasFocus());
    const QImage image = test::snapshot(host);
    EXPECT_PIXEL(image, QPoint(c.left() - 1, c.center().y()), ring);
    EXPECT_PIXEL(image, QPoint(c.center().x(), c.top() - 2), ring);

    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(activated.count(), 2) << "Space opens the focused link";
    // Both Return keys are tried, the main one and the one on the keypad, and the count must stay
    // at 2.
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(activated.count(), 2) << "Return is the screen's default action, not the link's";
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
