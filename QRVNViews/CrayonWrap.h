#pragma once
// The flow layout of the design system: its widgets side by side in the order added, a new row
// whenever the next would run past the available width (flowLayoutRows). Every widget gets its
// ideal size (sizeHint), so a text inside never wraps to make a row fit; the items of a row are
// aligned at their tops; the layout reports the width of its widest row, not the width offered,
// and its height for a given width. Hidden widgets take no place. Nothing is cached: every
// query measures the widgets anew.

#include <QLayout>
#include <QList>

#include <optional>

namespace qrvn {

class CrayonWrap : public QLayout {
public:
    // `spacing`: the gap between neighbours in a row; `lineSpacing`: the gap between rows.
    // The layout's contents margins start at 0.
    CrayonWrap(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~CrayonWrap() override;

    int itemSpacing() const { return spacing_; }
    int lineSpacing() const { return lineSpacing_; }

    // The size the layout needs when offered `width` (none: one row), margins included: the
    // widest row and the total height.
    QSize sizeForWidth(std::optional<int> width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Everything in one row.
    QSize sizeHint() const override;
    // The widest item alone in its row, with the height that width needs.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace qrvn
