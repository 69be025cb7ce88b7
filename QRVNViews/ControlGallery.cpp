/*
 * Shows samples of the crayon controls next to each other in fixed states, for looking at rather
 * than for use: every action passed in is an empty function. The constructor builds a left column
 * of buttons, links, badges and a plain card, and a right column of status and check rows, then
 * joins them in the widget's own layout, which gives the samples their parent. Small helpers make
 * the button rows, name the samples and put a button into its pressed look by sending it a real
 * mouse press.
 */
#include "views/ControlGallery.h"

#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/GroupCard.h"
#include "views/HelpLinkFocus.h"
#include "views/HelpLinkLabel.h"
#include "views/MonoChip.h"
#include "views/StatusRow.h"
#include "views/StatusTile.h"
#include "views/ThemedText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace qrvn {

namespace {

using Style = CrayonButton::Style;
using Size = CrayonButton::Size;

// Makes one button of each style in the given size and state. The object name is put together from
// all three: a disabled secondary button of chip size is called "secondaryChipDisabled", while an
// enabled regular one is "secondaryRegular". Names stay unique as long as each pair of size and
// state is asked for once.
QHBoxLayout* buttonRow(Size size, bool enabled) {
    struct Entry {
        Style style;
        const char* name;
        const char* title;
    };
    const Entry entries[] = {{Style::primary, "primary", "Continue"},
                             {Style::secondary, "secondary", "Not now"},
                             {Style::help, "help", "Get help"},
                             {Style::tertiary, "tertiary", "Skip"}};
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Entry& entry : entries) {
        auto* button = new CrayonButton(QString::fromLatin1(entry.title), entry.style, size,
                                        enabled, std::nullopt, [] {});
        button->setObjectName(
            QString::fromLatin1(entry.name) +
            (size == Size::chip ? QStringLiteral("Chip") : QStringLiteral("Regular")) +
            (enabled ? QString() : QStringLiteral("Disabled")));
        row->addWidget(button);
    }
    // Takes the spare width, so the buttons stay together at the leading edge.
    row->addStretch(1);
    return row;
}

// A clock a second further on at each reading, so a sample's press is over as soon as it is
// drawn.
class SkippingClock final : public Clock {
public:
    // The first reading is 1 second, the next 2, and so on, whatever real time has passed. The
    // counter is mutable because reading the clock is const, and atomic so that readings from
    // different threads never get the same value.
    TimePoint now() const override { return TimePoint(std::chrono::seconds(++readings_)); }
    using Clock::sleepFor;
    // Returns at once instead of waiting. The using line above keeps the base class's other
    // overloads visible, which this override would otherwise hide.
    bool sleepFor(std::chrono::nanoseconds, std::stop_token) override { return true; }

private:
    mutable std::atomic<long long> readings_{0};
};

