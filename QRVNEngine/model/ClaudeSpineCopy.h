#pragma once
// The fixed screen texts of the foundation domains that the Claude family shows with a screen of
// its own: "clt", "homebrew", "warp" and "pellum".

#include <optional>
#include <string>

namespace qrvn::ClaudeSpineCopy {

struct DomainScreen {
    std::string windowTitle;
    std::string headline;
    std::string body;
    std::optional<std::string> footer;

    bool operator==(const DomainScreen&) const = default;
};

// Absent for any other domain.
std::optional<DomainScreen> domainScreen(const std::string& domainID);

} // namespace qrvn::ClaudeSpineCopy
