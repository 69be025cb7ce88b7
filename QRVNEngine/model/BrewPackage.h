#pragma once
// A Homebrew formula or cask that a stage offers.

#include "support/RawValue.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrvn {

struct BrewPackage {
    enum class Kind { cask, formula };

    std::string token; // Homebrew's name of the package
    Kind kind = Kind::formula;
    std::string displayName;
    std::vector<std::string> bundleNames; // app bundles it puts into Applications ("Warp.app")
    std::optional<std::string> command;   // the command a formula installs

    bool operator==(const BrewPackage&) const = default;
};

template <> struct RawValues<BrewPackage::Kind> {
    static constexpr std::array<std::pair<BrewPackage::Kind, std::string_view>, 2> table{{
        {BrewPackage::Kind::cask, "cask"},
        {BrewPackage::Kind::formula, "formula"},
    }};
};

} // namespace qrvn

template <> struct std::hash<qrvn::BrewPackage> {
    std::size_t operator()(const qrvn::BrewPackage& package) const noexcept;
};
