/*
 * Turns the JDK listing into JDKInfo values by matching one pattern against each line on its own,
 * so a line that does not fit is skipped without affecting its neighbours.
 */
#include "probing/JavaHomeListing.h"

#include "support/Regex.h"
#include "support/Text.h"

namespace qrvn {

std::vector<JDKInfo> parseJavaHomeListing(std::string_view text) {
    // Leading white space, version, (architecture), "vendor", a hyphen, "display name", home.
    static const Regex pattern(R"re(^\s+(\S+)\s+\(([^)]+)\)\s+"([^"]*)"\s+-\s+"[^"]*"\s+(/.+)$)re");
    std::vector<JDKInfo> jdks;
    if (!pattern.isValid())
        return jdks;
    for (const auto& listingLine : splitLines(text)) {
        const auto match = pattern.firstMatch(listingLine);
        // Five groups are the whole match plus four captures; the quoted display name is matched
        // but not captured.
        if (!match || match->groups.size() != 5)
            continue;
        const auto version = match->group(1), architecture = match->group(2),
                   vendor = match->group(3), home = match->group(4);
        if (!version || !architecture || !vendor || !home)
            continue;
        jdks.push_back(JDKInfo{*version, *vendor, *architecture, trimmedSpacesAndTabs(*home)});
    }
    return jdks;
}

} // namespace qrvn
