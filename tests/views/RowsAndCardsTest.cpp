/*
 * Puts the status, check, chip, card and text widgets on a paper-coloured host and checks their
 * geometry, accessible names, reactions to input and single pixels of a snapshot. Expected colours
 * come from the light values of the theme tokens, with translucent ones first blended over the
 * paper, so the light scheme has to be in force. A test shows its host and activates the layouts
 * before it reads positions, since a layout otherwise places its children only when its event
 * arrives. Input goes through QTest or a sent event, and its effect is read from a counter, the
 * focus or the selected text.
 */
#include "views/CheckRow.h"
#include "views/GroupCard.h"
#include "views/MonoChip.h"
#include "views/StatusRow.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"

#include "views/ControlTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::PaperHost;

class RowsAndCardsTest : public test::ControlTest {};

// The backdrop of the host. It is the fixed light value and does not follow the current scheme.
QColor paper() {
    return QRVNTheme::paper.light();
}

TEST_F(RowsAndCardsTest, EachStatusTileShowsItsGlyphOnItsTintAndIsReadByName) {
    struct Case {
        StatusTile::State state;
        const char* glyph;
        const char* name;
        const ThemeColor& fill;
    };
    const Case cases[] = {
        {StatusTile::State::ready, "\u2713", "Ready", QRVNTheme::greenTint},
        {StatusTile::State::needsFix, "!", "Needs attention", QRVNTheme::amberTint},
        {StatusTile::State::info, "i", "Information", QRVNTheme::blueTint},
        {StatusTile::State::failed, "\u2715", "Failed", QRVNTheme::redTint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusTile tile(c.state);
        // The tile has this size straight from its constructor, with no layout or show() involved.
        EXPECT_EQ(tile.size(), QSize(24, 24));
        EXPECT_EQ(StatusTile::glyph(c.state), QString::fromUtf8(c.glyph));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tile);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name))
            << "the state is read out, not the glyph";

        const QImage image = test::snapshot(tile);
        // Row 12 is halfway down the 24-pixel tile, away from the corners. Columns 0 and 1 are the
        // outline, so column 4 is already fill but still left of the glyph.
        EXPECT_PIXEL(image, QPoint(4, 12), c.fill.light());         // beside the glyph
        EXPECT_PIXEL(image, QPoint(0, 12), QRVNTheme::ink.light()); // the 2-point outline
        EXPECT_PIXEL(image, QPoint(1, 12), QRVNTheme::ink.light());
    }
}

TEST_F(RowsAndCardsTest, AStatusRowWithoutDetailShowsTheTileAndTitleTopAligned) {
    PaperHost host;
    auto* row = new StatusRow(StatusTile::State::ready, QStringLiteral("Command line tools"),
                              std::nullopt, &host);
    // Widens the row to at least 400 and keeps the hinted height, as expandedTo() takes the larger
    // value of each dimension.
    row->resize(row->sizeHint().expandedTo(QSize(400, 0)));
    host.show();
    row->layout()->activate();
    // isVisible() is false for any child of a hidden window, so this says something about the
    // detail only because the host is shown.
    EXPECT_FALSE(row->detailText()->isVisible());
    EXPECT_EQ(row->tile()->y(), row->titleText()->y());
    // QRect::right() is the last column inside, hence the extra 1: a tile at x 0 that is 24 wide
    // has right() 23, and a title at 36 gives 36 - 23 - 1 = 12. The same holds for bottom() in the
    // check of the detail.
    EXPECT_EQ(row->titleText()->x() - row->tile()->geometry().right() - 1, 12);

    row->setContent(StatusTile::State::failed, QStringLiteral("Command line tools"),
                    QStringLiteral("Could not be started"));
    row->layout()->activate();
    EXPECT_TRUE(row->detailText()->isVisible());
    EXPECT_EQ(row->detailText()->y() - row->titleText()->geometry().bottom() - 1, 2);
    EXPECT_EQ(row->tile()->state(), StatusTile::State::failed);
}

TEST_F(RowsAndCardsTest, AStatusRowIsReadAsItsStateThenItsTitle) {
    const struct {
        StatusTile::State state;
        const char* title;
        const char* name;
    } cases[] = {
        {StatusTile::State::ready, "ripgrep", "Ready: ripgrep"},
        {StatusTile::State::needsFix, "Homebrew", "Needs attention: Homebrew"},
        {StatusTile::State::info, "Your Mac", "Information: Your Mac"},
        {StatusTile::State::failed, "nope", "Failed: nope"},
    };
    // One row is used throughout, so its accessible name must follow setContent() and not stay as
    // the constructor made it.
    StatusRow row(StatusTile::State::ready, QStringLiteral("Git"), std::nullopt);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name),
              QStringLiteral("Ready: Git"));
    for (const auto& c : cases) {
        // A detail is passed each time and is missing from the expected names: the name is made
        // from the state and the title alone.
        row.setContent(c.state, QString::fromUtf8(c.title), QStringLiteral("a detail"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name),
                  QString::fromUtf8(c.name));
    }
}

