#pragma once
// The bundle of services through which the engine touches the machine and the network.
// Copying it copies the shared handles, not the services.

#include "services/AccountRecordReading.h"
#include "services/FileSystemOperating.h"
#include "services/HTTPFetching.h"
#include "services/KeyValueStoring.h"
#include "services/ProcessRunning.h"
#include "services/URLOpening.h"
#include "services/VolumeSpaceReading.h"
#include "services/Workspace.h"

#include <memory>
#include <string>
#include <vector>

namespace qrvn {

struct AppServices {
    std::shared_ptr<ProcessRunning> processRunner;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<FileSystemOperating> fs;
    std::shared_ptr<KeyValueStoring> store;
    std::shared_ptr<VolumeSpaceReading> volumeSpace;
    std::shared_ptr<AccountRecordReading> accountRecord;
    // Opens web addresses in the default browser.
    std::shared_ptr<URLOpening> urlOpener;
    // Opens files, folders and applications; reveals items in the Finder.
    std::shared_ptr<Workspace> workspace;
    bool isFixtureMode = false;

    // The one live bundle, built on first use and then shared.
    static const AppServices& live();
};

// Of "/opt/homebrew/bin/brew" and "/usr/local/bin/brew", those that exist, in that order.
std::vector<std::string> existingBrewExecutables(const FileSystemOperating& fs);

} // namespace qrvn
