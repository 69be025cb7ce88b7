/*
 * Measures and paints a one-line label from its symbol name and title. sizeHint() adds up the same
 * paddings, tile and gap that tileRect() and paintEvent() lay out, so a change to one has to be
 * matched in the others. Since the width depends on the title, setContent() refreshes the minimum
 * size along with the text.
 */
#include "views/HelpLinkLabel.h"

#include "views/CrayonGeometry.h"
#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qrvn {

namespace {

// The symbol of `name`, drawn for a 13-point semibold glyph centred on `centre`; empty for a
// name it does not know.
void paintSymbol(QPainter& painter, const QString& name, QPointF centre, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("play.fill")) {
        // A right-pointing triangle with softened corners, its weight centred on the tile.
        QPainterPath triangle;
        // The box runs from -3.5 to 5.5, so its middle lies 1 point right of the centre. A
        // triangle is heavier at its flat side, and this shift brings the average of the corners
        // to -0.5.
        triangle.moveTo(centre + QPointF(-3.5, -5.5));
        triangle.lineTo(centre + QPointF(5.5, 0));
        triangle.lineTo(centre + QPointF(-3.5, 5.5));
        triangle.closeSubpath();
        // Stroke and fill share one colour: the round joins soften the corners and the pen adds
        // 0.6 points all round.
        QPen pen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(color);
        painter.drawPath(triangle);
    } else if (name == QLatin1String("book")) {
        // An open book: two pages meeting at the spine, their top edges curved.
        const double w = 6.5, h = 5;
        QPainterPath pages;
        // The sign mirrors one page into the other. Each page starts on the spine at -3.5, curves
        // up to its outer corner at -4.5, drops to 4.5 and curves back to the spine at 5.5;
        // closing the subpath draws the spine.
        for (double side : {-1.0, 1.0}) {
            pages.moveTo(centre + QPointF(0, -h + 1.5));
            pages.quadTo(centre + QPointF(side * w / 2, -h - 0.5),
                         centre + QPointF(side * w, -h + 0.5));
            pages.lineTo(centre + QPointF(side * w, h - 0.5));
            pages.quadTo(centre + QPointF(side * w / 2, h - 1.5), centre + QPointF(0, h + 0.5));
            pages.closeSubpath();
        }
        QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pages);
    }
    painter.restore();
}

} // namespace

HelpLinkLabel::HelpLinkLabel(const QString& systemImage, const QString& title, QWidget* parent)
    : QWidget(parent), systemImage_(systemImage), title_(title) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title_);  // the symbol is not read out
    setMinimumSize(sizeHint()); // one line at its ideal width, never squeezed
    Appearance::shared().repaintOnChange(this);
}

void HelpLinkLabel::setContent(const QString& systemImage, const QString& title) {
    systemImage_ = systemImage;
    title_ = title;
    setAccessibleName(title_);
    setMinimumSize(sizeHint());
    updateGeometry();
    // A new symbol can leave the size as it was, so the repaint is asked for separately.
    update();
}

QSize HelpLinkLabel::sizeHint() const {
    const QFontMetricsF metrics(QRVNTheme::font(QRVNTheme::linkLabel));
    // Rounded up so that a fractional advance does not cost the title its last pixel. An advance
    // of 100.2 becomes 101, and the control is then 6 + 26 + 10 + 101 + 12 = 155 wide, before
    // widgetSizeFor() turns that into the widget's size.
    const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(title_)));
    return widgetSizeFor(
        QSize(kLeadingPadding + kTileSize + kSpacing + text + kTrailingPadding, kHeight));
}

QRect HelpLinkLabel::controlRect() const {
    return controlRectIn(rect());
}

QRect HelpLinkLabel::tileRect() const {
    const QRect control = controlRect();
    // In a control 40 high the tile gets (40 - 26) / 2 = 7 points above and below.
    return QRect(control.left() + kLeadingPadding,
                 control.top() + (control.height() - kTileSize) / 2, kTileSize, kTileSize);
}

void HelpLinkLabel::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const QRectF control = controlRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPainterPath shape = crayonRoundedRect(control, kRadius);
    paintHardShadow(painter, control.translated(2, 2), kRadius, 0.16, scheme, shape);
    painter.fillPath(shape, tokenAt(QRVNTheme::card, scheme));
    painter.save();
    painter.setClipPath(shape);

    const QRectF tile = tileRect();
    painter.fillPath(crayonRoundedRect(tile, 7), tokenAt(QRVNTheme::blueTint, scheme));
    paintSymbol(painter, systemImage_, tile.center(), tokenAt(QRVNTheme::blue, scheme));

    painter.setFont(QRVNTheme::font(QRVNTheme::linkLabel));
    painter.setPen(tokenAt(QRVNTheme::blue, scheme));
    const QRectF text(tile.right() + 1 + kSpacing, control.top(),
                      control.right() + 1 - kTrailingPadding - (tile.right() + 1 + kSpacing),
                      control.height());
    // TextDontClip lets glyphs reach past the text box, though the clip to the card's shape still
    // holds until the restore.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     title_);
    painter.restore();

    paintCrayonOutline(painter, control, kRadius, 2, scheme, &QRVNTheme::blue);
}

} // namespace qrvn