// A button held down, as if the pointer were pressed on it.
CrayonButton* heldDown(CrayonButton* button) {
    // Shared by all held buttons, and has to be set before the press is sent so that the press is
    // timed by it.
    static const auto clock = std::make_shared<SkippingClock>();
    button->setClock(clock);
    // The button has not been laid out yet, so its size hint stands in for its size: a hint of 100
    // by 30 puts the press at (50, 15).
    const QPointF centre = QRectF(QPointF(0, 0), button->sizeHint()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Handled before the call returns, so an event on the stack is enough. No release follows,
    // which is what leaves the button down.
    QCoreApplication::sendEvent(button, &press);
    return button;
}

// Hands back the same widget, so a sample can be named inside the call that adds it. The result is
// a plain QWidget, so heldDown, which needs a CrayonButton, has to be applied first.
QWidget* named(QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

ControlGallery::ControlGallery(QWidget* parent) : QWidget(parent) {
    using State = StatusTile::State;

    // ---- left: buttons, help links, badges, the chip ----
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    // Four calls cover both sizes, enabled and disabled.
    left->addLayout(buttonRow(Size::regular, true));
    left->addLayout(buttonRow(Size::regular, false));
    left->addLayout(buttonRow(Size::chip, true));
    left->addLayout(buttonRow(Size::chip, false));

    auto* widths = new QHBoxLayout;
    widths->setSpacing(8);
    // The one button given a width, 220. Its neighbour shows the opposite case, a long title with
    // no width set.
    widths->addWidget(named(new CrayonButton(QStringLiteral("Start"), Style::primary, Size::regular,
                                             true, 220.0, [] {}),
                            "minWidthButton"));
    widths->addWidget(
        named(new CrayonButton(QStringLiteral("Install every chosen app now"), Style::secondary,
                               Size::regular, true, std::nullopt, [] {}),
              "longTitleButton"));
    widths->addStretch(1);
    left->addLayout(widths);

    auto* pressed = new QHBoxLayout;
    pressed->setSpacing(8);
    pressed->addWidget(named(heldDown(new CrayonButton(QStringLiteral("Pressed"), Style::primary,
                                                       Size::regular, true, std::nullopt, [] {})),
                             "primaryRegularPressed"));
    pressed->addWidget(named(heldDown(new CrayonButton(QStringLiteral("Pressed"), Style::secondary,
                                                       Size::chip, true, std::nullopt, [] {})),
                             "secondaryChipPressed"));
    pressed->addStretch(1);
    left->addLayout(pressed);

    auto* links = new QHBoxLayout;
    links->setSpacing(8);
    // The name goes to the focus wrapper, not to the label inside it.
    links->addWidget(named(new HelpLinkFocus(new HelpLinkLabel(
                               QStringLiteral("play.fill"), QStringLiteral("Watch how it works"))),
                           "videoLink"));
    links->addWidget(named(new HelpLinkFocus(new HelpLinkLabel(QStringLiteral("book"),
                                                               QStringLiteral("Read the guide"))),
                           "articleLink"));
    links->addStretch(1);
    left->addLayout(links);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(10);
    badges->addWidget(named(new StatusTile(State::ready), "tileReady"));
    badges->addWidget(named(new StatusTile(State::needsFix), "tileNeedsFix"));
    badges->addWidget(named(new StatusTile(State::info), "tileInfo"));
    badges->addWidget(named(new StatusTile(State::failed), "tileFailed"));
    // Comes on top of the row's usual spacing and sets the chip apart from the tiles.
    badges->addSpacing(16);
    badges->addWidget(named(new MonoChip(QStringLiteral("xcode-select --install")), "monoChip"));
    badges->addStretch(1);
    left->addLayout(badges);

    auto* plain = new GroupCard(std::nullopt);
    plain->setObjectName(QStringLiteral("cardWithoutHeader"));
    plain->addContent(new ThemedText(QStringLiteral("A card without a header starts with its "
                                                    "content, on the card fill."),
                                     QRVNTheme::bodySmall, QRVNTheme::inkSecondary));
    plain->addContent(new MonoChip(QStringLiteral("git --version")));
    left->addWidget(plain);
    // Keeps the samples at the top when the other column is taller.
    left->addStretch(1);

    // ---- right: status rows and check rows in cards ----
    auto* right = new QVBoxLayout;
    right->setSpacing(14);
    auto* status = new GroupCard(QStringLiteral("Your Mac"));
    status->setObjectName(QStringLiteral("cardWithHeader"));
    status->addContent(named(new StatusRow(State::ready, QStringLiteral("Command line tools"),
                                           QStringLiteral("Installed and working")),
                             "statusReady"));
    status->addContent(named(new StatusRow(State::needsFix, QStringLiteral("Shell profile"),
                                           QStringLiteral("One line needs a fix")),
                             "statusNeedsFix"));
    // The sample without a second text.
    status->addContent(named(
        new StatusRow(State::info, QStringLiteral("Apple silicon"), std::nullopt), "statusInfo"));
    status->addContent(named(new StatusRow(State::failed, QStringLiteral("Package manager"),
                                           QStringLiteral("Could not be reached")),
                             "statusFailed"));
    right->addWidget(status);

    auto* picks = new GroupCard(QStringLiteral("Choose apps"));
    picks->setObjectName(QStringLiteral("cardOfCheckRows"));
    using Check = CheckRow::State;
    // Designated fields must follow the order in which Content declares them, and those left out
    // keep their defaults. The action is empty but present, because a row without one is disabled.
    picks->addContent(named(new CheckRow({.state = Check::unchecked,
                                          .title = QStringLiteral("A note-taking app"),
                                          .subtitle = QStringLiteral("Free"),
                                          .action = [] {}}),
                            "checkUnchecked"));
    picks->addContent(named(new CheckRow({.state = Check::checked,
                                          .title = QStringLiteral("A window manager"),
                                          .subtitle = QStringLiteral("Free"),
                                          .action = [] {}}),
                            "checkChecked"));
    // Has an action like the others, yet setContent disables it, since the unavailable state
    // outweighs the action.
    picks->addContent(named(new CheckRow({.state = Check::unavailable,
                                          .title = QStringLiteral("Already on this Mac"),
                                          .action = [] {}}),
                            "checkUnavailable"));
    // The only check row here with a detail line. It also replaces the default name of that line
    // and asks to fill the card's width.
    picks->addContent(
        named(new CheckRow({.state = Check::unchecked,
                            .title = QStringLiteral("A screen recorder"),
                            .detail = QStringLiteral("Needs a newer macOS"),
                            .detailStyle = CheckRow::Detail::caution,
                            .detailAccessibilityIdentifier = QStringLiteral("recorder-caution"),
                            .fillWidth = true,
                            .action = [] {}}),
              "checkCaution"));
    right->addWidget(picks);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(28);
    // Stretches of 3 and 2 share the width left after margins and spacing. At 1000 wide that is
    // 1000 - 48 - 28 = 924, or about 554 and 370, if both columns can shrink that far.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    Appearance::shared().repaintOnChange(this);
}

// Looks the scheme up at each paint, so the repaint requested in the constructor is enough to
// follow a change of appearance.
void ControlGallery::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenAt(QRVNTheme::paper, Appearance::shared().scheme()));
}

} // namespace qrvn
