#pragma once
// The terminal apps installed on the Mac.

#include <string>
#include <vector>

namespace qrvn {

struct Terminals {
    bool iterm = false;
    bool ghostty = false;
    bool warp = false;
    bool hyper = false;
    bool alacritty = false;
    bool kitty = false;
    bool wezterm = false;

    bool operator==(const Terminals&) const = default;

    // The identifiers of the terminals present, in ascending order.
    std::vector<std::string> presentIDs() const;
};

} // namespace qrvn
