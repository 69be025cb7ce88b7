/*
 * Draws themed text, wrapped or on one line, and lets the user select and copy it on pages that
 * opt in. allowTextSelection marks a container, and a text searches its ancestors for the mark
 * when it is shown or given a new parent. Mouse and key events then move anchor_ and cursor_, the
 * two ends of the selection, and painting fills the highlight between them. Measuring and drawing
 * share flags(), while lay() builds the same lines as a QTextLayout to turn points into character
 * positions and back.
 */
#include "views/ThemedText.h"

#include "views/CrayonPaint.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>

namespace qrvn {

namespace {
// Stands for no limit when measuring: 1,048,576 pixels, far more than a text needs and far from
// overflowing an int.
constexpr int kUnbounded = 1 << 20;
constexpr const char* kSelectionProperty = "qrvnAllowsTextSelection";

// A widget that takes clicks itself: its texts are part of it and pass clicks on.
bool isControl(const QWidget* widget) {
    // A TextLink counts through its focus policy. WA_SetCursor is tested because cursor()
    // otherwise reports the cursor inherited from a parent, which would make everything inside a
    // control look like one.
    return qobject_cast<const QAbstractButton*>(widget) || widget->focusPolicy() != Qt::NoFocus ||
           (widget->testAttribute(Qt::WA_SetCursor) &&
            widget->cursor().shape() == Qt::PointingHandCursor);
}

// Whether `text` sits on a page that allows selection, with no control between them.
bool selectableWhere(const QWidget* text) {
    // Starts at the parent, since a selectable text takes focus itself and would count as a
    // control. The mark is tested before isControl, so a marked container may itself take focus.
    for (const QWidget* up = text->parentWidget(); up; up = up->parentWidget()) {
        if (up->property(kSelectionProperty).toBool())
            return true;
        if (isControl(up))
            return false;
    }
    return false;
}
} // namespace

void allowTextSelection(QWidget* container) {
    // Texts read the mark when shown or reparented, so set it before the page is shown.
    container->setProperty(kSelectionProperty, true);
}

// `color` is kept by address and read at each paint, so it must outlive the widget; do not pass a
// temporary.
ThemedText::ThemedText(const QString& text, const TextStyle& style, const ThemeColor& color,
                       QWidget* parent)
    : QWidget(parent), text_(text), color_(&color) {
    setFont(QRVNTheme::font(style));
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Clicks go to the widget that holds the text until setSelectable turns selection on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Appearance::shared().repaintOnChange(this);
}

bool ThemedText::event(QEvent* event) {
    // ParentChange reaches only the widget that was moved. Show covers the case where an ancestor
    // was put on a page after the text was added to it.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        setSelectable(selectableWhere(this));
    return QWidget::event(event);
}

void ThemedText::setSelectable(bool selectable) {
    if (selectable == selectable_)
        return;
    selectable_ = selectable;
    setAttribute(Qt::WA_TransparentForMouseEvents, !selectable);
    // Click focus lets the copy and select-all keys arrive after a click, yet keeps texts out of
    // the Tab order.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (selectable)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

QString ThemedText::selectedText() const {
    // The anchor may lie after the cursor when the drag went backwards: anchor 8 and cursor 3 give
    // the five characters from 3.
    return text_.mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

void ThemedText::lay(QTextLayout& layout) const {
    QTextOption option(Qt::AlignLeft);
    // The wrap mode must agree with flags(), or the highlight would fall on other lines than the
    // painted text.
    option.setWrapMode(singleLine_ ? QTextOption::NoWrap : QTextOption::WordWrap);
    layout.setText(text_);
    layout.setFont(font());
    layout.setTextOption(option);
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    double y = area.top();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1, so that a widget not yet given a width still gets a usable line.
        line.setLineWidth(std::max(area.width(), 1));
        line.setPosition(QPointF(area.left(), y));
        y += metrics.height() + metrics.leading();
    }
    layout.endLayout();
}

int ThemedText::position(QPointF point) const {
    QTextLayout layout;
    // Laid out anew on each call, because the lines depend on the current width, font and text.
    lay(layout);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A point above the text falls to the first line and one below it to the last, so a drag
        // that leaves the widget still extends the selection.
        if (point.y() < line.y() + line.height() || i + 1 == layout.lineCount())
            return line.xToCursor(point.x());
    }
    return 0;
}

void ThemedText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Equal ends mean no selection, so a press drops the old one. The base class is skipped
    // because it would ignore the event and pass it to the parent.
    anchor_ = cursor_ = position(event->position());
    update();
}

