#pragma once
// The texts of the screen shown when another tool (conda, pyenv, asdf or rye) already manages
// Python on the Mac: who it is, why its Python wins in the terminal and what to do about it.

#include <optional>
#include <string>
#include <string_view>

namespace qrvn::CompetingOwnerCopy {

struct Copy {
    std::string owner; // the owner's name as given
    std::string headline;
    std::string openingLine;   // what the owner is
    std::string ownershipLine; // why its Python is the one that runs
    std::string recommendation;
    std::optional<std::string> uninstallLink; // the guide's article on removing the owner

    bool operator==(const Copy&) const = default;
};

// The texts for an owner's name, compared exactly (letter case included); none for a name
// outside the known owners.
std::optional<Copy> copy(std::string_view owner);

} // namespace qrvn::CompetingOwnerCopy
