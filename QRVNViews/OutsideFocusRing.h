#pragma once
// The keyboard-focus ring of a control whose widget has no room for it: a control that sits flush
// with its column's edge (a check box, a score circle packed in a row) or a part of one (a link
// inside a text). The ring (paintFocusRing) is drawn by a small overlay on the page: the content
// of the nearest scroll area above the control (so it scrolls and clips with the page), else the
// window. It shows while the control has focus that came from the keyboard (KeyboardFocus), around
// the rectangles `shape` gives in the control's coordinates (the whole widget without one; none
// draws nothing), and follows the control when it or a widget between it and the page moves.
//
// It watches the control's own focus events, so the control needs no code of its own; a control
// whose shape changes while it keeps focus (a text walking its links) calls `refresh`.

#include "views/CrayonPaint.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace qrvn {

class OutsideFocusRing : public QObject {
public:
    using Shape = std::function<QList<QRect>()>;

    // Owned by `control`; `radius` is the control's corner radius (the ring's is 2 more).
    static OutsideFocusRing* attach(QWidget* control, double radius, Shape shape = {});

    ~OutsideFocusRing() override;

    bool shown() const;
    // The ring's rectangles now, in the control's coordinates (empty while it does not show).
    QList<QRect> ringRects() const;
    // Draws the ring again where the control's shape is now.
    void refresh();
    // Shows the ring from now on while the control keeps its focus: the keyboard moved inside
    // a control that had its focus from a click.
    void showFromKeyboard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OutsideFocusRing(QWidget* control, double radius, Shape shape);
    QWidget* page() const;
    void watchPath(bool watch);

    QWidget* control_;
    double radius_;
    Shape shape_;
    KeyboardFocus keyboardFocus_;
    QPointer<QWidget> overlay_;
    QList<QPointer<QWidget>> watched_;
};

} // namespace qrvn
