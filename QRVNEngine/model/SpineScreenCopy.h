#pragma once
// The texts of a stage screen, as an edition's screen texts supply them.

#include <optional>
#include <string>

namespace qrvn {

struct SpineScreenCopy {
    std::string windowTitle;
    std::string headline;
    std::string body;
    std::optional<std::string> footer;

    bool operator==(const SpineScreenCopy&) const = default;
};

} // namespace qrvn