TEST_F(RowsAndCardsTest, AThemedTextWrapsAtItsMaximumWidthAndShowsEveryLine) {
    PaperHost host(QSize(700, 400));
    auto* layout = new QVBoxLayout(&host);
    auto* text = new ThemedText(QStringLiteral("Enter the name and email you use for your GitHub "
                                               "account. Or get a private email address from "
                                               "GitHub's email settings."),
                                QRVNTheme::caption, QRVNTheme::inkSecondary);
    text->setMaximumWidth(200);
    layout->addWidget(text, 0, Qt::AlignLeft);
    layout->addStretch(1);
    host.show();
    layout->activate();

    EXPECT_LE(text->sizeHint().width(), 200);
    EXPECT_LE(text->width(), 200);
    // Measures independently how much height the words need at the width the widget really got.
    // The height of 1 << 20 is just large enough never to limit the result.
    const QRect needed =
        QFontMetrics(text->font())
            .boundingRect(QRect(0, 0, text->width(), 1 << 20),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text->text());
    // Guards the test itself: a text that fitted on one or two lines would make the next check say
    // little.
    EXPECT_GT(needed.height(), QFontMetrics(text->font()).height() * 2) << "three lines at least";
    EXPECT_GE(text->height(), needed.height()) << "no line is cut";
    // An offered width of 660 is cut to the maximum of 200 before wrapping, so both calls give the
    // same height.
    EXPECT_EQ(text->heightForWidth(660), text->heightForWidth(200))
        << "a wider offer still wraps at the maximum";
}

// A check row in a paper host, counting its action's runs.
struct PlacedRow {
    // The host is declared before the row because the row is constructed with it as parent, and it
    // later deletes the row. The action captures this, so a PlacedRow has to stay where it was
    // built and must not be copied or moved.
    PaperHost host;
    int runs = 0;
    CheckRow* row;

    PlacedRow(CheckRow::State state, bool withAction)
        : row(new CheckRow(
              {.state = state,
               .title = QStringLiteral("A note-taking app"),
               .action = withAction ? std::function<void()>([this] { ++runs; }) : nullptr},
              &host)) {
        row->move(20, 20);
        row->resize(row->sizeHint());
        host.show();
        host.activateWindow();
    }
};

TEST_F(RowsAndCardsTest, ACheckRowTakesClicksAndSpaceOnlyWhenAvailableWithAnAction) {
    struct Case {
        const char* name;
        CheckRow::State state;
        bool withAction;
        int runsPerInput;
    };
    // A row can be dead for two separate reasons, no action or an unavailable state, and each gets
    // a case in which the other condition is met.
    const Case cases[] = {
        {"unchecked with an action", CheckRow::State::unchecked, true, 1},
        {"checked with an action", CheckRow::State::checked, true, 1},
        {"without an action", CheckRow::State::unchecked, false, 0},
        {"unavailable", CheckRow::State::unavailable, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedRow placed(c.state, c.withAction);
        EXPECT_EQ(placed.row->isEnabled(), c.runsPerInput > 0);
        // The whole row is the hit area, the far end of the title as much as the box.
        QTest::mouseClick(placed.row, Qt::LeftButton, {},
                          placed.row->controlRect().topRight() + QPoint(-2, 4));
        EXPECT_EQ(placed.runs, c.runsPerInput);
        QTest::keyClick(placed.row, Qt::Key_Space);
        // The counter is not reset between the inputs: one run from the click and one from Space
        // make 2, and a dead row stays at 0.
        EXPECT_EQ(placed.runs, 2 * c.runsPerInput);
    }
}

TEST_F(RowsAndCardsTest, OnlyACheckedRowReportsCheckedAndSelected) {
    struct Case {
        CheckRow::State state;
        bool reported;
    };
    for (const Case c :
         {Case{CheckRow::State::checked, true}, Case{CheckRow::State::unchecked, false},
          Case{CheckRow::State::unavailable, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        CheckRow row({.state = c.state, .title = QStringLiteral("An app"), .action = [] {}});
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("An app"));
        // Both flags are tested because assistive technology may read either one, and they must
        // agree.
        EXPECT_EQ(accessible->state().checked, c.reported);
        EXPECT_EQ(accessible->state().selected, c.reported);
    }
    // A row rendered again with a new state reports the new one.
    CheckRow row(
        {.state = CheckRow::State::unchecked, .title = QStringLiteral("An app"), .action = [] {}});
    // Queried again after setContent(), the state must be the new one and not a value kept from
    // construction.
    row.setContent(
        {.state = CheckRow::State::checked, .title = QStringLiteral("An app"), .action = [] {}});
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&row)->state().selected);
}

