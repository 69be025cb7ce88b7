/*
 * Draws the outline, focus ring and hard shadow of the crayon controls, and decides when the ring
 * is due. Outline and ring are both strokes made by strokeInside; the shadow is a filled shape
 * with the caster cut out. Each drawing helper restores the painter it was given, so the caller's
 * pen, brush and clip survive.
 */
#include "views/CrayonPaint.h"

#include "views/CrayonGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <algorithm>

namespace qrvn {

QPainterPath crayonRoundedRect(const QRectF& rect, double radius) {
    // A 100 by 20 rectangle asked for radius 14 gets 10, which makes its short sides half circles.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, r, r); // quarter circles
    return path;
}

QColor tokenAt(const ThemeColor& token, ColorScheme scheme, double opacity) {
    QColor color = token.resolved(scheme);
    // Scales the token's own alpha instead of replacing it: 0.8 at opacity 0.5 gives 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

namespace {

// Strokes a rounded rectangle inside its own edge: the path runs half a line width in, with
// the radius reduced to match, so the outer edge of the line follows `rect` and `radius`.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, double width,
                  const QColor& color) {
    // A line as wide as the rectangle would leave an inset path with no size, or a negative one.
    if (width <= 0 || rect.width() <= width || rect.height() <= width)
        return;
    const double half = width / 2;
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // With width 2 and radius 10 the path sits 1 inside with radius 9, so the line covers 0 to 2
    // from the edge.
    painter.drawPath(
        crayonRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

} // namespace

void paintCrayonOutline(QPainter& painter, const QRectF& rect, double radius, double width,
                        ColorScheme scheme, const ThemeColor* color) {
    const QColor resolved =
        color ? tokenAt(*color, scheme)
              : tokenAt(QRVNTheme::ink, scheme, scheme == ColorScheme::dark ? 0.7 : 1.0);
    strokeInside(painter, rect, radius, width, resolved);
}

void paintFocusRing(QPainter& painter, const QRectF& controlRect, double radius,
                    ColorScheme scheme) {
    const double m = kRingMargin;
    // The 3-wide line starts 2 outside the control and so ends 1 inside it, over the outer part of
    // the control's outline.
    strokeInside(painter, controlRect.adjusted(-m, -m, m, m), radius + 2, 3,
                 tokenAt(QRVNTheme::blue, scheme, 0.55));
}

void paintHardShadow(QPainter& painter, const QRectF& rect, double radius, double lightOpacity,
                     ColorScheme scheme, const QPainterPath& caster) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        tokenAt(QRVNTheme::ink, scheme, scheme == ColorScheme::dark ? 0.45 : lightOpacity));
    painter.drawPath(crayonRoundedRect(rect, radius).subtracted(caster));
    painter.restore();
}

// Other reasons, such as window activation or a plain setFocus(), match neither branch and leave
// the last answer standing.
void KeyboardFocus::focusIn(Qt::FocusReason reason) {
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
        fromKeyboard_ = true;
    else if (reason == Qt::MouseFocusReason)
        fromKeyboard_ = false;
}

bool KeyboardFocus::ringShown(const QWidget& widget) const {
    return fromKeyboard_ && widget.hasFocus();
}

} // namespace qrvn
