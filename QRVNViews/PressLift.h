#pragma once
// The press effect of a crayon control: while pressed, the control is drawn 2 points to the
// right and down, and its hard shadow, cast behind it, closes in from its resting offset to
// (1, 1) from the control, so the control seems to sink onto the paper. Every change of the
// press eases out over 0.08 s. With reduce motion on (the current Appearance), nothing moves
// and nothing animates; a disabled control is never pressed, so it never moves either.
//
// Time comes from a Clock (the system's by default; tests pass a manual one), read when the
// control paints; while a change is under way a frame timer repaints the control.

#include "support/Clock.h"
#include "views/QRVNTheme.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <memory>

class QPainter;
class QWidget;

namespace qrvn {

class PressLift : public QObject {
    Q_OBJECT
public:
    static constexpr double kDurationSeconds = 0.08;
    static constexpr double kPressedOffset = 2;   // the content, right and down
    static constexpr double kPressedShadow = 1;   // the shadow, from the pressed content
    static constexpr double kShadowRadius = 10;   // whatever the control's radius
    static constexpr int kFrameMilliseconds = 16; // repaints while a change is under way

    // Repaints `control` (its parent) while a change is under way.
    explicit PressLift(QWidget* control);

    void setClock(std::shared_ptr<Clock> clock);

    // The press state, already false for a disabled control.
    void setPressed(bool pressed);
    bool isPressed() const { return target_ > 0; }

    // How far the press has come: 0 at rest, 1 fully pressed; always 0 with reduce motion.
    double amount() const;
    bool isAnimating() const;

    // Where the content is drawn, from its resting place.
    QPointF contentOffset() const;
    // Where the shadow is cast, from the content: `rest`'s offset at rest, (1, 1) pressed.
    QPointF shadowOffset(const Shadow& rest) const;

    // The shadow cast by a control resting at `controlRect` with corners of `controlRadius`,
    // for the current press.
    void paintShadow(QPainter& painter, const QRectF& controlRect, double controlRadius,
                     const Shadow& rest, ColorScheme scheme) const;

private:
    void tick();

    QWidget* control_;
    std::shared_ptr<Clock> clock_;
    QEasingCurve curve_;
    QTimer frames_;
    double from_ = 0;
    double target_ = 0;
    Clock::TimePoint start_{};
};

} // namespace qrvn
