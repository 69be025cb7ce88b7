/*
 * Ranks an install by who put it there; std::visit needs an overload for each case, so a new
 * origin without a rank won't compile.
 */
#include "probing/PythonInstall.h"

namespace qrvn {

int PythonInstall::Origin::sortRank() const {
    struct Rank {
        int operator()(const Competing&) const { return 4; }
        int operator()(const Apple&) const { return 0; }
        int operator()(const PythonOrg&) const { return 1; }
        int operator()(const Homebrew&) const { return 2; }
        int operator()(const Uv&) const { return 3; }
    };
    return std::visit(Rank{}, value);
}

} // namespace qrvn
