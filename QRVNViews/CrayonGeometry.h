#pragma once
// The rectangle of a crayon control. A control that draws a focus ring or a hard shadow (the
// buttons, the help link label, the check row, the group card) draws them outside the control
// itself, so its widget is larger than the control: the ring margin on every side and, on the
// trailing and bottom sides, the shadow room as well. `sizeHint` includes both; `controlRect`
// gives the drawn control.

#include <QMargins>
#include <QRect>

namespace qrvn {

// How far the focus ring reaches beyond the control on every side.
inline constexpr int kRingMargin = 2;
// What the hard shadow and the press offset need beyond the ring margin, trailing and bottom.
inline constexpr int kShadowRoom = 3;

inline constexpr QMargins controlMargins() {
    return QMargins(kRingMargin, kRingMargin, kRingMargin + kShadowRoom, kRingMargin + kShadowRoom);
}

// The drawn control inside a widget rectangle.
inline QRect controlRectIn(const QRect& widgetRect) {
    return widgetRect.marginsRemoved(controlMargins());
}

// The widget size that holds a control of `controlSize`.
inline QSize widgetSizeFor(const QSize& controlSize) {
    return controlSize.grownBy(controlMargins());
}

} // namespace qrvn
