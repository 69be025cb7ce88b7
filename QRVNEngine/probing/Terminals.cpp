/*
 * Turns the presence flags into a list of identifiers; sorting at the end makes the order of the
 * table irrelevant, and with no flag set the list is empty.
 */
#include "probing/Terminals.h"

#include <algorithm>

namespace qrvn {

std::vector<std::string> Terminals::presentIDs() const {
    std::vector<std::string> ids;
    const std::pair<bool, const char*> flags[] = {
        {iterm, "iterm2"},        {ghostty, "ghostty"}, {warp, "warp"},       {hyper, "hyper"},
        {alacritty, "alacritty"}, {kitty, "kitty"},     {wezterm, "wezterm"},
    };
    for (const auto& [present, id] : flags)
        if (present)
            ids.emplace_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace qrvn
