#pragma once
// One offer of a configuration's offer catalogue.

#include <optional>
#include <string>

namespace qrvn {

struct OfferSpec {
    std::string offerID;
    std::string surface;
    std::string title;
    std::string body;
    std::string actionLabel;
    std::optional<std::string> price;
    std::optional<std::string> disclosure;
    std::optional<std::string> destination; // an address
    std::string eligibilityReason;
};

} // namespace qrvn
