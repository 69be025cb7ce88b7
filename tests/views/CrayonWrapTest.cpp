/*
 * Checks a layout that places widgets from left to right and starts a new row when the next one
 * does not fit, with gaps of 10 across and 12 down in the shared fixture. Boxes of known size make
 * every expected position a plain sum. The tests call the layout directly with a rectangle or a
 * width, and the last one goes through a shown window.
 */
#include "views/CrayonWrap.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// A widget of a given ideal size.
class Box : public QWidget {
public:
    Box(int width, int height) : ideal_(width, height) {}
    QSize sizeHint() const override { return ideal_; }

private:
    QSize ideal_;
};

struct Fixture {
    // Declared first because the layout is built on it. The container owns the layout and the
    // boxes added to it, so the vector only points at them.
    QWidget container;
    CrayonWrap* wrap = new CrayonWrap(10, 12, &container);
    std::vector<QWidget*> boxes;

    explicit Fixture(std::vector<QSize> sizes) {
        for (auto size : sizes) {
            auto* box = new Box(size.width(), size.height());
            boxes.push_back(box);
            wrap->addWidget(box);
        }
    }
};

TEST(CrayonWrapTest, PlacesItsWidgetsAtTheirIdealSizesRowByRow) {
    Fixture f({{100, 30}, {100, 44}, {100, 30}});
    // Two boxes and one gap need 100 + 10 + 100 = 210, so they just fit and the third wraps. The
    // taller box sets the row's height.
    f.wrap->setGeometry(QRect(5, 7, 210, 300));
    EXPECT_EQ(f.boxes[0]->geometry(), QRect(5, 7, 100, 30));
    EXPECT_EQ(f.boxes[1]->geometry(), QRect(115, 7, 100, 44)) << "tops aligned";
    EXPECT_EQ(f.boxes[2]->geometry(), QRect(5, 7 + 44 + 12, 100, 30));

    // One point less breaks the pair, leaving one box per row: 30 + 12 = 42, then 42 + 44 + 12 =
    // 98.
    f.wrap->setGeometry(QRect(0, 0, 209, 300)); // placement wraps again at the new width
    EXPECT_EQ(f.boxes[1]->geometry(), QRect(0, 42, 100, 44));
    EXPECT_EQ(f.boxes[2]->geometry(), QRect(0, 98, 100, 30));
}

TEST(CrayonWrapTest, ReportsTheWidestRowAndTheHeightForAWidth) {
    Fixture f({{100, 30}, {100, 30}, {100, 30}});
    // Three boxes and two gaps: 300 + 20 = 320.
    EXPECT_EQ(f.wrap->sizeHint(), QSize(320, 30)) << "no width: one row";
    EXPECT_EQ(f.wrap->sizeForWidth(210), QSize(210, 72));
    EXPECT_EQ(f.wrap->sizeForWidth(500), QSize(320, 30)) << "only as wide as its content";
    // Three rows and two gaps: 90 + 24 = 114.
    EXPECT_EQ(f.wrap->sizeForWidth(209), QSize(100, 114));
    EXPECT_TRUE(f.wrap->hasHeightForWidth());
    EXPECT_EQ(f.wrap->heightForWidth(210), 72);
    // As narrow as the widest box, with the height needed at that width.
    EXPECT_EQ(f.wrap->minimumSize(), QSize(100, 114));

    f.wrap->setContentsMargins(4, 3, 4, 3);
    // The side margins take 8, leaving 210 for the rows, and the height grows from 72 to 78.
    EXPECT_EQ(f.wrap->sizeForWidth(218), QSize(218, 78)) << "margins around the rows";
}

TEST(CrayonWrapTest, EmptyOrHiddenWidgetsTakeNoPlace) {
    Fixture none({});
    EXPECT_EQ(none.wrap->sizeHint(), QSize(0, 0));

    Fixture f({{100, 30}, {100, 30}, {100, 30}});
    // The container is not shown, so no box is visible here, yet the other two still count. Only
    // the one explicitly hidden gives up its place and its gap.
    f.boxes[1]->hide();
    EXPECT_EQ(f.wrap->sizeForWidth(210), QSize(210, 30));
}

TEST(CrayonWrapTest, ALongTextKeepsItsIdealWidthInsteadOfWrapping) {
    QWidget container;
    auto* wrap = new CrayonWrap(12, 12, &container);
    auto* label = new QLabel("A rather long title that would wrap in a narrow row");
    label->setWordWrap(true);
    wrap->addWidget(label);
    // The row is narrower than the label, which must overflow it instead of being squeezed.
    wrap->setGeometry(QRect(0, 0, 60, 200));
    EXPECT_EQ(label->geometry().size(), label->sizeHint());
    EXPECT_GT(label->width(), 60);
}

TEST(CrayonWrapTest, AShownWindowLaysItsRowsOutAtItsWidth) {
    Fixture f({{100, 30}, {100, 30}, {100, 30}});
    f.container.resize(210, 200);
    f.container.show();
    // Read straight after show(), with no layout call by the test.
    EXPECT_EQ(f.boxes[2]->pos(), QPoint(0, 42));
    EXPECT_GE(f.container.minimumSizeHint().width(), 100);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
