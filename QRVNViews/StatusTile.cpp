/*
 * Paints a fixed-size badge whose glyph, glyph colour, tint and accessible name all follow from
 * one stored state. The lookups are static, so a caller such as StatusRow can ask for a state's
 * name without a widget. Colours are resolved at paint time, so a new state or appearance needs
 * only a repaint.
 */
#include "views/StatusTile.h"

#include "views/CrayonPaint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace qrvn {

QFont systemGlyphFont(int pixelSize, QFont::Weight weight) {
    // Starts from the application's font, so the glyphs keep its family while size and weight
    // change.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

StatusTile::StatusTile(State state, QWidget* parent) : QWidget(parent), state_(state) {
    setFixedSize(kSize, kSize);
    setAccessibleName(accessibleNameFor(state_));
    Appearance::shared().repaintOnChange(this);
}

void StatusTile::setState(State state) {
    state_ = state;
    setAccessibleName(accessibleNameFor(state_));
    update();
}

QString StatusTile::glyph(State state) {
    switch (state) {
    case State::ready:
        return QString::fromUtf8("\u2713");
    case State::needsFix:
        return QStringLiteral("!");
    case State::info:
        return QStringLiteral("i");
    case State::failed:
        return QString::fromUtf8("\u2715");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new state is left out.
    return {};
}

QString StatusTile::accessibleNameFor(State state) {
    switch (state) {
    case State::ready:
        return QStringLiteral("Ready");
    case State::needsFix:
        return QStringLiteral("Needs attention");
    case State::info:
        return QStringLiteral("Information");
    case State::failed:
        return QStringLiteral("Failed");
    }
    return {};
}

const ThemeColor& StatusTile::glyphColor(State state) {
    switch (state) {
    case State::ready:
        return QRVNTheme::green;
    case State::needsFix:
        return QRVNTheme::amber;
    case State::info:
        return QRVNTheme::blue;
    case State::failed:
        // Leaves the switch for the shared return, so a value outside the enum also gets red and
        // the reference is always valid.
        break;
    }
    return QRVNTheme::red;
}

const ThemeColor& StatusTile::fillColor(State state) {
    switch (state) {
    case State::ready:
        return QRVNTheme::greenTint;
    case State::needsFix:
        return QRVNTheme::amberTint;
    case State::info:
        return QRVNTheme::blueTint;
    case State::failed:
        break;
    }
    return QRVNTheme::redTint;
}

void StatusTile::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const QRectF tile(0, 0, kSize, kSize);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: the fill goes down first, the glyph over it, and the outline last, over
    // the fill's edge.
    painter.fillPath(crayonRoundedRect(tile, kRadius), tokenAt(fillColor(state_), scheme));
    painter.setFont(systemGlyphFont(13, QFont::Bold));
    painter.setPen(tokenAt(glyphColor(state_), scheme));
    painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, glyph(state_));
    paintCrayonOutline(painter, tile, kRadius, 2, scheme);
}

} // namespace qrvn
