#pragma once
// A vertical stack placed at the top-left of the rectangle it is given: as wide as its items ask
// (never wider than offered; all of it when one grows sideways) and, at that width, as tall as its
// items need, so text that wraps gets the height of every line. A QVBoxLayout aligned top-left
// keeps the height of its items' unwrapped size instead, and squeezes or cuts what comes after a
// wrapped text.

#include <QVBoxLayout>

namespace qrvn {

class TopLeftColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect& rect) override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;

private:
    int columnWidth(int offered) const;
};

} // namespace qrvn
