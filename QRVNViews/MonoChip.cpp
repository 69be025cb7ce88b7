/*
 * Draws a short text on a rounded, tinted chip and lets the user select and copy part of it. The
 * selection is a pair of text positions, an anchor and a moving cursor, and it is empty while they
 * are equal. Mouse events turn an x coordinate into a position, painting turns positions back into
 * x coordinates, and both lay the text out afresh in the widget's current font.
 */
#include "views/MonoChip.h"

#include "views/CrayonPaint.h"
#include "views/QRVNTheme.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qrvn {

namespace {

// The single line of `text` in `font`, laid out for cursor positions.
struct Line {
    // The line refers to data held by the layout, so the two are kept together and the line must
    // not outlive it.
    QTextLayout layout;
    QTextLine line;

    Line(const QString& text, const QFont& font) : layout(text, font) {
        layout.beginLayout();
        line = layout.createLine();
        // The width is far beyond that of a short text, so the line doesn't wrap and holds the
        // whole text.
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
    }
};

} // namespace

MonoChip::MonoChip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFont(QRVNTheme::font(QRVNTheme::codeBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text_);
    Appearance::shared().repaintOnChange(this);
}

void MonoChip::setText(const QString& text) {
    text_ = text;
    // Old positions could lie beyond the end of the new text, so the selection is emptied.
    anchor_ = cursor_ = 0;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize MonoChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounding up keeps a fractional advance from being cut: a text 50.2 wide gives 51 + 2 * 7 =
    // 65.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) +
                     2 * kHorizontalPadding,
                 static_cast<int>(std::ceil(metrics.height())) + 2 * kVerticalPadding);
}

QString MonoChip::selectedText() const {
    // A drag to the left puts the cursor before the anchor: anchor 5 and cursor 2 give three
    // characters from position 2.
    const int from = std::min(anchor_, cursor_);
    return text_.mid(from, std::max(anchor_, cursor_) - from);
}

void MonoChip::selectAll() {
    anchor_ = 0;
    cursor_ = static_cast<int>(text_.size());
    update();
}

void MonoChip::copy() const {
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

int MonoChip::positionAt(double x) const {
    Line line(text_, font());
    if (!line.line.isValid())
        return 0;
    return std::clamp(line.line.xToCursor(x - kHorizontalPadding), 0,
                      static_cast<int>(text_.size()));
}

double MonoChip::xOf(int position) const {
    Line line(text_, font());
    if (!line.line.isValid())
        return kHorizontalPadding;
    return kHorizontalPadding + line.line.cursorToX(position);
}

void MonoChip::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = Appearance::shared().scheme();
    const QRectF chip = rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = crayonRoundedRect(chip, kRadius);
    painter.fillPath(shape, tokenAt(QRVNTheme::inkTint, scheme));
    painter.save();
    // The clip keeps the selection tint inside the round corners; it is lifted before the outline
    // is drawn, so the stroke isn't cut.
    painter.setClipPath(shape);
    if (anchor_ != cursor_) {
        const double left = xOf(std::min(anchor_, cursor_));
        const double right = xOf(std::max(anchor_, cursor_));
        painter.fillRect(
            QRectF(left, kVerticalPadding, right - left, chip.height() - 2 * kVerticalPadding),
            tokenAt(QRVNTheme::blueTint, scheme));
    }
    painter.setFont(font());
    painter.setPen(tokenAt(QRVNTheme::ink, scheme));
    painter.drawText(
        chip.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text_);
    painter.restore();
    paintCrayonOutline(painter, chip, kRadius, kOutlineWidth, scheme);
}

void MonoChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    anchor_ = cursor_ = positionAt(event->position().x());
    update();
}

void MonoChip::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // Only the cursor follows the drag; the anchor stays where the button went down.
    cursor_ = positionAt(event->position().x());
    update();
}

void MonoChip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        selectAll();
}

void MonoChip::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MonoChip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Opening a popup such as a context menu also takes the focus, and the selection must survive
    // that.
    if (event->reason() != Qt::PopupFocusReason) {
        anchor_ = cursor_ = 0;
        update();
    }
}

} // namespace qrvn
