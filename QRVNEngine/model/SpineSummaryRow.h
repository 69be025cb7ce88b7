#pragma once
// One row of the diagnosis summary: what it names and whether that is installed.

#include <string>

namespace qrvn {

struct SpineSummaryRow {
    std::string title;
    bool installed = false;

    bool operator==(const SpineSummaryRow&) const = default;
};

} // namespace qrvn
