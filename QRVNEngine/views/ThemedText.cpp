/*
 * Measures and draws one text with the same font and the same flags, so the size given to layouts
 * agrees with what is painted. The text and the single-line switch affect the size, so their
 * setters make the layout ask again, while a new colour needs only a repaint.
 */
#include "views/ThemedText.h"

#include "views/CrayonPaint.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace qrvn {

namespace {
// Stands for "no limit" when measuring: 1,048,576 pixels, which still leaves an int ample room for
// adding margins.
constexpr int kUnbounded = 1 << 20;
}

ThemedText::ThemedText(const QString& text, const TextStyle& style, const ThemeColor& color,
                       QWidget* parent)
    : QWidget(parent), text_(text), color_(&color) {
    setFont(QRVNTheme::font(style));
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Clicks pass through to the widget that holds the text, so a text inside a link does not
    // swallow the press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Appearance::shared().repaintOnChange(this);
}

void ThemedText::setText(const QString& text) {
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
    // Keeps the size policy in step with hasHeightForWidth, which answers from the same switch.
    policy.setHeightForWidth(!singleLine);
    setSizePolicy(policy);
    updateGeometry();
}

int ThemedText::flags() const {
    return Qt::AlignLeft | Qt::AlignTop | (singleLine_ ? Qt::TextSingleLine : Qt::TextWordWrap);
}

QSize ThemedText::withMargins(QSize text) const {
    return text.grownBy(contentsMargins());
}

QSize ThemedText::sizeHint() const {
    // At most the maximum width: a longer text wraps there.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A maximum width of 300 with margins of 10 on either side wraps at 280. Qt's default maximum
    // is larger than kUnbounded, so without a set maximum the text breaks only at its own line
    // breaks.
    const int width =
        singleLine_
            ? kUnbounded
            : std::max(std::min(kUnbounded, maximumWidth()) - margins.left() - margins.right(), 1);
    return withMargins(metrics.boundingRect(QRect(0, 0, width, kUnbounded), flags(), text_).size());
}

QSize ThemedText::minimumSizeHint() const {
    // A single line cannot wrap, so it gives up none of its width.
    if (singleLine_)
        return sizeHint();
    // Narrowest: the longest word on a line of its own.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : text_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return withMargins({widest, metrics.height()});
}

int ThemedText::heightForWidth(int width) const {
    // A layout may ask for a width the widget will never be given.
    const QFontMetrics metrics(font());
    // With a maximum of 300, a request for 500 is measured at 300. The inner max keeps the upper
    // bound at 1 or more, since std::clamp needs its bounds in order.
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
    painter.setPen(tokenAt(*color_, Appearance::shared().scheme()));
    painter.drawText(contentsRect(), flags(), text_);
}

} // namespace qrvn
