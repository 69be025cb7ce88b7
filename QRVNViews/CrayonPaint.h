#pragma once
// The drawing the crayon controls share: the outline, the keyboard-focus ring and the hard
// shadow. Every colour is resolved from a theme token at the moment of drawing, for the scheme
// the caller passes (the current Appearance's while painting), so no control keeps a colour.
// Rounded rectangles have circular corners.

#include "views/QRVNTheme.h"

#include <QFocusEvent>
#include <QRectF>

#include <optional>

class QPainter;
class QPainterPath;
class QWidget;

namespace qrvn {

// A rounded rectangle with circular corners of `radius` (clamped to half the shorter side).
QPainterPath crayonRoundedRect(const QRectF& rect, double radius);

// The outline of a control: a rounded rectangle of `radius` stroked inside its own edge, so
// the whole line lies within `rect` (butt caps, miter joins, miter limit 10). Without a colour
// it is the ink at 0.7 in the dark scheme and opaque in the light one.
void paintCrayonOutline(QPainter& painter, const QRectF& rect, double radius, double width,
                        ColorScheme scheme, const ThemeColor* color = nullptr);

// The keyboard-focus ring around a control of `controlRect` with corner `radius`: reaching
// kRingMargin beyond the control on every side, corner radius + 2, stroked inside its edge in
// blue at 0.55 with width 3.
void paintFocusRing(QPainter& painter, const QRectF& controlRect, double radius,
                    ColorScheme scheme);

// A hard shadow (no blur): a rounded rectangle of `radius` in the ink, at 0.45 in the dark
// scheme and at `lightOpacity` in the light one. It is cast, not laid under: nothing of it is
// drawn inside `caster`, so a translucent fill on top shows the paper, not the shadow.
void paintHardShadow(QPainter& painter, const QRectF& rect, double radius, double lightOpacity,
                     ColorScheme scheme, const QPainterPath& caster);

// A token's value for `scheme` at `opacity` times its own alpha.
QColor tokenAt(const ThemeColor& token, ColorScheme scheme, double opacity = 1.0);

// Whether a control's focus came from the keyboard (Tab, Backtab, a shortcut): the focus ring
// shows only then. A click takes it away; the window coming back keeps what it was.
class KeyboardFocus {
public:
    void focusIn(Qt::FocusReason reason);
    bool ringShown(const QWidget& widget) const;

private:
    bool fromKeyboard_ = false;
};

} // namespace qrvn
