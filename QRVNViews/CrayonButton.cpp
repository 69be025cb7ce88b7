/*
 * Draws and sizes a push button by hand while leaving clicks, keys and default-button behaviour to
 * QPushButton. The input handlers let the base class update its down state first, then call
 * syncPress, which passes that state to the PressLift; calling it earlier would show the state
 * before the event. Title, size and minimum width feed the geometry, so their setters recompute
 * it, while a style change only repaints. Colours are looked up during painting, so a change of
 * appearance needs a repaint and nothing more.
 */
#include "views/CrayonButton.h"

#include "views/CrayonGeometry.h"
#include "views/PressLift.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qrvn {

namespace {

// QPushButton reads "&" as a shortcut marker; the title is shown verbatim.
QString escapedForButton(const QString& title) {
    QString escaped = title;
    // "R&D" becomes "R&&D" for the base class, which would otherwise take "&D" as a shortcut.
    // paintEvent draws title_ instead, so the doubled sign never reaches the screen.
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

CrayonButton::CrayonButton(const QString& title, Style style, Size size, bool enabled,
                           std::optional<double> minWidth, std::function<void()> action,
                           QWidget* parent)
    : QPushButton(parent), title_(title), style_(style), size_(size), minWidth_(minWidth),
      action_(std::move(action)), lift_(new PressLift(this)) {
    setText(escapedForButton(title));
    setEnabled(enabled);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In a dialog an auto-default button becomes the default while it has focus; with this off,
    // the default stays with the button the window chose.
    setAutoDefault(false);
    refreshGeometry();
    // The lambda reads action_ at the moment of the click, so setAction needs no new connection.
    // An empty action is skipped because calling an empty std::function throws.
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    Appearance::shared().repaintOnChange(this);
}

void CrayonButton::setTitle(const QString& title) {
    title_ = title;
    setText(escapedForButton(title));
    refreshGeometry();
    update();
}

// No geometry refresh here: controlSize depends on the title, size and minimum width, not on the
// style.
void CrayonButton::setStyle(Style style) {
    style_ = style;
    update();
}

void CrayonButton::setSize(Size size) {
    size_ = size;
    refreshGeometry();
    update();
}

void CrayonButton::setMinWidth(std::optional<double> minWidth) {
    minWidth_ = minWidth;
    refreshGeometry();
    update();
}

void CrayonButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

void CrayonButton::setClock(std::shared_ptr<Clock> clock) {
    lift_->setClock(std::move(clock));
}

// Only an enabled primary button gets the deeper, darker shadow. Its offset of 3 uses all of
// kShadowRoom, so a larger one needs that constant raised too.
Shadow CrayonButton::restingShadow(Style style, bool enabled) {
    if (enabled && style == Style::primary)
        return Shadow{.dx = 3, .dy = 3, .opacity = 0.28, .blur = 0};
    return Shadow{.dx = 2, .dy = 2, .opacity = 0.16, .blur = 0};
}

// The disabled check comes before the style, so a disabled button looks the same in every style.
// The result is a theme token, not a finished colour; paintEvent resolves it for the current
// scheme.
const ThemeColor& CrayonButton::fillColor(Style style, bool enabled) {
    if (!enabled)
        return QRVNTheme::disabledFill;
    switch (style) {
    case Style::primary:
        return QRVNTheme::green;
    case Style::help:
        return QRVNTheme::blueTint;
    case Style::secondary:
    case Style::tertiary:
        break;
    }
    return QRVNTheme::card;
}

const ThemeColor& CrayonButton::textColor(Style style, bool enabled) {
    if (!enabled)
        return QRVNTheme::inkDisabled;
    switch (style) {
    case Style::primary:
        return QRVNTheme::paper;
    case Style::help:
        return QRVNTheme::blue;
    case Style::secondary:
    case Style::tertiary:
        break;
    }
    return QRVNTheme::ink;
}

const TextStyle& CrayonButton::textStyle(Size size) {
    return size == Size::chip ? QRVNTheme::chipLabel : QRVNTheme::buttonLabel;
}

// Works out the drawn control without ring or shadow room. A regular title 80.3 wide rounds up to
// 81 and gains 2 * 22, giving 125; a minimum of 140 widens that to 140, and one of 100 changes
// nothing. As a chip the same advance would give 81 + 28 = 109.
QSize CrayonButton::controlSize() const {
    const QFontMetricsF metrics(QRVNTheme::font(textStyle(size_)));
    const int padding = size_ == Size::chip ? kChipHorizontalPadding : kRegularHorizontalPadding;
    int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(title()))) + 2 * padding;
    if (minWidth_ && *minWidth_ > width)
        width = static_cast<int>(std::ceil(*minWidth_));
    const int height = size_ == Size::chip ? static_cast<int>(std::ceil(metrics.height())) +
                                                 2 * kChipVerticalPadding
                                           : kRegularHeight;
    return {width, height};
}

