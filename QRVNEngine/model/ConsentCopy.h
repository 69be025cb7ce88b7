#pragma once
// The texts of the consent screen. Every edition keeps the two default titles.

#include <string>
#include <vector>

namespace qrvn {

struct ConsentCopy {
    std::string whatTitle = "What this app does";
    std::vector<std::string> whatBullets; // what the app does
    std::string privacyTitle = "Your privacy and Mac integrity are respected";
    std::vector<std::string> privacyBullets; // what it records

    bool operator==(const ConsentCopy&) const = default;
};

} // namespace qrvn
