#pragma once
// Vertical scrolling drawn in the appearance's colours, for every scrolling surface of the
// window: the surface's own fill shows through the scroll bar's track, and its thumb, while
// there is something to scroll, is a rounded bar in the secondary ink.

#include <QScrollBar>

class QScrollArea;
class QString;
class QWidget;

namespace qrvn {

class ThemedScrollBar : public QScrollBar {
public:
    static constexpr int kWidth = 10;
    ThemedScrollBar();

protected:
    void paintEvent(QPaintEvent*) override;
};

// A frameless area that scrolls `content` vertically (with a ThemedScrollBar, shown as
// `vertical` says) and never sideways; `content` fills its width, and the area and `content`
// draw no background of their own, so what holds them shows through.
QScrollArea* themedScrollArea(const QString& objectName, QWidget* content,
                              Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded);

} // namespace qrvn
