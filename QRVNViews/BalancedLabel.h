#pragma once
// A wrapped title whose lines are balanced: when the text needs more than one line, it is laid
// out in the narrowest width that needs no more lines than the full width, so no line ends up
// holding a single word ("…or / later"). The label keeps its full width for the layout; the
// unused width is a right margin that it works out again at every resize.

#include <QFont>
#include <QLabel>
#include <QString>

namespace qrvn {

// The number of lines `text` takes in `font` wrapped at word boundaries `width` wide.
int wrappedLineCount(const QString& text, const QFont& font, int width);
// The narrowest width, at most `width`, in which `text` takes no more lines than at `width`.
int balancedWidth(const QString& text, const QFont& font, int width);

class BalancedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qrvn
