#include "views/BalancedLabel.h"

#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace qrvn {

namespace {
// Room for the label's own text layout rounding differently from the count below.
constexpr int kSlack = 2;
} // namespace

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int balancedWidth(const QString& text, const QFont& font, int width) {
    const int lines = wrappedLineCount(text, font, width);
    if (lines <= 1)
        return width;
    int narrow = width / lines, wide = width; // `wide` always fits in `lines`
    while (narrow + 1 < wide) {
        const int middle = (narrow + wide) / 2;
        if (wrappedLineCount(text, font, middle) <= lines)
            wide = middle;
        else
            narrow = middle;
    }
    return wide;
}

QSize BalancedLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    size.rwidth() -= contentsMargins().right();
    return size;
}

QSize BalancedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    size.rwidth() -= contentsMargins().right();
    return size;
}

int BalancedLabel::heightForWidth(int width) const {
    // Balancing keeps the number of lines of the full width, so the height is the full width's.
    return QLabel::heightForWidth(width + contentsMargins().right());
}

void BalancedLabel::resizeEvent(QResizeEvent* event) {
    const int width = event->size().width();
    const int balanced = std::min(width, balancedWidth(text(), font(), width) + kSlack);
    const int margin = std::max(width - balanced, 0);
    if (margin != contentsMargins().right())
        setContentsMargins(0, 0, margin, 0);
    QLabel::resizeEvent(event);
}

} // namespace qrvn
