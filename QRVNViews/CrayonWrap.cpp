/*
 * Wraps widgets into rows, leaving the arithmetic to flowLayoutRows. The reported sizes and the
 * final placement both come from measure and that one function, so the height promised for a width
 * is the height setGeometry fills. The layout owns its items: addItem takes them, takeAt gives
 * them up and the destructor deletes the rest.
 */
#include "views/CrayonWrap.h"

#include "views/FlowLayoutRows.h"

#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace qrvn {

namespace {

// The items that take a place (a hidden widget does not), with their ideal sizes.
struct Measured {
    // Parallel lists: index i means the same item in both, and in the origins that setGeometry
    // gets back.
    std::vector<QLayoutItem*> items;
    std::vector<FlowSize> sizes;
};

Measured measure(const QList<QLayoutItem*>& all) {
    Measured measured;
    for (auto* item : all) {
        if (item->isEmpty())
            continue;
        // A widget without a size hint reports -1 by -1; this turns it into 0 by 0 so no negative
        // size enters the row sums.
        QSize ideal = item->sizeHint().expandedTo(QSize(0, 0));
        measured.items.push_back(item);
        measured.sizes.push_back({double(ideal.width()), double(ideal.height())});
    }
    return measured;
}

} // namespace

CrayonWrap::CrayonWrap(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

CrayonWrap::~CrayonWrap() {
    // takeAt returns null once the list is empty, which ends the loop.
    while (auto* item = takeAt(0))
        delete item;
}

QSize CrayonWrap::sizeForWidth(std::optional<int> width) const {
    QMargins margins = contentsMargins();
    double maxRowWidth = kUnboundedRowWidth;
    // A width smaller than the margins becomes a row width of 0, not a negative one.
    if (width)
        maxRowWidth = std::max(0, *width - margins.left() - margins.right());
    auto measured = measure(items_);
    auto rows = flowLayoutRows(measured.sizes, maxRowWidth, spacing_, lineSpacing_);
    return QSize(qCeil(rows.width) + margins.left() + margins.right(),
                 qCeil(rows.height) + margins.top() + margins.bottom());
}

void CrayonWrap::addItem(QLayoutItem* item) {
    items_.append(item);
}

int CrayonWrap::count() const {
    return int(items_.size());
}

QLayoutItem* CrayonWrap::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* CrayonWrap::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations CrayonWrap::expandingDirections() const {
    return {};
}

bool CrayonWrap::hasHeightForWidth() const {
    return true;
}

int CrayonWrap::heightForWidth(int width) const {
    return sizeForWidth(width).height();
}

QSize CrayonWrap::sizeHint() const {
    return sizeForWidth(std::nullopt);
}

// Items 40, 90 and 60 wide with side margins of 5 give a minimum width of 100; any less and the
// widest item would overrun its row.
QSize CrayonWrap::minimumSize() const {
    QMargins margins = contentsMargins();
    int widest = 0;
    for (const auto& size : measure(items_).sizes)
        widest = std::max(widest, qCeil(size.width));
    int width = widest + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

void CrayonWrap::setGeometry(const QRect& rect) {
    // The base class stores the rectangle, which geometry() returns later.
    QLayout::setGeometry(rect);
    QRect area = rect.marginsRemoved(contentsMargins());
    auto measured = measure(items_);
    auto rows = flowLayoutRows(measured.sizes, std::max(0, area.width()), spacing_, lineSpacing_);
    for (std::size_t i = 0; i < measured.items.size(); ++i) {
        // The origins are relative to the area inside the margins, so its corner is added to each.
        QPoint origin(area.x() + qFloor(rows.origins[i].x), area.y() + qFloor(rows.origins[i].y));
        QSize size(qCeil(measured.sizes[i].width), qCeil(measured.sizes[i].height));
        measured.items[i]->setGeometry(QRect(origin, size));
    }
}

} // namespace qrvn