void ThemedText::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    cursor_ = position(event->position());
    update();
}

void ThemedText::mouseDoubleClickEvent(QMouseEvent* event) {
    // Selects the whole text, not just the word under the pointer.
    anchor_ = 0;
    cursor_ = int(text_.size());
    event->accept();
    update();
}

void ThemedText::keyPressEvent(QKeyEvent* event) {
    // With nothing selected the key goes on to the base class, and the clipboard keeps what it
    // had.
    if (event->matches(QKeySequence::Copy) && anchor_ != cursor_) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        anchor_ = 0;
        cursor_ = int(text_.size());
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThemedText::focusOutEvent(QFocusEvent* event) {
    // Clears the selection so that no highlight stays behind when the user moves to another text.
    anchor_ = cursor_ = 0;
    update();
    QWidget::focusOutEvent(event);
}

void ThemedText::setText(const QString& text) {
    // The offsets index the old text and could lie past the end of a shorter one.
    anchor_ = cursor_ = 0;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ThemedText::setColor(const ThemeColor& color) {
    color_ = &color;
    update();
}

void ThemedText::setSingleLine(bool singleLine) {
    singleLine_ = singleLine;
    QSizePolicy policy = sizePolicy();
    // A single line has the same height at any width, so layouts need not ask heightForWidth.
    policy.setHeightForWidth(!singleLine);
    setSizePolicy(policy);
    updateGeometry();
}

int ThemedText::flags() const {
    return Qt::AlignLeft | Qt::AlignTop | (singleLine_ ? Qt::TextSingleLine : Qt::TextWordWrap);
}

int ThemedText::firstBaseline() const {
    // With a top margin of 4 and an ascent of 11.6 this gives 4 + 12 = 16 from the widget's top.
    return contentsMargins().top() + qRound(QFontMetricsF(font()).ascent());
}

QSize ThemedText::withMargins(QSize text) const {
    return text.grownBy(contentsMargins());
}

QSize ThemedText::sizeHint() const {
    // At most the maximum width: a longer text wraps there.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // With a maximum width of 300 and margins of 10 on each side, the text is measured at 280. A
    // single line ignores the maximum.
    const int width =
        singleLine_
            ? kUnbounded
            : std::max(std::min(kUnbounded, maximumWidth()) - margins.left() - margins.right(), 1);
    return withMargins(metrics.boundingRect(QRect(0, 0, width, kUnbounded), flags(), text_).size());
}

QSize ThemedText::minimumSizeHint() const {
    if (singleLine_)
        return sizeHint();
    // Narrowest: the longest word on a line of its own.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : text_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // One line's height is only the lower bound; heightForWidth gives the height once the text
    // wraps.
    return withMargins({widest, metrics.height()});
}

int ThemedText::heightForWidth(int width) const {
    // A layout may ask for a width the widget will never be given.
    const QFontMetrics metrics(font());
    // Asked for 900 with a maximum of 400, it measures at 400; the height for 900 would be too
    // small for the lines that wrapping at 400 makes.
    const int wraps = std::clamp(width, 1, std::max(maximumWidth(), 1));
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(wraps - margins.left() - margins.right(), 1);
    return metrics.boundingRect(QRect(0, 0, textWidth, kUnbounded), flags(), text_).height() +
           margins.top() + margins.bottom();
}

void ThemedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const ColorScheme scheme = Appearance::shared().scheme();
    if (anchor_ != cursor_) {
        // The selection's highlight, under the text.
        QTextLayout layout;
        lay(layout);
        const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int start = std::max(from, line.textStart());
            const int end = std::min(to, line.textStart() + line.textLength());
            if (start >= end)
                continue;
            const double left = line.cursorToX(start), right = line.cursorToX(end);
            painter.fillRect(QRectF(left, line.y(), right - left, line.height()),
                             tokenAt(QRVNTheme::blueTint, scheme));
        }
    }
    painter.setPen(tokenAt(*color_, scheme));
    painter.drawText(contentsRect(), flags(), text_);
}

} // namespace qrvn
