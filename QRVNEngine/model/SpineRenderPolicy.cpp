/*
 * Supplies the stage-video table that each new policy record copies as its default, and works out
 * which picker rows start ticked.
 */
#include "model/SpineRenderPolicy.h"

#include "services/DefaultAddresses.h"

namespace qrvn {

const std::map<std::string, std::string>& SpineRenderPolicy::defaultStageVideoURLs() {
    static const std::map<std::string, std::string> table{
        {"warp", DefaultAddresses::shared().warpStageVideo},
    };
    return table;
}

std::vector<std::string> SpineRenderPolicy::CaskChoice::preselectedRemediationIDs(
    const std::vector<CaskChoice>& rows, const std::set<std::string>& offeredRemediationIDs,
    bool preselectsInstallable, bool userIsDeveloper) {
    std::vector<std::string> ticked;
    // Only a shortcut: with nothing offered, the loop would skip every row anyway.
    if (offeredRemediationIDs.empty())
        return ticked;
    for (const auto& row : rows) {
        if (!offeredRemediationIDs.contains(row.remediationID))
            continue;
        // The flag overrides even `never`; without it, offered rows marked always, developers and
        // never give two ticks for a developer and one for anyone else.
        const bool qualifies = preselectsInstallable || row.tick == Tick::always ||
                               (row.tick == Tick::developers && userIsDeveloper);
        if (qualifies)
            ticked.push_back(row.remediationID);
    }
    return ticked;
}

} // namespace qrvn
