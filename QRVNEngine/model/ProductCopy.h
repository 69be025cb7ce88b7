#pragma once
// The welcome-screen texts of an edition.

#include <optional>
#include <string>

namespace qrvn {

struct ProductCopy {
    std::string welcomeExplainer; // the paragraph under the headline
    std::string primaryCTA;       // the button that starts the workflow
    // When absent the welcome screen shows the edition's display name as its headline.
    std::optional<std::string> welcomeHeadline;

    bool operator==(const ProductCopy&) const = default;
};

} // namespace qrvn
