#include "flow/SetupFlowModel.h"

#include <algorithm>

namespace qrvn {

namespace {

constexpr const char* kCommandLineToolsGit = "/Library/Developer/CommandLineTools/usr/bin/git";

} // namespace

bool SetupFlowModel::commandLineToolsGitMissing(const std::optional<SystemProfile>& profile,
                                                const FileSystemOperating& fs) {
    if (!profile)
        return false;
    switch (profile->commandLineToolsHealth()) {
    case CommandLineToolsHealth::absent:
        return !fs.fileExists(kCommandLineToolsGit);
    case CommandLineToolsHealth::healthy:
        return false;
    case CommandLineToolsHealth::damaged:
        return true;
    }
    return false;
}

bool SetupFlowModel::runNeedsCommandLineTools(
    const std::optional<std::vector<std::string>>& primaryDomainIDs,
    const std::optional<SystemProfile>& profile, const FileSystemOperating& fs) {
    return primaryDomainIDs &&
           std::find(primaryDomainIDs->begin(), primaryDomainIDs->end(), "clt") !=
               primaryDomainIDs->end() &&
           commandLineToolsGitMissing(profile, fs);
}

} // namespace qrvn
