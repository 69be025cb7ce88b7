/*
 * Builds the process-wide bundle of live services once, and looks for Homebrew through whichever
 * file system the caller hands in.
 */
#include "services/AppServices.h"

#include "services/LiveAccountRecord.h"
#include "services/LiveFileSystem.h"
#include "services/LiveHTTPFetcher.h"
#include "services/LiveKeyValueStore.h"
#include "services/LiveProcessRunner.h"
#include "services/LiveURLOpener.h"
#include "services/LiveVolumeSpace.h"

namespace qrvn {

const AppServices& AppServices::live() {
    // The language runs this initialiser once even when threads race here; if it throws, the next
    // call tries again.
    static const AppServices services = [] {
        AppServices s;
        s.processRunner = std::make_shared<LiveProcessRunner>();
        s.http = std::make_shared<LiveHTTPFetcher>();
        s.fs = std::make_shared<LiveFileSystem>();
        s.store = std::make_shared<LiveKeyValueStore>(LiveKeyValueStore::standardFile());
        s.volumeSpace = std::make_shared<LiveVolumeSpace>();
        s.accountRecord = std::make_shared<LiveAccountRecord>();
        // The opener and the workspace share the runner made above. Assigned before it, they would
        // be handed a null pointer.
        s.urlOpener = std::make_shared<LiveURLOpener>(s.processRunner);
        s.workspace = std::make_shared<LiveWorkspace>(s.processRunner);
        s.isFixtureMode = false;
        return s;
    }();
    return services;
}

std::vector<std::string> existingBrewExecutables(const FileSystemOperating& fs) {
    std::vector<std::string> found;
    for (const char* path : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"})
        if (fs.fileExists(path))
            found.emplace_back(path);
    return found;
}

} // namespace qrvn
