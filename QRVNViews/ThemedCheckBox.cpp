/*
 * Replaces the look and geometry of a QCheckBox, which still keeps the checked state and its
 * signals. controlRect is the shared measure: painting places the box and label inside it, the
 * focus ring is drawn around it, and sizeHint reserves its room.
 */
#include "views/ThemedCheckBox.h"

#include "views/CheckRow.h"
#include "views/CrayonGeometry.h"
#include "views/OutsideFocusRing.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace qrvn {

ThemedCheckBox::ThemedCheckBox(const QString& text, const TextStyle& style, QWidget* parent)
    : QCheckBox(text, parent) {
    setFont(QRVNTheme::font(style));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Passed as a function because the rectangle depends on the widget's current size.
    ring_ = OutsideFocusRing::attach(this, 8, [this] { return QList<QRect>{controlRect()}; });
    Appearance::shared().repaintOnChange(this);
}

QSize ThemedCheckBox::sizeHint() const {
    // A label 100 wide and 16 high gives 20 + 9 + 100 + 4 = 133 by 20 + 8 = 28, before the margins
    // are added. The left padding is not counted, as it lies outside the widget.
    const QFontMetrics metrics(font());
    // The box and label from the leading edge; the ring's room on the other sides.
    return QSize(kBoxSize + kGap + metrics.horizontalAdvance(text()) + kPadding,
                 std::max(kBoxSize, metrics.height()) + 2 * kPadding)
        .grownBy(QMargins(0, kRingMargin, kRingMargin + kShadowRoom, kRingMargin + kShadowRoom));
}

bool ThemedCheckBox::focusRingShown() const {
    return ring_->shown();
}

QRect ThemedCheckBox::controlRect() const {
    // Takes sizeHint's margins off again, so the example's height returns to 28. Starting at -4
    // puts the box at x = 0 once the padding is removed.
    return QRect(-kPadding, kRingMargin, width() - kRingMargin - kShadowRoom + kPadding,
                 height() - 2 * kRingMargin - kShadowRoom);
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect control = controlRect();
    const QRect inner = control.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Centred on the label's height: with 26 available, the box starts 3 down.
    const QRectF box(inner.left(), inner.top() + (inner.height() - kBoxSize) / 2.0, kBoxSize,
                     kBoxSize);
    // Disabled is tested first, so it decides the look whether or not the box is checked.
    const auto state = !isEnabled()  ? CheckRow::State::unavailable
                       : isChecked() ? CheckRow::State::checked
                                     : CheckRow::State::unchecked;
    paintCheckBox(painter, box, state, scheme);
    painter.setFont(font());
    painter.setPen(tokenAt(isEnabled() ? QRVNTheme::ink : QRVNTheme::inkDisabled, scheme));
    painter.drawText(inner.adjusted(kBoxSize + kGap, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace qrvn