TEST_F(RowsAndCardsTest, TheCheckBoxAndTitleShowTheRowState) {
    struct Case {
        const char* name;
        CheckRow::State state;
        bool withAction;
        const ThemeColor& box;
        const ThemeColor& title;
    };
    // The last case is disabled for want of an action and yet has the normal green box and ink
    // title. The look follows the state, not isEnabled().
    const Case cases[] = {
        {"unchecked", CheckRow::State::unchecked, true, QRVNTheme::card, QRVNTheme::ink},
        {"checked", CheckRow::State::checked, true, QRVNTheme::green, QRVNTheme::ink},
        {"unavailable", CheckRow::State::unavailable, true, QRVNTheme::disabledFill,
         QRVNTheme::inkDisabled},
        {"without an action, drawn normally", CheckRow::State::checked, false, QRVNTheme::green,
         QRVNTheme::ink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedRow placed(c.state, c.withAction);
        auto* box = placed.row->findChild<QWidget*>(QStringLiteral("checkBox"));
        auto* title = placed.row->findChild<ThemedText*>(QStringLiteral("checkTitle"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(title, nullptr);
        // Compares addresses, so the title must refer to the theme's own token and not to a copy
        // with equal values.
        EXPECT_EQ(&title->color(), &c.title);
        const QImage image = test::snapshot(*box);
        EXPECT_PIXEL(image, QPoint(4, 4), c.box.light()); // away from the tick
        // Halfway down the left edge, where the outline is straight and has the ink colour in each
        // state.
        EXPECT_PIXEL(image, QPoint(0, 12), QRVNTheme::ink.light());
    }
}

TEST_F(RowsAndCardsTest, OnlyAFillWidthRowSpansTheWidthOffered) {
    for (bool fillWidth : {true, false}) {
        SCOPED_TRACE(fillWidth);
        PaperHost host(QSize(600, 120));
        auto* layout = new QVBoxLayout(&host);
        // Without this the layout's default margins would be taken from the width, and the filling
        // row could not reach 600 or start at 0.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = new CheckRow(
            {.title = QStringLiteral("Short"), .fillWidth = fillWidth, .action = [] {}});
        layout->addWidget(row);
        host.show();
        layout->activate();
        EXPECT_EQ(row->width(), fillWidth ? 600 : row->sizeHint().width());
        EXPECT_EQ(row->x(), 0);
    }
}

// Whether any pixel of `image` inside `area` differs from `color`.
bool anyInkIn(const QImage& image, const QRect& area, const QColor& color) {
    // bottom() and right() lie inside the rectangle, hence <=. An empty area runs no iteration and
    // gives false. The tolerance of 8 keeps tiny colour differences from counting as ink.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!test::near(image.pixelColor(x, y), color, 8))
                return true;
    return false;
}

TEST_F(RowsAndCardsTest, ThemedTextKeepsItsContentsMarginsClearAndCountsThemInItsSizes) {
    const QString words =
        QStringLiteral("Takes a few minutes. Nothing already installed is changed.");
    // The yardstick: the same words and style without margins, so the checks below hold for
    // whatever font is in use.
    ThemedText plain(words, QRVNTheme::caption, QRVNTheme::ink);
    PaperHost host(QSize(600, 120));
    auto* padded = new ThemedText(words, QRVNTheme::caption, QRVNTheme::ink, &host);
    padded->setContentsMargins(20, 6, 4, 2);

    // Left 20 plus right 4 adds 24 to the width, and top 6 plus bottom 2 adds 8 to the height.
    EXPECT_EQ(padded->sizeHint(), plain.sizeHint() + QSize(24, 8));
    EXPECT_EQ(padded->minimumSizeHint(), plain.minimumSizeHint() + QSize(24, 8));
    const int narrow = plain.sizeHint().width() / 2; // wraps to two lines or more
    // With 24 taken by the margins the padded text has exactly narrow left for its words, so it
    // wraps like the plain one and is just 8 taller.
    EXPECT_EQ(padded->heightForWidth(narrow + 24), plain.heightForWidth(narrow) + 8);

    // Placed at the host's origin, so the widget's own coordinates can be used unchanged in the
    // host's snapshot.
    padded->setGeometry(QRect(QPoint(0, 0), padded->sizeHint()));
    host.show();
    const QImage image = test::snapshot(host);
    const QRect box = padded->geometry();
    // The margins less a pixel or two of the glyphs' antialiased edges.
    EXPECT_FALSE(anyInkIn(image, QRect(0, 0, 18, box.height()), paper())) << "the left margin";
    EXPECT_FALSE(anyInkIn(image, QRect(0, 0, box.width(), 5), paper())) << "the top margin";
    // The counterpart to the two checks above, which a widget that painted nothing would pass as
    // well.
    EXPECT_TRUE(anyInkIn(image, box.marginsRemoved(QMargins(20, 6, 4, 2)), paper()))
        << "the text inside";
}

TEST_F(RowsAndCardsTest, TheDetailCarriesItsIdentifierAndItsStyleColour) {
    struct Case {
        CheckRow::Detail style;
        const ThemeColor& color;
    };
    for (const Case& c : {Case{CheckRow::Detail::caution, QRVNTheme::amber},
                          Case{CheckRow::Detail::normal, QRVNTheme::inkSecondary}}) {
        CheckRow row({.state = CheckRow::State::unchecked,
                      .title = QStringLiteral("A screen recorder"),
                      .detail = QStringLiteral("Needs a newer macOS"),
                      .detailStyle = c.style,
                      .detailAccessibilityIdentifier = QStringLiteral("recorder-detail"),
                      .action = [] {}});
        // The detail is found by its accessibility identifier, so that string must also be set as
        // the widget's object name.
        auto* detail = row.findChild<ThemedText*>(QStringLiteral("recorder-detail"));
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->text(), QStringLiteral("Needs a newer macOS"));
        EXPECT_EQ(&detail->color(), &c.color);
    }
}

TEST_F(RowsAndCardsTest, TheRingGoesAroundTheWholeRowAfterTab) {
    PaperHost host;
    // This first row gives Tab a place to start from, so that the focus reaches the second row by
    // keyboard.
    auto* before = new CheckRow({.title = QStringLiteral("First"), .action = [] {}}, &host);
    auto* row =
        new CheckRow({.title = QStringLiteral("Second, a longer title"), .action = [] {}}, &host);
    before->setGeometry(QRect(QPoint(20, 20), before->sizeHint()));
    row->setGeometry(QRect(QPoint(20, 80), row->sizeHint()));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The ring is translucent, so the pixel to expect is blue at 55 percent over the paper,
    // roughly (141, 174, 210).
    const QColor ring = test::over(test::withAlpha(QRVNTheme::blue.light(), 0.55), paper());
    // controlRect() is in the row's own coordinates, while the snapshot shows the host, so the
    // rectangle is moved by the row's position.
    const QRect c = row->controlRect().translated(row->pos());

    QTest::mouseClick(row, Qt::LeftButton, {}, row->controlRect().center());
    ASSERT_TRUE(row->hasFocus());
    // A click gives focus without a ring: the first pixel outside the right edge is still paper.
    EXPECT_PIXEL(test::snapshot(host), QPoint(c.right() + 1, c.center().y()), paper());

    // Takes the focus back with a mouse reason, so the Tab that follows is the single keyboard
    // step before the ring is looked for.
    before->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    const QImage image = test::snapshot(host);
    EXPECT_PIXEL(image, QPoint(c.left() - 1, c.center().y()), ring);
    EXPECT_PIXEL(image, QPoint(c.right() + 1, c.center().y()), ring) << "past the title";
    EXPECT_PIXEL(image, QPoint(c.center().x(), c.bottom() + 1), ring);
    // The ring's inner edge reaches into the control; the box and the title keep clear of it.
    const int clear = CheckRow::kRingClearance;
    const QRect control = row->controlRect();
    // The row draws its ring partly over its own area, so its children must start and end at least
    // kRingClearance inside the control.
    EXPECT_GE(row->findChild<QWidget*>(QStringLiteral("checkBox"))->x(), control.left() + clear);
    auto* title = row->findChild<QWidget*>(QStringLiteral("checkTitle"));
    EXPECT_LE(title->geometry().right(), control.right() - clear);
    EXPECT_GE(title->y(), control.top() + clear);
}

TEST_F(RowsAndCardsTest, AMonoChipIsItsTextPaddedAndCanBeSelectedAndCopied) {
    const QString text = QStringLiteral("xcode-select --install");
    PaperHost host;
    auto* chip = new MonoChip(text, &host);
    chip->move(20, 20);
    chip->resize(chip->sizeHint());
    host.show();
    const QFontMetricsF metrics(QRVNTheme::font(QRVNTheme::codeBold));
    // The text's advance can be a fraction and is rounded up before the 14 pixels of padding are
    // added: 150.2 would give 151 + 14 = 165. Rounding down could cut the last character.
    EXPECT_EQ(chip->width(), static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 14);
    EXPECT_EQ(chip->height(), static_cast<int>(std::ceil(metrics.height())) + 4);
    // Column 4 lies in the left padding, so the sample meets the background and no glyph.
    EXPECT_PIXEL(test::snapshot(*chip), QPoint(4, chip->height() / 2), QRVNTheme::inkTint.light());

    // Dragging from the start to the middle selects the first half.
    const int y = chip->height() / 2;
    QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(MonoChip::kHorizontalPadding, y));
    // A drag is a move with the button held, so the event is built by hand: no button changed, but
    // the left one is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(chip->width() / 2.0, y),
                     chip->mapToGlobal(QPointF(chip->width() / 2.0, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &move);
    QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(chip->width() / 2, y));
    const QString half = chip->selectedText();
    // The text has 22 characters, so the half may have 10 to 12. The margin of one allows for
    // where within a character the middle falls.
    EXPECT_GE(half.size(), text.size() / 2 - 1);
    EXPECT_LE(half.size(), text.size() / 2 + 1);
    EXPECT_TRUE(text.startsWith(half));

    QTest::mouseDClick(chip, Qt::LeftButton, {}, QPoint(10, y));
    // A double click takes the whole command, spaces and hyphens included, and not just the word
    // under the pointer.
    EXPECT_EQ(chip->selectedText(), text);
    QTest::keyClick(chip, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(RowsAndCardsTest, AGroupCardTakesTheFullWidthWithOrWithoutAHeader) {
    for (bool withHeader : {true, false}) {
        SCOPED_TRACE(withHeader);
        PaperHost host(QSize(600, 300));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card =
            new GroupCard(withHeader ? std::optional(QStringLiteral("Your Mac")) : std::nullopt);
        auto* content =
            new ThemedText(QStringLiteral("Short"), QRVNTheme::bodySmall, QRVNTheme::inkSecondary);
        card->addContent(content);
        layout->addWidget(card, 0, Qt::AlignTop);
        host.show();
        layout->activate();
        // The outer layout has just given the card its size. The card's own layout needs a second
        // activation before its content is in its final place.
        card->layout()->activate();

        EXPECT_EQ(card->width(), 600) << "however narrow its content";
        const QRect c = card->controlRect().translated(card->pos());
        // The content sits inside the card, so its position is mapped to the host to be comparable
        // with the translated rectangles.
        const QPoint contentTop = content->mapTo(&host, QPoint(0, 0));
        EXPECT_EQ(contentTop.x(), c.left() + GroupCard::kContentHorizontalPadding);
        const QImage image = test::snapshot(host);
        if (withHeader) {
            const QRect band = card->headerRect().translated(card->pos());
            EXPECT_EQ(band.top(), c.top());
            EXPECT_PIXEL(image, QPoint(c.center().x(), band.top() + 4),
                         QRVNTheme::paperShade.light());
            EXPECT_PIXEL(image, QPoint(c.center().x(), band.bottom() + 1), QRVNTheme::ink.light())
                << "the rule";
            // The rule takes two rows: bottom() is the last row of the band, so its rows are
            // bottom() + 1 and bottom() + 2.
            EXPECT_PIXEL(image, QPoint(c.center().x(), band.bottom() + 2), QRVNTheme::ink.light());
            // Counted downwards: the first row below the band, then the height of the rule, then
            // the padding above the content.
            EXPECT_EQ(contentTop.y(), band.bottom() + 1 + GroupCard::kRuleHeight +
                                          GroupCard::kContentVerticalPadding);
        } else {
            EXPECT_EQ(contentTop.y(), c.top() + GroupCard::kContentVerticalPadding)
                << "the content comes first, with no rule";
            // Four pixels below the top there is plain card colour, where a card with a header
            // would show its shaded band.
            EXPECT_PIXEL(image, QPoint(c.center().x(), c.top() + 4), QRVNTheme::card.light());
        }
        // The outline, then the hard shadow at (3, 3).
        EXPECT_PIXEL(image, QPoint(c.center().x(), c.bottom()), QRVNTheme::ink.light());
        // The shadow lies 3 pixels lower than the card, so bottom() + 3 is its last row. Its
        // colour is ink at 16 percent over the paper.
        EXPECT_PIXEL(image, QPoint(c.center().x(), c.bottom() + 3),
                     test::over(test::withAlpha(QRVNTheme::ink.light(), 0.16), paper()));
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
