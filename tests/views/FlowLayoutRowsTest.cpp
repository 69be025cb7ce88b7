/*
 * Checks the wrapping of sized items into rows, a pure calculation that needs no widgets. The
 * function gets the item sizes, the row width, the gap between items and the gap between rows, and
 * returns the items' top-left points with the total size. The cases sit on the borders where an
 * item just fits or just wraps.
 */
#include "views/FlowLayoutRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace qrvn {
namespace QRVN_UNITY_ID {

// How many items start each row, read from the items' tops.
std::vector<int> rowCounts(const FlowRows& rows) {
    // A change of `y` starts a new count, which works because items in one row share their top.
    // Tops 0, 0, 42 give {2, 1}, and no origins give an empty list.
    std::vector<int> counts;
    double top = -1;
    for (const auto& origin : rows.origins) {
        if (counts.empty() || origin.y != top) {
            counts.push_back(0);
            top = origin.y;
        }
        ++counts.back();
    }
    return counts;
}

TEST(FlowLayoutRowsTest, RowsWrapLikeWordsInAParagraph) {
    const std::vector<FlowSize> three{{100, 30}, {100, 30}, {100, 30}};
    struct Case {
        const char* name;
        std::vector<FlowSize> sizes;
        double maxRowWidth;
        std::vector<int> rows;
        std::vector<FlowPoint> origins;
        double width;
        double height;
    };
    const Case cases[] = {
        {"the second item ends exactly at the width and stays",
         three,
         210,
         {2, 1},
         {{0, 0}, {110, 0}, {0, 42}},
         210,
         72},
        {"one point narrower: every item after the first wraps",
         three,
         209,
         {1, 1, 1},
         {{0, 0}, {0, 42}, {0, 84}},
         100,
         114},
        {"no width offered: one row",
         three,
         kUnboundedRowWidth,
         {3},
         {{0, 0}, {110, 0}, {220, 0}},
         320,
         30},
        {"no items", {}, 210, {}, {}, 0, 0},
        {"an item wider than the width sits alone and sticks out",
         {{250, 20}},
         210,
         {1},
         {{0, 0}},
         250,
         20},
        {"a first item never wraps, even at width zero",
         {{50, 20}, {60, 25}},
         0,
         {1, 1},
         {{0, 0}, {0, 32}},
         60,
         57},
        {"tops aligned; the next row starts below the tallest plus the line spacing",
         {{80, 20}, {80, 44}, {80, 30}, {80, 10}},
         200,
         {2, 2},
         {{0, 0}, {90, 0}, {0, 56}, {90, 56}},
         170,
         86},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The item gap is 10 and the row gap 12. Two items of 100 end at 100 + 10 + 100 = 210,
        // which fits 210 but not 209. In the last case a third item would end at 260 and wraps at
        // 200; its row starts at 44 + 12 = 56, and the height is 56 + 30 = 86.
        auto rows = flowLayoutRows(c.sizes, c.maxRowWidth, 10, 12);
        EXPECT_EQ(rowCounts(rows), c.rows);
        EXPECT_EQ(rows.origins, c.origins);
        EXPECT_EQ(rows.width, c.width);
        EXPECT_EQ(rows.height, c.height);
    }
}

TEST(FlowLayoutRowsTest, FractionalSizesAreKept) {
    const std::vector<FlowSize> sizes{{10.5, 3.25}, {10.5, 3.25}};
    // The second item starts at 10.5 + 6.5 = 17 and ends at 27.5, exactly the width. These values
    // have exact binary forms, so comparing without a tolerance is sound, and rounding to whole
    // pixels would show.
    auto rows = flowLayoutRows(sizes, 27.5, 6.5, 1.5);
    EXPECT_EQ(rows.origins, (std::vector<FlowPoint>{{0, 0}, {17, 0}}));
    EXPECT_EQ(rows.width, 27.5);
    EXPECT_EQ(rows.height, 3.25);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
