#pragma once
// The keyboard-focus ring of a control whose insides are child widgets, drawn on top of them:
// a child of the holder that covers it, lets the mouse through and draws the ring while
// `shown` says so, around `control` (in the holder's coordinates) with the control's radius.
// The holder keeps it over its rectangle (`cover`, from its resizeEvent) and updates it when
// focus changes.

#include <QWidget>

#include <functional>

namespace qrvn {

class FocusRingOverlay : public QWidget {
public:
    FocusRingOverlay(QWidget* holder, std::function<bool()> shown, std::function<QRect()> control,
                     double controlRadius);

    // Covers the holder again, above its other children.
    void cover();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> shown_;
    std::function<QRect()> control_;
    double radius_;
};

} // namespace qrvn
