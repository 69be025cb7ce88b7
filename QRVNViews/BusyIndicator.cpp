/*
 * Draws a spinner whose state is one angle. A timer, started on show and stopped on hide, advances
 * the angle and asks for a repaint, and painting draws the arc from it.
 */
#include "views/BusyIndicator.h"

#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QPainter>
#include <QTimer>

namespace qrvn {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    timer_->setInterval(kFrameMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A step of 30 degrees every 50 ms makes a full turn in 12 ticks, or 600 ms; the modulo
        // takes 330 back to 0.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    Appearance::shared().repaintOnChange(this);
}

bool BusyIndicator::isTurning() const {
    return timer_->isActive();
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read at show time, so a change of the setting while the ring is visible takes effect at the
    // next show.
    if (!Appearance::shared().reduceMotion())
        timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 3.5;
    // The pen is centred on the outline, so the ring is 28.5 across and its stroke ends exactly at
    // 32.
    QRectF ring(0, 0, kDiameter - pen, kDiameter - pen);
    ring.moveCenter(QRectF(rect()).center());
    painter.setPen(QPen(tokenAt(QRVNTheme::ink, scheme, 0.15), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(tokenAt(QRVNTheme::ink, scheme, 0.8), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise when positive; the minus sign
    // makes the 100-degree arc turn clockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace qrvn
