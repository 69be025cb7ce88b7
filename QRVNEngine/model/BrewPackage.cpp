/*
 * Hashes a package from the same fields that its defaulted equality compares, so equal packages
 * get equal hashes.
 */
#include "model/BrewPackage.h"

namespace {

void combine(std::size_t& seed, std::size_t value) {
    // Mixing in the shifted seed makes the result depend on the order of the values.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t
std::hash<qrvn::BrewPackage>::operator()(const qrvn::BrewPackage& package) const noexcept {
    std::size_t seed = 0;
    const std::hash<std::string> text;
    combine(seed, text(package.token));
    combine(seed, std::hash<qrvn::BrewPackage::Kind>()(package.kind));
    combine(seed, text(package.displayName));
    for (const auto& name : package.bundleNames)
        combine(seed, text(name));
    // An absent command still contributes a fixed value.
    combine(seed, package.command ? text(*package.command) : 0x51ed27);
    return seed;
}
