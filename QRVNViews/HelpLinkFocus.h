#pragma once
// Keyboard focus for a help link's label (or any content laid out by the crayon geometry,
// CrayonGeometry.h): it takes focus in the tab chain and, while focus came from the keyboard,
// draws the blue ring around the content's control (control radius 10, ring radius 12), on top
// of it. Space or a click on it emits `activated`, for the link around it to open; Return is left
// to the screen's default action.

#include "views/CrayonPaint.h"

#include <QWidget>

namespace qrvn {

class FocusRingOverlay;

class HelpLinkFocus : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFocusRadius = 10;

    // Takes `content` as its only child.
    explicit HelpLinkFocus(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool focusRingShown() const { return keyboardFocus_.ringShown(*this); }
    // The content's drawn control, in this widget's coordinates.
    QRect controlRect() const;

signals:
    void activated();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    FocusRingOverlay* ring_;
    KeyboardFocus keyboardFocus_;
};

} // namespace qrvn
