/*
 * Narrows the offered rectangle to the width the stack wants, then hands that width to
 * QVBoxLayout's own placing and height sums, so the height reported and the height laid out belong
 * to the same width.
 */
#include "views/TopLeftColumn.h"

#include <algorithm>

namespace qrvn {

int TopLeftColumn::columnWidth(int offered) const {
    // An item that grows sideways (a card) takes the whole width offered.
    if (expandingDirections() & Qt::Horizontal)
        return offered;
    // The minimum is applied last and wins over the offer: with a hint of 200 and a minimum of
    // 120, an offer of 300 gives 200 and an offer of 100 gives 120.
    return std::max(std::min(offered, sizeHint().width()), minimumSize().width());
}

void TopLeftColumn::setGeometry(const QRect& rect) {
    const int width = columnWidth(rect.width());
    const int height =
        hasHeightForWidth() ? QVBoxLayout::heightForWidth(width) : sizeHint().height();
    QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(width, height)));
}

int TopLeftColumn::heightForWidth(int width) const {
    return QVBoxLayout::heightForWidth(columnWidth(width));
}

int TopLeftColumn::minimumHeightForWidth(int width) const {
    return QVBoxLayout::minimumHeightForWidth(columnWidth(width));
}

} // namespace qrvn
