/*
 * Asks its two callbacks at paint time whether and where to draw the ring, so it stores no focus
 * state.
 */
#include "views/FocusRingOverlay.h"

#include "views/CrayonPaint.h"

#include <QPainter>

namespace qrvn {

FocusRingOverlay::FocusRingOverlay(QWidget* holder, std::function<bool()> shown,
                                   std::function<QRect()> control, double controlRadius)
    : QWidget(holder), shown_(std::move(shown)), control_(std::move(control)),
      radius_(controlRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    Appearance::shared().repaintOnChange(this);
    cover();
}

void FocusRingOverlay::cover() {
    // The overlay starts at the holder's origin, so the rectangle from control_ can be painted
    // without mapping it.
    setGeometry(parentWidget()->rect());
    raise();
}

void FocusRingOverlay::paintEvent(QPaintEvent*) {
    if (!shown_())
        return;
    QPainter painter(this);
    paintFocusRing(painter, control_(), radius_, Appearance::shared().scheme());
}

} // namespace qrvn
