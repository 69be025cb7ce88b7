// The top-left column of the stage screens: a wrapped text and the buttons under it each get the
// height they need, where a box layout aligned top-left keeps the unwrapped height and squeezes
// the buttons.
#include "views/TopLeftColumn.h"

#include "views/ControlTestSupport.h"
#include "views/CrayonButton.h"
#include "views/CrayonWrap.h"
#include "views/ThemedText.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

class TopLeftColumnTest : public test::ControlTest {};

// A screen 420 wide: a body column of a row of buttons above a text that wraps, then space.
struct Screen {
    // Owns the widgets below it, so the two pointers that follow are good for as long as this
    // object lives.
    QWidget host;
    ThemedText* text;
    QWidget* buttons;

    // Takes over the column, which becomes the layout of a widget inside the host, so the caller
    // passes a new one. Any vertical box layout will do, which lets a test measure the same
    // contents under two of them.
    explicit Screen(QVBoxLayout* column) {
        host.resize(420, 600);
        auto* outer = new QVBoxLayout(&host);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget;
        body->setLayout(column);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        outer->addWidget(body);
        // The stretch takes the spare height, so the body gets just what its layout asks for.
        // Without it the body would fill the 600 pixels and a column that asks for too little
        // would go unnoticed.
        outer->addStretch(1);
        buttons = new QWidget;
        auto* wrap = new CrayonWrap(12, 12, buttons);
        wrap->addWidget(new CrayonButton(QStringLiteral("Set up Git with GitHub"),
                                         CrayonButton::Style::primary, CrayonButton::Size::regular,
                                         true, std::nullopt, [] {}));
        column->addWidget(buttons);
        text = new ThemedText(
            QStringLiteral("This app never sees your GitHub password: you authorize on GitHub's "
                           "own website. Your name and email are saved in ~/.gitconfig."),
            QRVNTheme::caption, QRVNTheme::inkSecondary);
        column->addWidget(text);
        // The height of a wrapped text depends on its width, which is known only once a first
        // layout has run. The layout is therefore activated again and the events processed once
        // more before anything is measured.
        host.show();
        QApplication::processEvents();
        outer->activate();
        QApplication::processEvents();
    }
    // The text is held against the height it needs at the width it really got, the buttons against
    // their size hint. Either one falling short makes this false.
    bool fits() const {
        return text->height() >= text->heightForWidth(text->width()) &&
               buttons->height() >= buttons->sizeHint().height();
    }
};

TEST_F(TopLeftColumnTest, AWrappedTextAndTheButtonsAboveItGetTheirHeight) {
    Screen column(new TopLeftColumn);
    // Makes sure the text takes more than one line; on a single line the height checks below would
    // prove nothing.
    EXPECT_GT(column.text->heightForWidth(column.text->width()),
              column.text->fontMetrics().height())
        << "the text wraps";
    EXPECT_LE(column.text->width(), 420);
    EXPECT_GE(column.buttons->height(), column.buttons->sizeHint().height());
    EXPECT_GE(column.text->height(), column.text->heightForWidth(column.text->width()));
    EXPECT_EQ(column.buttons->pos(), QPoint(0, 0)) << "top-left";

    // The fault the column avoids.
    auto* aligned = new QVBoxLayout;
    aligned->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The same contents in a plain box layout aligned top-left must fail, which shows that the
    // checks above can tell the two layouts apart.
    Screen box(aligned);
    EXPECT_FALSE(box.fits());
}

TEST_F(TopLeftColumnTest, AnItemThatGrowsSidewaysTakesTheWholeWidth) {
    QWidget host;
    host.resize(420, 300);
    auto* column = new TopLeftColumn(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new QWidget;
    // The policy to expand is what earns the full 420. The minimum width of 100 is well below
    // that, so a card left at its minimum would be noticed.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setMinimumSize(100, 40);
    auto* button = new CrayonButton(QStringLiteral("Skip"), CrayonButton::Style::tertiary,
                                    CrayonButton::Size::regular, true, std::nullopt, [] {});
    column->addWidget(card);
    // The explicit alignment keeps the button at the width of its size hint while the card above
    // it is widened.
    column->addWidget(button, 0, Qt::AlignLeft);
    host.show();
    QApplication::processEvents();
    // Forces any pending layout to run now, so the sizes read next are final.
    column->activate();
    EXPECT_EQ(card->width(), 420);
    EXPECT_EQ(button->width(), button->sizeHint().width());
    EXPECT_EQ(card->pos(), QPoint(0, 0));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
