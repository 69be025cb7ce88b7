/*
 * Provides a vertical scroll area that lets its surroundings show through, and the scroll bar it
 * uses. The bar paints only a thumb, worked out from the range, page and value that the area keeps
 * up to date.
 */
#include "views/ThemedScroll.h"

#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace qrvn {

ThemedScrollBar::ThemedScrollBar() : QScrollBar(Qt::Vertical) {
    // An opaque widget must cover all its pixels, but the track is left unpainted here, so Qt has
    // to draw what lies behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedWidth(kWidth);
    Appearance::shared().repaintOnChange(this);
}

void ThemedScrollBar::paintEvent(QPaintEvent*) {
    // Nothing to scroll; this also keeps the division by the range below from being by zero.
    if (maximum() <= minimum())
        return;
    const double track = height();
    const double page = pageStep();
    const double span = maximum() - minimum() + page;
    // With a track and page of 400 and a range of 0 to 600, the length is 400 * 400 / 1000 = 160,
    // and value 300 puts the top at 240 * 300 / 600 = 120. The minimum of 24 keeps the thumb
    // visible on long content.
    const double length = std::max(24.0, track * page / span);
    const double top = (track - length) * (value() - minimum()) / (maximum() - minimum());
    const QRectF thumb(2, top + 2, width() - 4, length - 4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokenAt(QRVNTheme::inkSecondary, Appearance::shared().scheme(), 0.45));
    painter.drawRoundedRect(thumb, thumb.width() / 2, thumb.width() / 2);
}

QScrollArea* themedScrollArea(const QString& objectName, QWidget* content,
                              Qt::ScrollBarPolicy vertical) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThemedScrollBar);
    scroll->setVerticalScrollBarPolicy(vertical);
    scroll->viewport()->setAutoFillBackground(false);
    // The area takes ownership of `content`.
    scroll->setWidget(content);
    // setWidget makes the content fill its background with the system's window colour.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace qrvn
