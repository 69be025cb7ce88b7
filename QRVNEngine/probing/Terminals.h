#pragma once
// The terminal apps installed on the Mac.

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
};

} // namespace qrvn
