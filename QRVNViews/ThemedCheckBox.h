#pragma once
// A check box drawn in the theme instead of the platform's style: the crayon box of a check row
// (green with a paper tick when checked, the card when not) beside its label in a theme style
// and the ink, both resolved while painting, so they follow the appearance. The whole widget,
// label included, takes the click. The box sits at the widget's leading edge, so it lines up
// with the column it is in; the focus ring, shown while focus came from the keyboard, reaches
// kPadding beyond the box and label on every side, past the widget's leading edge
// (OutsideFocusRing).

#include "views/QRVNTheme.h"

#include <QCheckBox>

namespace qrvn {

class OutsideFocusRing;

class ThemedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 20;
    static constexpr int kGap = 9;
    // Room around the box and label for the focus ring.
    static constexpr int kPadding = 4;
    // From the widget's left edge to its label, for text set under the label.
    static constexpr int kLabelInset = kBoxSize + kGap;

    ThemedCheckBox(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool focusRingShown() const;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent* event) override;

private:
    // The box and the label with the room the ring needs around them (reaching left of the
    // widget).
    QRect controlRect() const;

    OutsideFocusRing* ring_;
};

} // namespace qrvn
