#pragma once
// The row pass of the flow layout (CrayonWrap), as a pure function: items of given sizes, in
// order, set side by side like words in a paragraph, a new row starting whenever the next item
// would run past the maximum row width. No Qt here, so it is tested without widgets.

#include <limits>
#include <span>
#include <vector>

namespace qrvn {

struct FlowSize {
    double width = 0;
    double height = 0;
};

struct FlowPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const FlowPoint&, const FlowPoint&) = default;
};

struct FlowRows {
    std::vector<FlowPoint> origins; // the top-leading corner of each item, in item order
    double width = 0;               // the widest row (not the maximum row width)
    double height = 0;              // the last row's top plus its tallest item
};

// The maximum row width of a layout offered no width: everything stands in one row.
inline constexpr double kUnboundedRowWidth = std::numeric_limits<double>::infinity();

// Both wrap comparisons are strict: an item that ends exactly at `maxRowWidth` stays in its row,
// and the first item of a row never wraps, so an item wider than the maximum sits alone and
// sticks out. Items of a row share its top; the next row starts below its tallest item plus
// `lineSpacing`. No items: no origins, 0 × 0.
FlowRows flowLayoutRows(std::span<const FlowSize> sizes, double maxRowWidth, double spacing,
                        double lineSpacing);

} // namespace qrvn
