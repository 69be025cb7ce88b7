/*
 * Eases a control's content and hard shadow between rest and pressed. `setPressed` records where
 * the motion starts and when; `amount` works out the current position from the clock at each call,
 * and the offsets and the shadow follow from it. The timer holds no progress: it asks for repaints
 * and stops itself.
 */
#include "views/PressLift.h"

#include "views/CrayonPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace qrvn {

PressLift::PressLift(QWidget* control)
    : QObject(control), control_(control), clock_(Clock::system()),
      curve_(QEasingCurve::BezierSpline) {
    curve_.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1)); // ease-out
    frames_.setInterval(kFrameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, &PressLift::tick);
}

void PressLift::setClock(std::shared_ptr<Clock> clock) {
    if (clock)
        clock_ = std::move(clock);
}

void PressLift::setPressed(bool pressed) {
    const double target = pressed ? 1 : 0;
    if (target == target_)
        return;
    if (Appearance::shared().reduceMotion()) {
        // Backdating the start by a full duration makes the motion count as finished, so
        // `isAnimating` is false at once.
        from_ = target; // no animation: the next motion starts from here
        start_ = clock_->now() -
                 std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(kDurationSeconds));
    } else {
        // Has to be read before `start_` and `target_` change. A release at amount 0.6 then runs
        // from 0.6 down to 0 without a jump.
        from_ = amount();
        start_ = clock_->now();
        frames_.start();
    }
    target_ = target;
    control_->update();
}

double PressLift::amount() const {
    if (Appearance::shared().reduceMotion())
        return 0;
    const double elapsed = std::chrono::duration_cast<Seconds>(clock_->now() - start_).count();
    const double t = std::clamp(elapsed / kDurationSeconds, 0.0, 1.0);
    return from_ + (target_ - from_) * curve_.valueForProgress(t);
}

bool PressLift::isAnimating() const {
    return clock_->now() - start_ <
           std::chrono::duration_cast<Clock::TimePoint::duration>(Seconds(kDurationSeconds));
}

QPointF PressLift::contentOffset() const {
    const double a = amount();
    return {kPressedOffset * a, kPressedOffset * a};
}

QPointF PressLift::shadowOffset(const Shadow& rest) const {
    const double a = amount();
    // At amount 0.5 the offset is halfway between the resting one and `kPressedShadow`.
    return {rest.dx + (kPressedShadow - rest.dx) * a, rest.dy + (kPressedShadow - rest.dy) * a};
}

void PressLift::paintShadow(QPainter& painter, const QRectF& controlRect, double controlRadius,
                            const Shadow& rest, ColorScheme scheme) const {
    const QPointF content = contentOffset();
    paintHardShadow(painter, controlRect.translated(content + shadowOffset(rest)), kShadowRadius,
                    rest.opacity, scheme,
                    crayonRoundedRect(controlRect.translated(content), controlRadius));
}

void PressLift::tick() {
    // Repaints before checking, so the tick that finds the motion over still draws the final
    // position.
    control_->update();
    if (!isAnimating())
        frames_.stop();
}

} // namespace qrvn
