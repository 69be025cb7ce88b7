#pragma once
// One section of the outcome screen's audit of what the Mac now has: a heading and its rows.

#include <string>
#include <vector>

namespace qrvn {

struct OutcomeAuditSection {
    std::string title;
    std::vector<std::string> items; // in order
    bool operator==(const OutcomeAuditSection&) const = default;
};

} // namespace qrvn