QSize CrayonButton::sizeHint() const {
    return widgetSizeFor(controlSize());
}

QSize CrayonButton::minimumSizeHint() const {
    return sizeHint(); // one line at its ideal width: never narrower
}

// Must run after any change to a value controlSize reads, since the minimum size is a stored copy
// of the hint and would otherwise keep the old measure.
void CrayonButton::refreshGeometry() {
    // No layout squeezes the title: a parent too narrow for the button is overflowed instead.
    setMinimumSize(sizeHint());
    updateGeometry();
}

int CrayonButton::titleBaseline() const {
    // As paintEvent draws it: one line centred on the control's height.
    const QFontMetricsF metrics(QRVNTheme::font(textStyle(size_)));
    // Measured from the size hint rather than rect(), so the answer is right before any layout has
    // run. With a control top of 2, a height of 44, a font height of 20 and an ascent of 15, the
    // baseline is 2 + 12 + 15 = 29.
    const QRect control = controlRectIn(QRect(QPoint(0, 0), sizeHint()));
    return qRound(control.top() + (control.height() - metrics.height()) / 2 + metrics.ascent());
}

QRect CrayonButton::controlRect() const {
    return controlRectIn(rect());
}

void CrayonButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const bool enabled = isEnabled();
    const QRectF control = controlRect();
    const double radius = cornerRadius();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is painted before the translation, so it does not take part in the content
    // offset; fill, title, outline and ring all move together after it.
    lift_->paintShadow(painter, control, radius, restingShadow(style_, enabled), scheme);
    painter.translate(lift_->contentOffset());

    const QPainterPath shape = crayonRoundedRect(control, radius);
    painter.fillPath(shape, tokenAt(fillColor(style_, enabled), scheme));

    painter.save();
    // TextDontClip lets a title run past the trailing padding, and this clip stops it at the
    // rounded edge. The restore below must come before the outline and ring, because the ring
    // reaches outside the shape and would be cut off.
    painter.setClipPath(shape);
    painter.setFont(QRVNTheme::font(textStyle(size_)));
    painter.setPen(tokenAt(textColor(style_, enabled), scheme));
    const int padding = size_ == Size::chip ? kChipHorizontalPadding : kRegularHorizontalPadding;
    const QRectF textArea = control.adjusted(padding, 0, -padding, 0);
    // The title keeps its ideal width and one line, starting at the leading padding.
    painter.drawText(
        textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, title_);
    painter.restore();

    paintCrayonOutline(painter, control, radius, 2, scheme,
                       style_ == Style::help ? &QRVNTheme::blue : nullptr);
    if (focusRingShown())
        paintFocusRing(painter, control, kFocusRadius, scheme);
}

// Requiring isEnabled as well as isDown means a disabled button is never shown pressed, whatever
// the base class still holds.
void CrayonButton::syncPress() {
    lift_->setPressed(isDown() && isEnabled());
}

void CrayonButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        tracking_ = true;
        pressAt_ = event->position().toPoint();
    }
    QPushButton::mousePressEvent(event);
    syncPress();
}

void CrayonButton::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore(); // a press let go by moving away stays let go
        return;
    }
    // Distance counts even while the pointer is still over the button. From (20, 20), a move to
    // (26, 28) is exactly 10 and keeps the press; (28, 27) is about 10.6 and drops it.
    if (QLineF(pressAt_, event->position()).length() > kPressCancelDistance) {
        // Clearing this sends later moves to the early return above; otherwise the base class
        // would set the button down again when the pointer came back over it.
        tracking_ = false;
        setDown(false); // the release that follows clicks nothing
        syncPress();
        return;
    }
    QPushButton::mouseMoveEvent(event);
    syncPress();
}

void CrayonButton::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the base class handles the release, because that call can emit clicked and
    // run the action.
    if (event->button() == Qt::LeftButton)
        tracking_ = false;
    QPushButton::mouseReleaseEvent(event);
    syncPress();
}

void CrayonButton::keyPressEvent(QKeyEvent* event) {
    QPushButton::keyPressEvent(event);
    syncPress();
}

void CrayonButton::keyReleaseEvent(QKeyEvent* event) {
    QPushButton::keyReleaseEvent(event);
    syncPress();
}

void CrayonButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(event->reason());
    QPushButton::focusInEvent(event);
    update();
}

void CrayonButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    update();
}

void CrayonButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A disabled widget gets no mouse release, so the lift has to be dropped here when a button is
    // disabled while held.
    if (event->type() == QEvent::EnabledChange)
        syncPress();
}

} // namespace qrvn
