/*
 * Judges how old Homebrew's package index is by the youngest dated index file, and puts an age
 * into words. The verdict collects candidate paths, reduces their modification times to the
 * smallest age and compares it with the limit; only when no file gives an age does it look at
 * whether the index folder holds anything. Unreadable folders and files are passed over.
 */
#include "probing/HomebrewIndexFreshness.h"

#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qrvn {

namespace {

std::optional<std::vector<std::string>> listing(const FileSystemOperating& fs,
                                                const std::string& folder) {
    try {
        return fs.contentsOfDirectory(folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

HomebrewIndexFreshness::Verdict
HomebrewIndexFreshness::verdict(std::chrono::system_clock::time_point now) const {
    const auto home = fs->homeDirectory();
    const std::string index = (home / indexFolder).string();

    // These two paths are tried even if their folder cannot be listed.
    std::vector<std::string> candidates{index + "/formula.jws.json", index + "/cask.jws.json"};
    for (const char* relative : {indexFolder, internalIndexFolder}) {
        const std::string folder = (home / relative).string();
        for (const auto& name : listing(*fs, folder).value_or(std::vector<std::string>{})) {
            const std::string path = folder + "/" + name;
            // The search keeps the two preset files from being added a second time by the listing.
            if (hasSuffix(name, indexFileSuffix) &&
                std::find(candidates.begin(), candidates.end(), path) == candidates.end())
                candidates.push_back(path);
        }
    }

    std::optional<double> youngest;
    for (const auto& path : candidates) {
        FileAttributes attributes;
        try {
            attributes = fs->attributesOfItem(path);
        } catch (const std::exception&) {
            continue;
        }
        if (attributes.modificationDate == std::chrono::system_clock::time_point{})
            continue;
        // A modification time later than `now` gives a negative age, which passes as fresh.
        const double age = std::chrono::duration<double>(now - attributes.modificationDate).count();
        youngest = youngest ? std::min(*youngest, age) : age;
    }
    // The comparison is strict: 86,399 seconds is fresh, 86,400 is stale.
    if (youngest)
        return *youngest < freshnessLimit ? Verdict::fresh(*youngest) : Verdict::stale(*youngest);

    // Index files without a usable date also lead here, so a folder holding just those is reported
    // as unrecognised, not as empty.
    const auto entries = listing(*fs, index);
    if (!entries || entries->empty())
        return Verdict::noIndexYet();
    return Verdict::layoutUnrecognized(static_cast<int>(entries->size()));
}

std::string HomebrewIndexFreshness::ageText(double seconds) {
    // Truncation drops the part hour: 7,199 seconds gives 1 hour, and -1,800 gives 0.
    const double wholeHours = std::trunc(seconds / 3600);
    // Outside the expected domain (not finite, or beyond 64 bits): clamped, never undefined.
    constexpr double limit = 9.2e18;
    // NaN needs its own branch because clamp would pass it through, and converting it to an
    // integer is undefined. The limit lies just under the 64-bit maximum.
    const std::int64_t hours =
        std::isnan(wholeHours) ? 0
                               : static_cast<std::int64_t>(std::clamp(wholeHours, -limit, limit));
    // 172,799 seconds is still "47 hours ago"; 172,800 becomes "2 days ago". Days therefore start
    // at 2 and need no singular form.
    if (hours > 47)
        return std::to_string(hours / 24) + " days ago";
    if (hours == 1)
        return "1 hour ago";
    return std::to_string(hours) + " hours ago";
}

std::ostream& operator<<(std::ostream& os, const HomebrewIndexFreshness::Verdict& verdict) {
    using V = HomebrewIndexFreshness::Verdict;
    if (const auto* stale = verdict.as<V::Stale>())
        return os << "stale(" << stale->age << ")";
    if (const auto* fresh = verdict.as<V::Fresh>())
        return os << "fresh(" << fresh->age << ")";
    if (const auto* layout = verdict.as<V::LayoutUnrecognized>())
        return os << "layoutUnrecognized(" << layout->entries << ")";
    // This is the fallthrough, so a case added to the variant would print as noIndexYet until it
    // gets its own branch.
    return os << "noIndexYet";
}

} // namespace qrvn
