#pragma once
// A check box drawn in the theme instead of the platform's style: the crayon box of a check row
// (green with a paper tick when checked, the card when not) beside its label in a theme style
// and the ink, both resolved while painting, so they follow the appearance. The whole widget,
// label included, takes the click; the focus ring shows while focus came from the keyboard.

#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QCheckBox>

namespace qrvn {

class ThemedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 20;
    static constexpr int kGap = 9;
    // Room around the box and label for the focus ring.
    static constexpr int kPadding = 4;
    // From the widget's left edge to its label, for text set under the label.
    static constexpr int kLabelInset = 2 + kPadding + kBoxSize + kGap;

    ThemedCheckBox(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool focusRingShown() const { return keyboardFocus_.ringShown(*this); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The box and the label, inside the room the ring needs.
    QRect controlRect() const;

    KeyboardFocus keyboardFocus_;
};

} // namespace qrvn
