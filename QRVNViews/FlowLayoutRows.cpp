/*
 * Walks the items once, carrying the next free position and the current row's height.
 */
#include "views/FlowLayoutRows.h"

#include <algorithm>

namespace qrvn {

FlowRows flowLayoutRows(std::span<const FlowSize> sizes, double maxRowWidth, double spacing,
                        double lineSpacing) {
    FlowRows rows;
    rows.origins.reserve(sizes.size());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const auto& size : sizes) {
        // With spacing 10 and a maximum of 110, three items 50 wide give ends at 50, 110 and 170,
        // so only the third wraps.
        if (x > 0 && x + size.width > maxRowWidth) {
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        rows.origins.push_back({x, y});
        x += size.width + spacing;
        rows.width = std::max(rows.width, x - spacing);
        rowHeight = std::max(rowHeight, size.height);
    }
    rows.height = sizes.empty() ? 0 : y + rowHeight;
    return rows;
}

} // namespace qrvn
