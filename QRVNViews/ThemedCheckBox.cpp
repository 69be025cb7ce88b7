#include "views/ThemedCheckBox.h"

#include "views/CheckRow.h"
#include "views/CrayonGeometry.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace qrvn {

ThemedCheckBox::ThemedCheckBox(const QString& text, const TextStyle& style, QWidget* parent)
    : QCheckBox(text, parent) {
    setFont(QRVNTheme::font(style));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    Appearance::shared().repaintOnChange(this);
}

QSize ThemedCheckBox::sizeHint() const {
    const QFontMetrics metrics(font());
    const int inner = 2 * kPadding;
    return QSize(kBoxSize + kGap + metrics.horizontalAdvance(text()) + inner,
                 std::max(kBoxSize, metrics.height()) + inner)
        .grownBy(controlMargins());
}

QRect ThemedCheckBox::controlRect() const {
    return controlRectIn(rect());
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect control = controlRect();
    const QRect inner = control.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF box(inner.left(), inner.top() + (inner.height() - kBoxSize) / 2.0, kBoxSize,
                     kBoxSize);
    const auto state = !isEnabled()  ? CheckRow::State::unavailable
                       : isChecked() ? CheckRow::State::checked
                                     : CheckRow::State::unchecked;
    paintCheckBox(painter, box, state, scheme);
    painter.setFont(font());
    painter.setPen(tokenAt(isEnabled() ? QRVNTheme::ink : QRVNTheme::inkDisabled, scheme));
    painter.drawText(inner.adjusted(kBoxSize + kGap, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (focusRingShown())
        paintFocusRing(painter, control, 8, scheme);
}

void ThemedCheckBox::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(event->reason());
    QCheckBox::focusInEvent(event);
}

} // namespace qrvn
