#pragma once
// How the Homebrew installation of the Mac stands. The case order is relied on by the editions'
// remedy tables.

#include "support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace qrvn {

enum class HomebrewState {
    ready,           // installed and working
    twoCopies,       // /opt/homebrew and /usr/local both hold a brew, and brew works
    notOnPath,       // on disk, but brew does not run from the login shell
    intelPrefix,     // only the /usr/local copy, on an Apple-silicon Mac
    absent,          // no Homebrew found
    shellenvMissing, // brew works but Homebrew's shell set-up line is missing
};

template <> struct RawValues<HomebrewState> {
    using E = HomebrewState;
    static constexpr std::array<std::pair<E, std::string_view>, 6> table{{
        {E::ready, "ready"},
        {E::twoCopies, "twoCopies"},
        {E::notOnPath, "notOnPath"},
        {E::intelPrefix, "intelPrefix"},
        {E::absent, "absent"},
        {E::shellenvMissing, "shellenvMissing"},
    }};
};

} // namespace qrvn
