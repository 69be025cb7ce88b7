#include "probing/SetupProbeBundle.h"

#include <set>

namespace qrvn {

std::vector<std::string> SetupProbeBundle::allPrimaryToolLocations() const {
    std::set<std::string> all(pathVisiblePrimaryTools.begin(), pathVisiblePrimaryTools.end());
    all.insert(installedPrimaryToolLocations.begin(), installedPrimaryToolLocations.end());
    return {all.begin(), all.end()};
}

} // namespace qrvn
